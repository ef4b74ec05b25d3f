// 40 MB as executables hold them: runs of code-like random bytes, zero padding,
// ASCII and UTF-16LE text, the same for every run with the same seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/FileImage.h"

namespace ostrel::bench {

inline std::vector<uint8_t> MixedBytes(uint32_t seed) {
    std::vector<uint8_t> b(static_cast<size_t>(ostrel::kMaxImageSize));
    std::mt19937 random(seed);
    const std::string word = "SomeFunctionName";
    for (size_t i = 0; i < b.size();) {
        const size_t kind = random() % 4, run = 64 + random() % 4096;
        for (size_t k = 0; k < run && i < b.size(); ++k, ++i) {
            switch (kind) {
                case 0:
                    b[i] = static_cast<uint8_t>(random());
                    break;
                case 1:
                    b[i] = 0;
                    break;
                case 2:
                    b[i] = static_cast<uint8_t>(word[k % word.size()]);
                    break;
                default:
                    b[i] = k % 2 ? 0 : static_cast<uint8_t>(word[(k / 2) % word.size()]);
            }
        }
    }
    return b;
}

}  // namespace ostrel::bench
