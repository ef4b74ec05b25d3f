// Shannon entropy of bytes, in bits per byte (0 for none, 8 for uniformly random).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/DetailList.h"

namespace ostrel {

double ShannonEntropy(std::span<const uint8_t> bytes);

// Adds how often each byte value occurs in `bytes` to `counts`.
void CountBytes(std::span<const uint8_t> bytes, std::array<uint64_t, 256>& counts);
// The entropy of bytes counted so.
double EntropyOfCounts(const std::array<uint64_t, 256>& counts);

// The entropy of `parts` of `image` taken together, each cut to the image.
double ShannonEntropy(std::span<const uint8_t> image, std::span<const ByteRange> parts);

// Entropy above this suggests compressed or encrypted data.
inline constexpr double kHighEntropy = 7.2;

// Three decimals: "7.215".
std::string EntropyText(double entropy);

}  // namespace ostrel
