#include "app/NodeClick.h"

#include "app/Context.h"
#include "core/Errors.h"

namespace ostrel {

void ShowHex(Context& ctx, bool visible) {
    ctx.view.hex_visible = visible;
}

void NodeClick(Context& ctx, int handle) {
    AnalysisTree& tree = ctx.tree;
    if (!tree.IsValid(handle)) return;
    try {
        ctx.view.resource_visible = false;
        ctx.view.resource_key.clear();
        ctx.list.Reset();
        ctx.view.list_visible = true;

        const std::string key = tree.GetNodeKey(handle);
        if (tree.IsResourceLeaf(handle)) {
            ctx.view.list_visible = false;
            ctx.view.resource_visible = true;
            ctx.view.resource_key = key;
            ShowHex(ctx, false);
            if (const auto& show = ctx.views.ResourceViewer()) show(ctx, key);
            ctx.progress.SetToMaximum();
            return;
        }

        const int parent = tree.NodeParent(handle);
        if (parent != 0) {
            if (const ChildViews* child =
                    ctx.views.Children(tree.GetNodeKey(parent), ctx.file.GetFileType())) {
                if (child->hex != HexMode::Unchanged) ShowHex(ctx, child->hex == HexMode::Shown);
                if (child->hex == HexMode::Shown) {
                    // A view that shows the pane brings its own bytes: a range it
                    // leaves unset (size 0) shows nothing, not the previous node's bytes.
                    ctx.view.hex = HexContent{};
                    ++ctx.view.hex_shows;
                }
                if (child->fill) child->fill(ctx, key);
            }
        } else if (const NodeView* top = ctx.views.TopLevel(key)) {
            ShowHex(ctx, false);
            (*top)(ctx, key);
        }
        ctx.progress.SetToMaximum();
    } catch (const std::exception& e) {
        ReportError(ctx.host, e, "Tree_NodeClick", kKindWindow, "frmMain");
    }
}

void NodeClickKey(Context& ctx, std::string_view key) {
    NodeClick(ctx, ctx.tree.GetKeyNode(key));
}

}  // namespace ostrel
