#include "app/NodeViews.h"

#include "app/Context.h"
#include "app/NodeClick.h"

namespace ostrel {

std::span<const uint8_t> HexBytes(const Context& ctx) {
    const HexContent& hex = ctx.view.hex;
    if (hex.size <= 0) return {};
    if (!hex.from_file) {
        const size_t n = std::min(hex.bytes.size(), static_cast<size_t>(hex.size));
        return std::span<const uint8_t>(hex.bytes.data(), n);
    }
    const auto image = ctx.file.Image();
    if (hex.offset < 0 || static_cast<uint64_t>(hex.offset) >= image.size()) return {};
    const size_t n =
        std::min(image.size() - static_cast<size_t>(hex.offset), static_cast<size_t>(hex.size));
    return image.subspan(static_cast<size_t>(hex.offset), n);
}

NodeViewResult ViewOfNode(Context& ctx, int handle) {
    ctx.view.hex_visible = false;
    ctx.view.hex = HexContent{};
    NodeClick(ctx, handle);
    NodeViewResult out;
    out.key = ctx.tree.GetNodeKey(handle);
    if (ctx.view.list_visible && ctx.list.ColumnCount() > 0) out.list = ctx.list.TakeAll();
    if (ctx.view.hex_visible) {
        const auto bytes = HexBytes(ctx);
        if (!bytes.empty() || !ctx.view.hex.Empty()) out.hex = bytes;
    }
    out.resource = ctx.view.resource_visible;
    return out;
}

}  // namespace ostrel
