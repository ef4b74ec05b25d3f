// The nodes of the TLS directory ("tls") and of the load-configuration directory
// ("loadconfig", with its guard CF function table as the child "guardcf"): their
// tree nodes, detail lists and field views.
#pragma once

#include "pe/LoadConfig.h"  // the directory entries
#include "pe/Tls.h"

namespace ostrel {

class ViewContext;
class clsPE_Info;
struct NodeView;

// The nodes of directories that lie in the file; what cannot be read is noted.
void AddTlsTree(ViewContext& ctx, const clsPE_Info& pe);
void AddLoadConfigTree(ViewContext& ctx, const clsPE_Info& pe);

// The directory's fields, then one row per callback: its VA, RVA and file offset.
void FillTlsView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillTlsFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
// The fields the directory covers, then the safe exception handlers (PE32).
void FillLoadConfigView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillLoadConfigFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
// One row per entry of the guard CF function table.
void FillGuardCfView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);

}  // namespace ostrel
