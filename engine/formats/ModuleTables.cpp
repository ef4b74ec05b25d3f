#include "formats/ModuleTables.h"

#include "core/FileImage.h"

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

}  // namespace ostrel
