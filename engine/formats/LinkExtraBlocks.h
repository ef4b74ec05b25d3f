// The extra data blocks behind a link's strings: environment variables, console,
// tracker, known and special folders, property store, shim, darwin, icon
// environment, the ID list of Vista and above, console code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/LinkFields.h"

namespace ostrel {

struct ExtraBlock {
    uint32_t signature = 0;
    LinkPart part;        // the block's rows (caption: "Block 1")
    std::string summary;  // "0xA0000003 Tracker"
};

// At most this many blocks are read; more make a damaged link.
inline constexpr size_t kMaxLinkExtraBlocks = 4096;

// The name of a block signature ("Tracker"; "" when unknown).
std::string ExtraBlockName(uint32_t signature);

// Reads the blocks from `at` up to the terminal block (a size below 4). A size
// that runs past the end of the bytes or is below the block header ends the walk
// with a problem.
std::vector<ExtraBlock> ReadExtraBlocks(const LinkData& b, int64_t at,
                                        std::vector<LinkProblem>& problems);

// Adds the rows of a serialized property storage list in [at, end) to `part`
// (each storage with its format ID, each value with its property ID, well-known
// ones named, and the value of simple types).
void ReadPropertyStore(const LinkData& b, int64_t at, int64_t end, LinkPart& part,
                       std::vector<LinkProblem>& problems);

}  // namespace ostrel
