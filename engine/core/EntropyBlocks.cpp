#include "core/EntropyBlocks.h"

#include <algorithm>

#include "core/Entropy.h"

namespace ostrel {

ByteRange EntropyBlocks::Block(size_t index) const {
    const int64_t start = static_cast<int64_t>(index) * block_size;
    if (index >= entropy.size() || start >= file_size) return {};
    return {start, std::min(block_size, file_size - start)};
}

int64_t EntropyBlocks::BlockAt(int64_t offset) const {
    if (offset < 0 || offset >= file_size || block_size <= 0) return -1;
    return offset / block_size;
}

EntropyBlocks BlockEntropy(std::span<const uint8_t> bytes, std::vector<NamedRange> regions,
                           size_t blocks) {
    EntropyBlocks out;
    out.regions = std::move(regions);
    out.file_size = static_cast<int64_t>(bytes.size());
    if (bytes.empty() || blocks == 0) return out;
    const size_t size = (bytes.size() + blocks - 1) / blocks;
    out.block_size = static_cast<int64_t>(size);
    out.entropy.reserve((bytes.size() + size - 1) / size);
    for (size_t start = 0; start < bytes.size(); start += size)
        out.entropy.push_back(
            ShannonEntropy(bytes.subspan(start, std::min(size, bytes.size() - start))));
    return out;
}

}  // namespace ostrel
