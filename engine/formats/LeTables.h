// The LE/LX tables the loader works from beside the object table: the entry
// table, the object page table (where each page's bytes lie) and the fixups
// (the fixup page table and the records it points into). Each is read from the
// file image on its own, bounded by the sizes the header declares and by the end
// of the file; what cannot be read is recorded as a note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ByteView.h"

namespace ostrel {

class Diagnostics;
class AnsiCodec;

namespace le {
// Header fields of the tables read here (offsets from the header).
inline constexpr int64_t kModulePages = 0x14, kPageSize = 0x28, kPageShift = 0x2C;
inline constexpr int64_t kFixupSectionSize = 0x30, kLoaderSectionSize = 0x38;
inline constexpr int64_t kObjectPageTable = 0x48, kEntryTable = 0x5C;
inline constexpr int64_t kFixupPageTable = 0x68, kFixupRecordTable = 0x6C;
inline constexpr int64_t kDataPages = 0x80;  // a file offset
// Entry bundle types (the high bit says parameter types are stored elsewhere).
inline constexpr uint8_t kEntryUnused = 0, kEntry16 = 1, kEntryCallGate = 2, kEntry32 = 3;
inline constexpr uint8_t kEntryForwarder = 4;
}  // namespace le

struct LeEntry {
    uint16_t ordinal = 0;   // the first ordinal of a run of unused ones
    uint16_t count = 1;     // ordinals the row stands for (unused runs only)
    uint8_t type = 0;       // the bundle's type, without its high bit
    uint16_t object = 0;    // forwarders: 0 (reserved)
    uint8_t flags = 0;      // bit 0 exported, bit 1 shared data, bits 3-7 parameter words;
                            // forwarders: bit 0 by ordinal
    uint32_t offset = 0;    // forwarders: the ordinal or the procedure-name offset
    uint16_t selector = 0;  // 286 call gates: the call-gate selector; forwarders: module
    int bundle = 0;
    int64_t record_offset = -1;
    int64_t record_length = 0;
};

struct LeEntryTable {
    std::vector<LeEntry> entries;
    int bundles = 0;
};

LeEntryTable ReadLeEntryTable(ByteView file, int64_t header, Diagnostics* diagnostics);
std::string LeEntryTypeText(uint8_t type);
std::string LeEntryFlagsText(const LeEntry& e);

// One entry of the object page table.
struct LePage {
    uint32_t number = 0;  // 1-based position in the module's page table
    int64_t record_offset = -1;
    int64_t record_length = 0;
    uint32_t stored = 0;       // LE: the page number; LX: the data offset before its shift
    int64_t file_offset = -1;  // where the page's bytes lie; -1 for pages without data
    uint32_t size = 0;
    uint16_t flags = 0;  // LE: the flag byte; LX: the flag word
};

// The pages of the object whose page-table entries are `first` (1-based) to
// `first + count - 1`; entries past the table or the file are not read.
std::vector<LePage> ReadLePages(ByteView file, int64_t header, bool lx, uint32_t first,
                                uint32_t count, Diagnostics* diagnostics);
std::string LePageFlagsText(uint16_t flags);

// One fixup record.
struct LeFixup {
    uint32_t page = 0;             // the module page the record belongs to
    uint8_t source = 0;            // source type and flags
    uint8_t flags = 0;             // target flags
    std::vector<int16_t> sources;  // the source offset, or the source list
    uint16_t target_object = 0;    // internal: object; imports: module; entry: ordinal
    uint32_t target_value = 0;     // internal: offset; ordinal or name offset for imports
    bool has_additive = false;
    uint32_t additive = 0;
    int64_t record_offset = -1;
    int64_t record_length = 0;

    int Kind() const { return flags & 3; }
};

struct LeObjectFixups {
    int object = 0;
    std::vector<LeFixup> records;
    // Reading stopped before the page table said the records end.
    bool truncated = false;
};

// The fixup records of the pages `first` to `first + count - 1`.
LeObjectFixups ReadLeFixups(ByteView file, int64_t header, int object, uint32_t first,
                            uint32_t count, Diagnostics* diagnostics);
std::string LeFixupSourceText(uint8_t source);
std::string LeFixupFlagsText(uint8_t flags);
// "2:0x00001234", "DOSCALLS.234", "DOSCALLS.DosOpen", "entry 5". Module numbers are
// 1-based positions of `modules`; names are read from the import procedure table.
std::string LeFixupTargetText(const LeFixup& f, ByteView file, int64_t header,
                              const std::vector<std::string>& modules, const AnsiCodec& ansi);

}  // namespace ostrel
