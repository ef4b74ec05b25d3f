// The views of the menu and dialog templates of NE files ("nemenudlgN", N the
// resource position): the decoded template as Info/Value rows, each with the
// bytes it was read from.
#pragma once

namespace ostrel {

class ViewContext;
struct NodeView;
struct TreeNode;

// "nemenudlg": one row per template with its item or control count.
void NeTemplateListView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void NeTemplateView(ViewContext& ctx, const TreeNode& node, NodeView& out);

}  // namespace ostrel
