// What the NE and LE/LX readers share: the header copied from the new-header
// offset with field reads checked against its size, the export, import and
// version records, name-table entries and the caps on table sizes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "core/ResourceLocation.h"
#include "formats/FixedVersion.h"

namespace ostrel {

class clsFile;
class ReadContext;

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
    // The stored entry: length byte, characters and (but in an icon library's
    // list) the 16-bit ordinal; -1 when not known.
    int64_t entry_offset = -1;
    int64_t entry_length = 0;
};

// Where an imported module is named: the module reference that points at the name
// (NE; none for LE/LX, whose table holds the names themselves) and the counted name.
struct ImportPlace {
    int64_t reference_offset = -1;
    int64_t reference_length = 0;
    int64_t name_offset = -1;
    int64_t name_length = 0;
};

// The record at 1-based `position` of `list`; nothing for a position outside it.
template <typename List>
const typename List::value_type* AtPosition(const List& list, int position) {
    return position >= 1 && static_cast<size_t>(position) <= list.size()
               ? &list[static_cast<size_t>(position) - 1]
               : nullptr;
}

// A header of kSize bytes as stored. A field is read by its offset, given as a
// template argument: a field that does not lie inside the header does not compile.
template <int64_t kSize>
class StoredHeader {
  public:
    template <int64_t kOffset>
    uint8_t Byte() const {
        static_assert(kOffset >= 0 && kOffset + 1 <= kSize, "the field lies outside the header");
        return Le8(bytes_, kOffset);
    }
    template <int64_t kOffset>
    uint16_t Word() const {
        static_assert(kOffset >= 0 && kOffset + 2 <= kSize, "the field lies outside the header");
        return Le16(bytes_, kOffset);
    }
    template <int64_t kOffset>
    uint32_t Dword() const {
        static_assert(kOffset >= 0 && kOffset + 4 <= kSize, "the field lies outside the header");
        return Le32(bytes_, kOffset);
    }
    void Clear() { bytes_.fill(0); }
    std::array<uint8_t, static_cast<size_t>(kSize)>& Bytes() { return bytes_; }

  private:
    std::array<uint8_t, static_cast<size_t>(kSize)> bytes_{};
};

// The part of an NE or LE/LX reader both formats share: the new-header offset,
// the exports, the imported module names, the version block, and the resource
// lists as the trees show them. Lists are 1-based; a bad index gives "n/a".
class ModuleInfo : public ResourceLocator {
  public:
    int64_t HeaderOffset() const { return header_offset_; }

    virtual int Export_Count() const { return static_cast<int>(exports_.size()); }
    std::string Export_Name(int index) const;
    uint16_t Export_Ordinal(int index) const;
    const std::vector<ExportEntry>& Exports() const { return exports_; }

    int Import_Count() const { return static_cast<int>(imports_.size()); }
    std::string Import_Name(int index) const;
    const std::vector<std::string>& Imports() const { return imports_; }
    // Where each of Imports was read, in the same order.
    const std::vector<ImportPlace>& ImportPlaces() const { return import_places_; }

    bool VersionInfoFound() const { return version_.Found(); }
    const FixedVersionBlock& Version() const { return version_; }
    std::string FileVersion() const { return version_.FileVersion(); }
    std::string ProductVersion() const { return version_.ProductVersion(); }
    std::string StructVersion() const { return version_.StructVersion(); }

    // Resource types in table order, then the resources by position with the type
    // number of each.
    virtual int ResourceTypeCount() const = 0;
    virtual uint32_t ResourceTypeTypeID(int index) const = 0;
    virtual std::string ResourceTypeName(int index) const = 0;
    virtual int ResourceCount() const = 0;
    virtual uint32_t ResourceTypeID(int index) const = 0;

  protected:
    // Forgets the records of the file read before.
    void ClearModule();
    // Copies the header from the DOS header's new-header offset (what lies past the
    // end of the file reads as zero).
    void ReadHeader(ReadContext& ctx, std::span<uint8_t> header);

    int64_t header_offset_ = 0;
    std::vector<ExportEntry> exports_;
    std::vector<std::string> imports_;
    std::vector<ImportPlace> import_places_;
    FixedVersionBlock version_;
};

}  // namespace ostrel
