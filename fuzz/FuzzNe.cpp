// NE files (programs, libraries, fonts, icon libraries): the input is placed
// behind an MZ header and the "NE" signature (see MzFamilyImage), and every view
// of the tree is computed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image;
    if (!fuzz::MzFamilyImage(data, size, fuzz::kMzHeaderSize + 4, "NE", image)) return 0;
    fuzz::LoadAndViewAllFresh("input.exe", std::move(image));
    return 0;
}
