// Virtual addresses of the loaded image, as the TLS and load-configuration
// directories store them: the address less the image base is an RVA, which the
// sections map to a file offset.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

class clsPE_Info;

struct ImageAddress {
    int64_t rva = -1;     // -1 below the image base or more than 4 GB above it
    int64_t offset = -1;  // -1 where nothing maps the RVA into the file
};

ImageAddress ImageAddressOf(const clsPE_Info& pe, uint64_t va, int64_t file_size);
// "RVA 0x1000, file offset 0x400", "RVA 0x1000, not mapped", "outside the image";
// nothing for the address 0.
std::string ImageAddressText(const clsPE_Info& pe, uint64_t va, int64_t file_size);

}  // namespace ostrel
