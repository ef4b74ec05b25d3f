// Feeds arbitrary bytes to the shell-link reader: the load flow reads links from
// disk by path, so the load-flow target never reaches it. The link's nodes are
// added to a fresh session and every node's view is computed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "FuzzCommon.h"
#include "core/AnsiText.h"
#include "formats/LinkViews.h"
#include "formats/ShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshSession session;
    ostrel::Context& ctx = session.ctx;
    ctx.lnk = std::make_shared<ostrel::clsLNK>(ostrel::AnsiCodec::Default());
    ctx.lnk->ReadBytes(std::span<const uint8_t>(data, size));
    (void)ctx.lnk->IconPath();
    (void)ctx.lnk->HotKey();
    ostrel::AddLinkNodes(ctx);
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
    for (const int h : handles)
        (void)ostrel::ViewOfNode(ctx, h);
    return 0;
}
