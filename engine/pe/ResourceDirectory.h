// The three-level resource directory of a PE file (type, name, language) read
// from the file image: tables with their entries, name strings, data entries and
// a bounded walk over all three levels. Offsets inside the directory are relative
// to the resource base, the file offset of the root table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostrel {

class clsFile;

// Limits of a walk: the levels are fixed at three, every table is read at most
// once (so loops and shared tables cost nothing), and a walk stops after this
// many leaves.
inline constexpr size_t kMaxResourceLeaves = 1u << 20;

// The stored records of the directory: each field's offset from the start of its record.
namespace resdir {
// A table: its header, then its entries (named ones first).
inline constexpr int64_t kTableHeaderSize = 16, kCharacteristics = 0, kTimeDateStamp = 4;
inline constexpr int64_t kMajorVersion = 8, kMinorVersion = 10, kNamedEntries = 12;
inline constexpr int64_t kIdEntries = 14;
inline constexpr int64_t kEntrySize = 8, kEntryName = 0, kEntryOffsetToData = 4;
// A data entry.
inline constexpr int64_t kDataEntrySize = 16, kDataRva = 0, kDataSize = 4, kCodePage = 8;
inline constexpr int64_t kReserved = 12;
// A name string: a count of UTF-16 units, then the units.
inline constexpr int64_t kNameCountSize = 2;
}  // namespace resdir

struct ResourceDirTable {
    int64_t offset = 0;  // file offset of the table
    uint32_t characteristics = 0;
    uint32_t time_date_stamp = 0;
    uint16_t major_version = 0;
    uint16_t minor_version = 0;
    uint16_t named_entries = 0;
    uint16_t id_entries = 0;
    uint32_t EntryCount() const { return uint32_t{named_entries} + id_entries; }
};

struct ResourceDirEntry {
    int64_t offset = 0;           // file offset of the entry
    uint32_t name = 0;            // Name as stored: an id, or with the top bit a string offset
    uint32_t offset_to_data = 0;  // OffsetToData as stored
    bool IsNamed() const { return (name & 0x80000000u) != 0; }
    uint32_t Id() const { return name & 0xFFFFu; }
    uint32_t NameStringOffset() const { return name & 0x7FFFFFFFu; }
    // Top bit: the target is another table; else a data entry.
    bool IsDirectory() const { return (offset_to_data & 0x80000000u) != 0; }
    uint32_t TargetOffset() const { return offset_to_data & 0x7FFFFFFFu; }
};

struct ResourceDataEntry {
    int64_t offset = 0;  // file offset of the 16-byte data entry
    uint32_t data_rva = 0;
    uint32_t size = 0;
    uint32_t code_page = 0;
    uint32_t reserved = 0;
};

// One resource found by a walk: the entry of each level and the data entry.
struct ResourceLeaf {
    ResourceDirEntry type;
    ResourceDirEntry name;
    ResourceDirEntry language;
    ResourceDataEntry data;
};

class ResourceDirectory {
  public:
    // `base` is the file offset of the root table.
    ResourceDirectory(clsFile& file, int64_t base) : file_(file), base_(base) {}

    int64_t Base() const { return base_; }
    // File offset of a directory-relative offset (64-bit, never wraps).
    int64_t At(uint32_t relative) const { return base_ + relative; }

    // Reads the 16-byte table at file offset `offset` and its entries that lie in
    // the file, named ones first, at most `max_entries`. False when the table
    // itself is not in the file (then `entries` is empty).
    bool ReadTable(int64_t offset, ResourceDirTable& table, std::vector<ResourceDirEntry>& entries,
                   size_t max_entries = 0x20000) const;
    bool ReadDataEntry(int64_t offset, ResourceDataEntry& data) const;
    // The name string at the directory-relative `relative`: a 16-bit count and that
    // many UTF-16LE characters, as UTF-8. False when it does not lie in the file.
    bool ReadNameString(uint32_t relative, std::string& text) const;

    // Every type -> name -> language leaf whose entries mark the first two levels
    // as tables and the third as a data entry, in entry order. The visitor returns
    // false to stop. Returns the number of leaves visited.
    size_t Walk(const std::function<bool(const ResourceLeaf&)>& visit) const;

    // The resource of type id `type_id` with name id `name_id` (the type's first
    // name when no name has that id), in its first language; reads three tables.
    // False when there is none.
    bool FindLeaf(uint32_t type_id, uint32_t name_id, ResourceLeaf& leaf) const;

  private:
    clsFile& file_;
    int64_t base_;
};

}  // namespace ostrel
