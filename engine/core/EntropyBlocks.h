// The entropy of a whole file block by block, with the parts of the file named
// (sections, overlay) for a plot: packed or encrypted parts stand out near 8 bits
// per byte, padding near 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/NamedRanges.h"

namespace ostrel {

inline constexpr size_t kDefaultEntropyBlocks = 256;

struct EntropyBlocks {
    int64_t file_size = 0;
    int64_t block_size = 0;       // every block but the last, which may be shorter
    std::vector<double> entropy;  // bits per byte, block by block from offset 0
    std::vector<NamedRange> regions;

    ByteRange Block(size_t index) const;
    // The block holding `offset`; -1 outside the file.
    int64_t BlockAt(int64_t offset) const;
};

// `bytes` cut into at most `blocks` blocks of equal size (at least one byte each).
EntropyBlocks BlockEntropy(std::span<const uint8_t> bytes, std::vector<NamedRange> regions,
                           size_t blocks = kDefaultEntropyBlocks);

}  // namespace ostrel
