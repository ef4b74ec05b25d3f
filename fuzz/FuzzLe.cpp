// LE and LX executables and W3 containers: the first byte picks the signature
// ("LE", "LX", "W3"), the rest is placed behind an MZ header and that signature
// (see MzFamilyImage), and every view of the tree is computed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kMagic[] = {"LE", "LX", "W3"};
    std::vector<uint8_t> image;
    if (!fuzz::MzFamilyImage(data + 1, size - 1, fuzz::kMzHeaderSize + 4, kMagic[data[0] % 3],
                             image))
        return 0;
    fuzz::LoadAndViewAllFresh("input.exe", std::move(image));
    return 0;
}
