// The tree and views of a shell link: the target's message box as ever, then a
// node per structure of the link ("lnkheader", "lnkidlist" with a child per shell
// item, "lnkinfo", "lnkstrings", "lnkextra" with a child per extra data block).
#pragma once

namespace ostrel {

class ViewContext;
struct NodeView;
struct TreeNode;

// At most this many shell items and extra blocks become nodes; the views of
// "lnkidlist" and "lnkextra" list them all.
inline constexpr int kMaxLinkChildNodes = 64;

// Shows the target (ShowLinkTarget) and adds the link's nodes.
void BuildLinkTree(ViewContext& ctx);
// The nodes of the link `ctx.lnk` has read, with its problems as diagnostics.
void AddLinkNodes(ViewContext& ctx);
// Info/Value rows of a structure, each with the bytes it was read from.
void LinkHeaderView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkIdListView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkItemView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkInfoView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkStringsView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkExtraView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkBlockView(ViewContext& ctx, const TreeNode& node, NodeView& out);
// Field views: each row's stored field (offset, size, value as stored) with the
// row's value as its meaning; for the header, LinkInfo, strings, items and blocks.
void LinkHeaderFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkInfoFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkStringsFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkItemFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LinkBlockFields(ViewContext& ctx, const TreeNode& node, NodeView& out);

}  // namespace ostrel
