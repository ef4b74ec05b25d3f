// Feeds arbitrary bytes through the load flow and computes the view of every node,
// as a user clicking through the whole tree would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"

namespace {

ostrel::Context& Session() {
    static ostrel::SilentHost host;
    static ostrel::MemorySettings settings;
    static ostrel::Context ctx(host, settings);
    return ctx;
}

// The name decides between some formats (a zero first word means a .res file only
// with that extension), so the first byte picks one.
const char* NameFor(uint8_t selector) {
    static const char* const kNames[] = {"input.exe", "input.res", "input.lnk", "input"};
    return kNames[selector % 4];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ostrel::Context& ctx = Session();
    std::vector<uint8_t> bytes(data + 1, data + size);
    ostrel::LoadBytes(ctx, NameFor(data[0]), std::move(bytes));
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
    for (int h : handles) ostrel::ViewOfNode(ctx, h);
    return 0;
}
