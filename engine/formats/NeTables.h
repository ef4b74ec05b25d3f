// The NE tables the loader works from beside the header: the entry table (what
// each ordinal points at), the resident and non-resident name tables with their
// ordinals, and the relocation records stored behind a segment's data. Each is
// read from the file image on its own, bounded by the size the header declares
// for it and by the end of the file; what cannot be read is recorded as a note.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteView.h"

namespace ostrel {

class Diagnostics;
class AnsiCodec;

namespace ne {
// Header fields of the tables read here.
inline constexpr int64_t kEntryTable = 0x04, kEntryTableSize = 0x06;
inline constexpr int64_t kNonResidentSize = 0x20;
// Entry-table bundle types: no records, a movable segment's records, or the
// number of the fixed segment the records point into.
inline constexpr uint8_t kBundleUnused = 0x00, kBundleMovable = 0xFF;
inline constexpr int64_t kFixedEntry = 3, kMovableEntry = 6;
// The segment flag that says relocation records follow the segment's data.
inline constexpr uint16_t kSegmentRelocInfo = 0x0100;
inline constexpr int64_t kRelocationRecord = 8;
}  // namespace ne

// One entry of the entry table, or (`type` kBundleUnused) a run of unused ordinals.
struct NeEntry {
    uint16_t ordinal = 0;  // the first ordinal of a run of unused ones
    uint16_t count = 1;    // ordinals the row stands for (unused runs only)
    uint8_t type = 0;      // the bundle's type: 0 unused, 0xFF movable, else the segment
    uint8_t flags = 0;     // bit 0 exported, bit 1 shared data, bits 3 to 7 parameter words
    uint8_t segment = 0;
    uint16_t offset = 0;
    uint8_t int3f[2] = {};  // movable entries: the INT 3Fh instruction (CD 3F)
    int bundle = 0;         // 1-based position of the bundle
    int64_t record_offset = -1;
    int64_t record_length = 0;

    bool Movable() const { return type == ne::kBundleMovable; }
    bool Unused() const { return type == ne::kBundleUnused; }
};

struct NeEntryBundle {
    uint8_t count = 0;
    uint8_t type = 0;
    int64_t offset = -1;  // the bundle's two header bytes
};

struct NeEntryTable {
    int64_t offset = -1;  // file offset of the table
    int64_t size = 0;     // bytes the header declares
    std::vector<NeEntryBundle> bundles;
    std::vector<NeEntry> entries;

    // The entry of an ordinal; nothing for an unused or unknown one.
    const NeEntry* Find(uint16_t ordinal) const;
    // "seg:offset" of the ordinal's entry ("2:0x0040"); empty when it has none.
    std::string EntryPoint(uint16_t ordinal) const;
};

// The entry table the header at `header` points to.
NeEntryTable ReadNeEntryTable(ByteView file, int64_t header, Diagnostics* diagnostics);

// One entry of a name table: a counted name and its ordinal.
struct NeName {
    std::string name;
    uint16_t ordinal = 0;
    int64_t offset = -1;  // the length byte
    int64_t length = 0;   // length byte, characters and ordinal
};

// The resident (`resident`) or non-resident name table: its first entry names
// the module (resident) or describes it (non-resident) and has ordinal 0. An
// icon library's resident names (\"ICL\" and its icons' names) carry no
// ordinals; they are read with ordinal 0.
std::vector<NeName> ReadNeNames(ByteView file, int64_t header, bool resident, const AnsiCodec& ansi,
                                Diagnostics* diagnostics);

// Relocation records.
struct NeRelocation {
    uint8_t source = 0;  // 0 low byte, 2 selector, 3 far pointer, 5 offset, 11, 13
    uint8_t flags = 0;   // bits 0-1 target kind, bit 2 additive
    uint16_t offset = 0;
    uint8_t target[4] = {};
    int64_t record_offset = -1;
    // The places patched: the first offset and, when not additive, the chain stored
    // in the segment's bytes behind it.
    std::vector<uint16_t> chain;
    bool chain_loops = false;   // an offset of the chain came round again
    bool chain_leaves = false;  // an offset lay outside the segment's data
    bool chain_capped = false;  // the chain was cut at its length cap

    int Kind() const { return flags & 3; }
    bool Additive() const { return (flags & 4) != 0; }
};

struct NeSegmentRelocations {
    int segment = 0;            // 1-based
    int64_t count_offset = -1;  // the count word behind the segment's data
    uint16_t declared = 0;      // the count stored
    std::vector<NeRelocation> records;
};

// The relocations of every segment with the RELOCINFO flag whose count word lies
// in the file, in segment order; of segment `only` alone when it is not 0. One
// walk reads at most 2^20 records and follows at most 2^22 chain places.
std::vector<NeSegmentRelocations> ReadNeRelocations(ByteView file, int64_t header,
                                                    Diagnostics* diagnostics, int only = 0);

// Texts of the records.
std::string NeEntryTypeText(const NeEntry& e);
std::string NeEntryFlagsText(uint8_t flags);
std::string NeRelocationSourceText(uint8_t source);
std::string NeRelocationFlagsText(uint8_t flags);
// What the record points at: "KERNEL.102", "USER.MessageBox", "2:0x0040",
// "entry 5 (2:0x0040)", "OS fixup 1 (FIARQQ, FJARQQ)". Module numbers are
// 1-based positions of `modules`.
std::string NeRelocationTargetText(const NeRelocation& r, ByteView file, int64_t header,
                                   const std::vector<std::string>& modules,
                                   const NeEntryTable& entries, const AnsiCodec& ansi);

}  // namespace ostrel
