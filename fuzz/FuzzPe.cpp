// PE32 and PE32+ files, their resources and .NET metadata: the input is placed
// behind an MZ header and the "PE\0\0" signature (see MzFamilyImage), and every
// view of the tree is computed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image;
    if (!fuzz::MzFamilyImage(data, size, 0, std::string("PE\0\0", 4), image)) return 0;
    fuzz::LoadAndViewAllFresh("input.exe", std::move(image));
    return 0;
}
