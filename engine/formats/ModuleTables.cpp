#include "formats/ModuleTables.h"

#include "app/Context.h"
#include "core/Text.h"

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

void FillExportList(DetailList& list, const std::vector<ExportEntry>& exports) {
    list.ColumnAdd(0, "Name", 400);
    list.ColumnAdd(1, "Ordinal", 150);
    list.ColumnAdd(2, "EntryPoint", 150);
    for (const ExportEntry& e : exports)
        list.AddRow({e.name, std::to_string(e.ordinal) + " (" + Hex0x(e.ordinal) + ")"});
    list.Sort(0);
}

void FillImportModuleList(Context& ctx, const std::vector<std::string>& modules, bool look_up) {
    DetailList& list = ctx.list;
    list.SetTag("imp_modules");
    list.ColumnAdd(0, "Name", 200);
    list.ColumnAdd(1, "Path", 600);
    if (!look_up) return;
    for (const std::string& name : modules) {
        const std::string path =
            ctx.file.File_isValid(name) ? ctx.file.File_GetFullname(name) : kModuleNotFound;
        list.AddRow({name, path});
    }
    list.Sort(0);
}

void FillImportModule(DetailList& list) {
    list.ColumnAdd(0, "Name", 600);
}

}  // namespace ostrel
