#include "pe/ImageAddress.h"

#include "core/Text.h"
#include "pe/PeInfo.h"

namespace ostrel {

ImageAddress ImageAddressOf(const clsPE_Info& pe, uint64_t va, int64_t file_size) {
    ImageAddress out;
    if (va < pe.ImageBase() || va - pe.ImageBase() > 0xFFFFFFFFu) return out;
    out.rva = static_cast<int64_t>(va - pe.ImageBase());
    const int64_t at = pe.FindRvaOffset(static_cast<uint64_t>(out.rva));
    if (at >= 0 && at < file_size) out.offset = at;
    return out;
}

std::string ImageAddressText(const clsPE_Info& pe, uint64_t va, int64_t file_size) {
    if (va == 0) return {};
    const ImageAddress a = ImageAddressOf(pe, va, file_size);
    if (a.rva < 0) return "outside the image";
    return "RVA " + Hex0x(static_cast<uint64_t>(a.rva)) + ", " +
           (a.offset < 0 ? std::string("not mapped")
                         : "file offset " + Hex0x(static_cast<uint64_t>(a.offset)));
}

}  // namespace ostrel
