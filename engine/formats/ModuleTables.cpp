#include "formats/ModuleTables.h"

#include "core/ReadContext.h"

namespace ostrel {

std::optional<std::string> CountedName(clsFile& file, int64_t pos) {
    if (pos < 0 || pos >= file.FileSize()) return std::nullopt;
    const uint8_t length = file.U8(pos);
    std::string raw(length, '\0');
    if (length > 0 && file.MemoryCopy(raw.data(), pos + 1, length) != 0) return std::nullopt;
    return raw;
}

int64_t ShiftedUnits(uint32_t units, uint32_t shift) {
    if (units == 0) return 0;
    if (shift > 30) return int64_t{1} << 62;
    return static_cast<int64_t>(units) << shift;
}

std::string ModuleInfo::Export_Name(int index) const {
    const ExportEntry* e = AtPosition(exports_, index);
    return e ? e->name : "n/a";
}

uint16_t ModuleInfo::Export_Ordinal(int index) const {
    const ExportEntry* e = AtPosition(exports_, index);
    return e ? e->ordinal : 0;
}

std::string ModuleInfo::Import_Name(int index) const {
    const std::string* name = AtPosition(imports_, index);
    return name ? *name : "n/a";
}

void ModuleInfo::ClearModule() {
    ForgetLocations();
    exports_.clear();
    imports_.clear();
    import_places_.clear();
    version_.Clear();
}

void ModuleInfo::ReadHeader(ReadContext& ctx, std::span<uint8_t> header) {
    header_offset_ = ctx.dos.NewHeaderOffset();
    ctx.file.CopyZeroFilled(header_offset_, header);
}

}  // namespace ostrel
