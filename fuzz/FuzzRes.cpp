// Compiled resource files (.res): the input follows the empty 32-byte entry that
// opens every such file and is loaded under a ".res" name, and every view of the
// tree and every resource in the viewer is computed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = {0, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0,
                                  0, 0, 0, 0, 0,  0, 0, 0, 0,    0,    0, 0, 0,    0,    0, 0};
    image.insert(image.end(), data, data + size);
    fuzz::LoadAndViewAllFresh("input.res", std::move(image));
    return 0;
}
