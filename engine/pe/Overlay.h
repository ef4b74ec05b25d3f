// The overlay of a PE file: what lies after the data its headers and sections
// account for, apart from the certificate table (which the security directory
// places by file offset, not by RVA).
#pragma once

#include <cstdint>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

class clsPE_Info;

struct OverlayInfo {
    // Where the headers' and sections' raw data end (the overlay's start).
    int64_t data_end = 0;
    // The overlay's parts in file order: one, or two where the certificate table
    // lies inside it; none when the file ends with its data or its certificates.
    std::vector<ByteRange> parts;
    // The certificate table where it lies in the file after `data_end`.
    ByteRange certificates{};

    bool Empty() const { return parts.empty(); }
    int64_t Offset() const { return parts.empty() ? -1 : parts.front().offset; }
    int64_t Size() const;  // all parts together
};

OverlayInfo OverlayOf(const clsPE_Info& pe, int64_t file_size);

}  // namespace ostrel
