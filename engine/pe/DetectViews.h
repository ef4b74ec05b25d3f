// The nodes and views of the Rich header, the decoded debug data, the
// toolchain detection and the indicators of PE files.
#pragma once

namespace ostrel {

class ViewContext;
class clsPE_Info;
struct NodeView;

// Cheap checks at tree-build time: a "Rich" marker below the PE header (a marker
// without its "DanS" is recorded as damage), a debug entry whose data decodes.
bool HasRichHeader(ViewContext& ctx, const clsPE_Info& pe);
bool HasDebugInfo(ViewContext& ctx, const clsPE_Info& pe);

void AddRichTree(ViewContext& ctx, const clsPE_Info& pe);
void AddDebugInfoTree(ViewContext& ctx, const clsPE_Info& pe);
void AddDetectionTree(ViewContext& ctx, const clsPE_Info& pe);
void AddIndicatorsTree(ViewContext& ctx, const clsPE_Info& pe);

void FillRichView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillRichFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillDebugInfoView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
// Runs the detection rules (only here, when the node's view is asked for).
void FillDetectionView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
// Works the indicators out (only here, when the node's view is asked for).
void FillIndicatorsView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);

}  // namespace ostrel
