#include "core/Entropy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace ostrel {

void CountBytes(std::span<const uint8_t> bytes, std::array<uint64_t, 256>& counts) {
    // Four tallies side by side: a run of one byte value (zero padding) would otherwise
    // make every count wait for the one before it. A short input is counted plainly.
    std::array<std::array<uint32_t, 256>, 4> tally{};
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left >= 1024) {
        // At most 2^32 - 1 counts per tally before they are added up.
        const size_t run = std::min<size_t>(left / 4, 0xFFFFFFFFu);
        for (size_t i = 0; i < run; ++i, p += 4) {
            ++tally[0][p[0]];
            ++tally[1][p[1]];
            ++tally[2][p[2]];
            ++tally[3][p[3]];
        }
        left -= run * 4;
        for (const auto& t : tally)
            for (size_t v = 0; v < 256; ++v)
                counts[v] += t[v];
        tally = {};
    }
    for (; left > 0; --left)
        ++counts[*p++];
}

double EntropyOfCounts(const std::array<uint64_t, 256>& counts) {
    uint64_t sum = 0;
    for (const uint64_t c : counts)
        sum += c;
    if (sum == 0) return 0.0;
    const double total = static_cast<double>(sum);
    double entropy = 0.0;
    for (const uint64_t c : counts) {
        if (c == 0) continue;
        const double p_value = static_cast<double>(c) / total;
        entropy -= p_value * std::log2(p_value);
    }
    return entropy;
}

double ShannonEntropy(std::span<const uint8_t> bytes) {
    std::array<uint64_t, 256> counts{};
    CountBytes(bytes, counts);
    return EntropyOfCounts(counts);
}

double ShannonEntropy(std::span<const uint8_t> image, std::span<const ByteRange> parts) {
    const int64_t size = static_cast<int64_t>(image.size());
    auto bytes_of = [&](const ByteRange& r) {
        const int64_t start = std::clamp<int64_t>(r.offset, 0, size);
        const int64_t end =
            std::clamp<int64_t>(r.offset + std::max<int64_t>(r.length, 0), start, size);
        return image.subspan(static_cast<size_t>(start), static_cast<size_t>(end - start));
    };
    std::array<uint64_t, 256> counts{};
    for (const ByteRange& part : parts)
        CountBytes(bytes_of(part), counts);
    return EntropyOfCounts(counts);
}

std::string EntropyText(double entropy) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", entropy);
    return text;
}

}  // namespace ostrel
