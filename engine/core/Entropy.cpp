#include "core/Entropy.h"

#include <array>
#include <cmath>

namespace ostrel {

double ShannonEntropy(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return 0.0;
    std::array<uint64_t, 256> counts{};
    for (const uint8_t b : bytes)
        ++counts[b];
    const double total = static_cast<double>(bytes.size());
    double entropy = 0.0;
    for (const uint64_t c : counts) {
        if (c == 0) continue;
        const double p = static_cast<double>(c) / total;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

}  // namespace ostrel
