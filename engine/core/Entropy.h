// Shannon entropy of bytes, in bits per byte (0 for none, 8 for uniformly random).
#pragma once

#include <cstdint>
#include <span>

namespace ostrel {

double ShannonEntropy(std::span<const uint8_t> bytes);

}  // namespace ostrel
