// Feeds arbitrary bytes through the load flow: every format through its detection,
// its reader and the building of its tree, one file after the other in the same
// session as in the window. The family targets (fuzz-pe, fuzz-ne, ...) view the
// nodes, each input in a session of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"

namespace {

// The name decides between some formats (a zero first word means a .res file only
// with that extension), so the first byte picks one.
const char* NameFor(uint8_t selector) {
    static const char* const kNames[] = {"input.exe", "input.res", "input.lnk", "input"};
    return kNames[selector % 4];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ostrel::LoadBytes(fuzz::Session(), fuzz::InputPath(NameFor(data[0])),
                      std::vector<uint8_t>(data + 1, data + size));
    return 0;
}
