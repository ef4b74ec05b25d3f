// Feeds arbitrary bytes to the shell-link reader: the load flow reads links from
// disk by path, so the load-flow target never reaches it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/AnsiText.h"
#include "formats/ShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::clsLNK link(ostrel::AnsiCodec::Default());
    link.ReadBytes(std::span<const uint8_t>(data, size));
    (void)link.IconPath();
    (void)link.HotKey();
    return 0;
}
