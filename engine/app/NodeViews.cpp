#include "app/NodeViews.h"

#include "app/Context.h"
#include "app/NodeClick.h"

namespace ostrel {

std::span<const uint8_t> HexBytes(const ViewContext& ctx, const HexContent& hex) {
    if (hex.size <= 0) return {};
    if (!hex.from_file) {
        if (!hex.bytes) return {};
        const size_t n = std::min(hex.bytes->size(), static_cast<size_t>(hex.size));
        return std::span<const uint8_t>(hex.bytes->data(), n);
    }
    const auto image = ctx.file.Image();
    if (hex.offset < 0 || static_cast<uint64_t>(hex.offset) >= image.size()) return {};
    const size_t n =
        std::min(image.size() - static_cast<size_t>(hex.offset), static_cast<size_t>(hex.size));
    return image.subspan(static_cast<size_t>(hex.offset), n);
}

HexContent ShownHex(const Context& ctx) {
    return ctx.view.whole_file ? WholeFileContent(ctx) : ctx.view.hex;
}

std::span<const uint8_t> HexBytes(const Context& ctx) {
    return HexBytes(ctx, ShownHex(ctx));
}

std::shared_ptr<const void> HexOwner(const Context& ctx) {
    if (!ctx.view.whole_file && !ctx.view.hex.from_file) return ctx.view.hex.bytes;
    return ctx.file.ImageOwner();
}

QuietViews::QuietViews(Context& ctx)
    : ctx_(ctx), diagnostics_(ctx.diagnostics), progress_(ctx.progress) {
    ctx_.diagnostics.SetSink(nullptr);
}

QuietViews::~QuietViews() {
    ctx_.diagnostics = std::move(diagnostics_);
}

NodeView QuietViews::Of(int handle) {
    return ViewOf(ctx_, handle);
}

NodeViewResult ViewOfNode(Context& ctx, int handle) {
    NodeView view = ViewOf(ctx, handle);
    // A resource leaf is shown in the resource viewer from this view, not made again.
    std::optional<NodeView> shown;
    if (view.resource) shown = view;
    NodeViewResult out;
    out.key = std::move(view.key);
    if (view.list_visible && view.list.ColumnCount() > 0) out.list = std::move(view.list);
    if (view.fields.ColumnCount() > 0) out.fields = std::move(view.fields);
    if (view.hex == HexMode::Shown) {
        out.hex_content = std::move(view.hex_content);
        const auto bytes = HexBytes(ctx, out.hex_content);
        if (!bytes.empty() || !out.hex_content.Empty()) out.hex = bytes;
    }
    out.resource = view.resource;
    out.over_budget = view.over_budget;
    if (shown) ShowNodeView(ctx, handle, std::move(*shown));
    return out;
}

}  // namespace ostrel
