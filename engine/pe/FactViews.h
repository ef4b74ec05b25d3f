// Nodes of facts worked out from a PE file as a whole: its overlay, its hashes,
// the entropy of its parts and its Authenticode signature. Their views compute
// what they show when they are asked (a hash of a large file costs time), never
// while the tree is built.
#pragma once

namespace ostrel {

class ViewContext;
class clsPE_Info;
struct NodeView;

void AddOverlayTree(ViewContext& ctx, const clsPE_Info& pe);
void AddHashesTree(ViewContext& ctx, const clsPE_Info& pe);
void AddEntropyTree(ViewContext& ctx, const clsPE_Info& pe);
void AddAuthenticodeTree(ViewContext& ctx, const clsPE_Info& pe);

void FillOverlayView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillHashesView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillEntropyView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillAuthenticodeView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);

}  // namespace ostrel
