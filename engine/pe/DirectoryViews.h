// The nodes and views of the delay-load imports, bound imports, base
// relocations, exception table, COFF symbols, export forwarders and imports by
// ordinal (pe/ImageDirectories.h reads them).
#pragma once

namespace ostrel {

class ViewContext;
class clsPE_Info;
struct NodeView;

// Whether the file has anything for each node.
bool HasDelayImports(const clsPE_Info& pe);
bool HasBoundImports(const clsPE_Info& pe);
bool HasRelocations(const clsPE_Info& pe);
bool HasExceptions(const clsPE_Info& pe);
bool HasCoffSymbols(ViewContext& ctx, const clsPE_Info& pe);
bool HasExportForwarders(ViewContext& ctx, const clsPE_Info& pe);
bool HasOrdinalImports(const clsPE_Info& pe);

// "delayimp" with one child per module ("delayimpN"), "boundimp", "relocs" with
// one child per block ("relocN"), "exceptions", "coffsymbols", "forwarders",
// "ordinalimports". The builders record what cannot be read.
void AddDelayImportTree(ViewContext& ctx, const clsPE_Info& pe);
void AddBoundImportTree(ViewContext& ctx, const clsPE_Info& pe);
void AddRelocationTree(ViewContext& ctx, const clsPE_Info& pe);
void AddExceptionTree(ViewContext& ctx, const clsPE_Info& pe);
void AddCoffSymbolTree(ViewContext& ctx, const clsPE_Info& pe);
void AddExportForwarderTree(ViewContext& ctx, const clsPE_Info& pe);
void AddOrdinalImportTree(ViewContext& ctx, const clsPE_Info& pe);

void FillDelayImportView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillDelayModuleView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
void FillDelayDescriptorFields(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
void FillBoundImportView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillRelocationView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillRelocationBlockView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
void FillExceptionView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillCoffSymbolView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillExportForwarderView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillOrdinalImportView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);

}  // namespace ostrel
