#include "app/NodeClick.h"

#include "app/Context.h"
#include "app/Locate.h"
#include "core/Errors.h"

namespace ostrel {

namespace {

// A view that failed on the way is reported as the click's error, once per load
// for each text, as every report of damaged data.
void ReportViewError(Context& ctx, const std::exception& e) {
    ctx.diagnostics.Add(Diagnostic::Message(
        DiagnosticKind::Failure, ErrorReportText(e, "Tree_NodeClick", kKindWindow, "frmMain")));
}

}  // namespace

void ShowHex(Context& ctx, bool visible) {
    ctx.view.hex_visible = visible;
}

NodeView ViewOf(Context& ctx, int handle) {
    NodeView out;
    const AnalysisTree& tree = ctx.tree;
    if (!tree.IsValid(handle)) return out;
    const TreeNode& node = tree.Node(handle);
    out.key = node.key;
    // What the view records is about the node's structure unless it names another.
    const Diagnostics::Scope scope(ctx.diagnostics, NodePath(ctx, handle));
    // The rows of both lists count against the session's view budget.
    ListBudget budget{ctx.view_budget, false};
    out.list.SetBudget(&budget);
    out.fields.SetBudget(&budget);
    struct Unbind {
        NodeView& out;
        const ListBudget& budget;
        ~Unbind() {
            out.list.SetBudget(nullptr);
            out.fields.SetBudget(nullptr);
            out.over_budget = budget.exceeded;
        }
    } unbind{out, budget};
    try {
        if (node.kind == NodeKind::ResourceLeaf) {
            out.list_visible = false;
            out.hex = HexMode::Hidden;
            out.resource = true;
            out.resource_position = node.position;
            return out;
        }
        if (node.parent != 0) {
            if (const ChildViews* child =
                    ctx.views.Children(tree.GetNodeKey(node.parent), ctx.file.GetFileType())) {
                out.hex = child->hex;
                if (child->fill) child->fill(ctx, node, out);
            }
        } else if (const NodeFill* top = ctx.views.TopLevel(node.key)) {
            out.hex = HexMode::Hidden;
            (*top)(ctx, node, out);
        }
    } catch (const std::exception& e) {
        // What the view had made up to the failure is shown.
        ReportViewError(ctx, e);
    }
    // The field view, beside the list: it changes neither the list nor the hex pane.
    const NodeFill* fields = node.parent != 0 ? ctx.views.ChildFields(tree.GetNodeKey(node.parent),
                                                                      ctx.file.GetFileType())
                                              : ctx.views.TopLevelFields(node.key);
    if (fields && *fields && !budget.exceeded) {
        try {
            (*fields)(ctx, node, out);
        } catch (const std::exception& e) {
            ReportViewError(ctx, e);
        }
        // A record none of whose fields lies in the file gives no field view.
        if (out.fields.Count() == 0) out.fields.Reset();
    }
    return out;
}

void NodeClick(Context& ctx, int handle, WholeFile whole_file) {
    if (!ctx.tree.IsValid(handle)) return;
    ShowNodeView(ctx, handle, ViewOf(ctx, handle), whole_file);
}

void ShowNodeView(Context& ctx, int handle, NodeView shown, WholeFile whole_file) {
    ctx.view.node_key = shown.key;
    ctx.view.resource_visible = shown.resource;
    ctx.view.resource_key = shown.resource ? shown.key : std::string();
    ctx.view.list_visible = shown.list_visible;
    ctx.list.ReplaceWith(std::move(shown.list));
    ctx.fields.ReplaceWith(std::move(shown.fields));
    if (ctx.view.whole_file &&
        (shown.resource || (shown.hex == HexMode::Shown && whole_file == WholeFile::Ends))) {
        ctx.view.whole_file = false;
        ++ctx.view.hex_shows;
    }
    if (shown.hex != HexMode::Unchanged) ShowHex(ctx, shown.hex == HexMode::Shown);
    if (shown.hex == HexMode::Shown) {
        // A view that shows the pane brings its own bytes: a range it leaves unset
        // (size 0) shows nothing, not the previous node's bytes. Under the whole
        // file they wait until the pane is given back.
        ctx.view.hex = std::move(shown.hex_content);
        if (!ctx.view.whole_file) ++ctx.view.hex_shows;
    }
    if (shown.resource) {
        const Diagnostics::Scope scope(ctx.diagnostics, NodePath(ctx, handle));
        try {
            if (const auto& show = ctx.views.ResourceViewer()) show(ctx, ctx.tree.Node(handle));
        } catch (const std::exception& e) {
            ReportViewError(ctx, e);
        }
    }
    // The view may have been the first to find damage.
    AddDiagnosticsNode(ctx);
    ctx.progress.SetToMaximum();
}

void ShowWholeFile(Context& ctx, bool on) {
    if (ctx.view.whole_file == on) return;
    ctx.view.whole_file = on;
    if (on && ctx.view.resource_visible) {
        ctx.view.resource_visible = false;
        ctx.view.list_visible = true;
    }
    ++ctx.view.hex_shows;
}

HexContent WholeFileContent(const Context& ctx) {
    HexContent hex;
    hex.from_file = true;
    hex.offset = 0;
    hex.size = ctx.file.HasImage() ? static_cast<int64_t>(ctx.file.Image().size()) : 0;
    return hex;
}

void NodeClickKey(Context& ctx, std::string_view key) {
    NodeClick(ctx, ctx.tree.GetKeyNode(key));
}

}  // namespace ostrel
