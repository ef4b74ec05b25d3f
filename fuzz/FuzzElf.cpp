// ELF files of both classes and byte orders: the input follows the 0x7F "ELF"
// magic, and every view of the tree is computed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = {0x7F, 'E', 'L', 'F'};
    image.insert(image.end(), data, data + size);
    fuzz::LoadAndViewAllFresh("input", std::move(image));
    return 0;
}
