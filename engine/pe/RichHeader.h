// The Rich header: the linker's record of the tools that made the objects of a PE
// file, stored between the DOS stub and the PE header, XOR-masked with a key that
// is also its checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ByteView.h"

namespace ostrel {

inline constexpr uint32_t kRichMarker = 0x68636952;  // "Rich"
inline constexpr uint32_t kRichStart = 0x536E6144;   // "DanS"

struct RichEntry {
    uint16_t product = 0;
    uint16_t build = 0;
    uint32_t count = 0;
    int64_t offset = -1;  // file offset of the masked pair (comp id, count)
};

struct RichHeader {
    int64_t marker = -1;  // file offset of "Rich"; -1 when there is none
    uint32_t key = 0;     // the dword behind "Rich"
    int64_t start = -1;   // file offset of the masked "DanS"; -1 when not found
    std::vector<RichEntry> entries;
    uint32_t checksum = 0;  // recomputed from the DOS header, stub and entries

    bool Present() const { return marker >= 0; }
    bool Decoded() const { return start >= 0; }
    bool Matches() const { return Decoded() && checksum == key; }
};

// Looks for "Rich" below the PE header at `pe_offset` (dword-aligned, behind the
// DOS header), then walks back to the masked "DanS".
RichHeader ReadRichHeader(ByteView file, int64_t pe_offset);

// The header's bytes from "DanS" up to "Rich", unmasked (what the Rich header hash
// digests); empty when it was not decoded.
std::vector<uint8_t> RichDecodedBytes(ByteView file, const RichHeader& rich);

// The checksum the linker stores as key: the offset of "DanS", plus every byte
// before it rotated left by its offset (the four bytes of e_lfanew count as zero),
// plus each entry's comp id (product << 16 | build) rotated left by its count.
uint32_t RichChecksum(ByteView file, int64_t start, const std::vector<RichEntry>& entries);

// What a product ID of the Rich header stands for (from the published tables).
struct RichProduct {
    uint16_t id = 0;
    const char* name = "";     // the tool's internal name ("Utc1900_CPP")
    const char* kind = "";     // "Linker", "C++ compiler", "MASM", ...
    const char* version = "";  // "Visual Studio 2013 (12.0)"
};
// Nothing for an ID the table does not hold.
const RichProduct* RichProductOf(uint16_t id);
// The Visual Studio version of a product and build: the table's text, narrowed by
// the build number for the tools shared by Visual Studio 2015 and later.
std::string RichVersionText(uint16_t product, uint16_t build);
// Whether a product is a linker or a C/C++ compiler (the entries that name the
// toolchain).
bool RichIsLinker(uint16_t product);
bool RichIsCompiler(uint16_t product);

}  // namespace ostrel
