// What the NE and LE/LX readers share: name-table entries and the caps on table
// sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class clsFile;

// No table of these formats legitimately holds more entries: ordinals, resource
// IDs and module references are 16-bit. Longer tables are cut here, so a hostile
// count or a long run of tiny entries cannot make the reader allocate without end.
inline constexpr size_t kMaxTableEntries = 65536;

// The name at `pos`: a length byte and that many 8-bit characters, as stored.
// Nothing when the length byte or the characters pass the end of the file.
std::optional<std::string> CountedName(clsFile& file, int64_t pos);

// `units` << `shift` as NE and LX tables give offsets and sizes; a shift past 30
// gives 2^62 (for units other than 0), beyond any loadable file.
int64_t ShiftedUnits(uint32_t units, uint32_t shift);

// What the Path column of an import-module list holds for a module not found.
inline constexpr const char* kModuleNotFound = "File not found!";

struct ExportEntry {
    std::string name;
    uint16_t ordinal = 0;
};

}  // namespace ostrel
