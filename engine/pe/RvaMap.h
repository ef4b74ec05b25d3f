// Relative virtual addresses to file offsets, as the loader maps a PE file:
// the one rule every PE reader converts its addresses with.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel {

// Below this section alignment the loader maps the whole file as it lies.
inline constexpr uint32_t kPageSize = 0x1000;
// From this file alignment on, the loader rounds raw data pointers down to it, and
// raw sizes up to the file alignment (which it takes up to kMaxFileAlignment).
inline constexpr uint32_t kMinFileAlignment = 0x200;
inline constexpr uint32_t kMaxFileAlignment = 0x10000;

struct MappedSection {
    uint32_t virtual_address = 0;
    uint32_t virtual_size = 0;
    uint32_t size_of_raw_data = 0;
    uint32_t pointer_to_raw_data = 0;  // as stored
};

class RvaMap {
  public:
    RvaMap() = default;
    RvaMap(std::vector<MappedSection> sections, uint32_t size_of_headers,
           uint32_t section_alignment, uint32_t file_alignment);

    // The file offset of `rva`, or -1 when nothing maps it:
    // - the first section in table order that spans the RVA maps it; a section spans
    //   VirtualSize bytes (its raw size when VirtualSize is 0). When FileAlignment is
    //   0x200 or more its raw pointer counts rounded down to 0x200 and its raw size
    //   (SizeOfRawData) rounded up to FileAlignment, as the loader reads them;
    // - an RVA in no section maps to the same offset when it lies below
    //   SizeOfHeaders, or in any file whose SectionAlignment is below the page size
    //   (the loader maps such a file as it lies; its sections, where it has any, sit
    //   at their own offsets, and firmware loaders place them section by section).
    int64_t Map(uint64_t rva) const;

    // The file offset of the byte the loader places at `rva`, or -1 when no byte of
    // the file lands there: Map, except that the addresses of a section past its raw
    // data (the loader fills them with zeros) map nowhere.
    int64_t MapToFile(uint64_t rva) const;
    // The inverse of MapToFile: the RVA at which the loader places the byte at file
    // offset `offset`, or -1 when it places it nowhere (an offset in no section's
    // raw data, beyond the headers of a file mapped section by section). Where
    // several RVAs show the same byte (sections sharing raw data), the first
    // section in table order that maps it back gives it; MapToFile of the RVA
    // returned is always `offset`.
    int64_t OffsetToRva(int64_t offset) const;

  private:
    // The section whose span holds `rva` (the earliest in table order), or none.
    const MappedSection* SectionAt(uint64_t rva) const;
    // PointerToRawData as the loader uses it.
    uint32_t RawPointer(uint32_t stored) const;
    // The bytes of raw data the loader reads for the section, and the addresses it
    // spans from its VirtualAddress on.
    uint64_t RawSize(const MappedSection& s) const;
    uint64_t VirtualSpan(const MappedSection& s) const;
    bool Flat() const { return section_alignment_ < kPageSize; }

    // Elementary RVA intervals [start, end) with the earliest section spanning them:
    // sections may overlap, and then the earlier one in the table wins.
    struct Span {
        uint64_t start = 0, end = 0;
        uint32_t section = 0;  // index into sections_
    };
    void BuildIndex();

    std::vector<MappedSection> sections_;
    std::vector<Span> index_;
    uint32_t size_of_headers_ = 0;
    uint32_t section_alignment_ = kPageSize;
    uint32_t file_alignment_ = 0;
};

}  // namespace ostrel
