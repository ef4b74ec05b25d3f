// Where the code of a segmented program lies: a DOS program's load module, the
// segments of an NE file, the objects of an LE/LX file and the pages that hold
// them. Code there is named by a segment (an NE segment or LE/LX object number,
// from 1; a DOS program's paragraph, relative to its load module) and an offset in
// it, and each segment or object says whether its code is 16-bit or 32-bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class ViewContext;

struct SegmentedAddress {
    uint32_t segment = 0;
    uint32_t offset = 0;
    bool operator==(const SegmentedAddress&) const = default;
};

// Bytes of one segment that lie one after the other in the file.
struct CodeRun {
    uint32_t segment = 0;
    int64_t base = 0;   // the file offset the segment's offset 0 would have
    int64_t begin = 0;  // the run's bytes: [begin, end)
    int64_t end = 0;
    bool use32 = false;  // 32-bit code (the segment's or object's flag)
    bool code = true;    // a code segment, an executable object
};

// An entry-table entry: its ordinal, its name (empty when no name table gives
// one) and where it points.
struct SegmentedEntry {
    uint16_t ordinal = 0;
    std::string name;
    SegmentedAddress at;
};

struct SegmentedCode {
    enum class Scheme { None, Dos, Ne, Linear };
    Scheme scheme = Scheme::None;
    std::vector<CodeRun> runs;
    // CS:IP of a DOS or NE program, the EIP object and offset of an LE/LX one.
    std::optional<SegmentedAddress> entry;
    // Entries of the entry table that are exported or named, in ordinal order
    // (constants and forwarders left out).
    std::vector<SegmentedEntry> exports;
    // A DOS program's load module, [begin, end) of the file.
    int64_t load_begin = 0, load_end = 0;

    // The run holding the byte at `offset`. In a DOS program, code outside the
    // segment of the entry point is named by the paragraph it lies in.
    std::optional<CodeRun> RunAt(int64_t offset) const;
    // Where an address lies in the file; nothing when no byte of the file holds it.
    std::optional<int64_t> FileOffsetOf(SegmentedAddress address) const;
    // "0001:0010" (segment:offset), "0002:00001000" (object:offset).
    std::string Text(SegmentedAddress address) const;
};

// Object and segment counts, pages and table entries are bounded as the readers
// bound them; reading a file that is no DOS, NE or LE/LX program gives scheme None.
SegmentedCode ReadSegmentedCode(const ViewContext& ctx);

}  // namespace ostrel
