// The PE part of the tree and the views of its nodes: what the records of the PE
// reader become as tree nodes and detail rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

class ViewContext;
class clsPE_Info;
struct NodeView;

// Reads the loaded PE file with a fresh reader and adds its groups in their fixed
// order (the load flow has added the "pe" node).
void BuildPeTree(ViewContext& ctx);

// ---- Views (the rows a click shows) ----------------------------------------------
void FillHeaderView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillSectionView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
// One row per section header: name (a "/4" name resolved through the COFF string
// table), addresses, sizes, characteristics by name and the raw data's entropy.
void FillSectionTableView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillDirectoryView(ViewContext& ctx, const clsPE_Info& pe, int index, NodeView& out);
void FillExportView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillImportModuleView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillImportFunctionView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);

// One function of an imported module's list (imports and delay-load imports alike).
struct ImportFunctionRow {
    std::string name;  // as stored: "Ordinal: 0x.." for a function imported by ordinal
    std::optional<uint16_t> hint;
    std::optional<uint32_t> ordinal;
    uint64_t slot_rva = 0;               // the import address table's slot
    std::optional<uint64_t> slot_value;  // what the slot stores; nothing outside the file
    std::vector<ByteRange> ranges;
};
// The columns "Name" (600), "Undecorated", "Hint", "Ordinal", "IAT RVA", "IAT Value"
// and a row per function, sorted by name.
void AddImportFunctionRows(ViewContext& ctx, std::vector<ImportFunctionRow> rows, DetailList& list);
void FillDebugView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
void FillCertificateView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
void FillDotNetView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillMetaDataHeaderView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out);
void FillDotNetStreamView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
// The rows of metadata table 0, 1 or 2 (others leave the list empty).
void FillDotNetTableView(ViewContext& ctx, const clsPE_Info& pe, int table, NodeView& out);

// ---- Tree ------------------------------------------------------------------------
void AddSectionTree(ViewContext& ctx, const clsPE_Info& pe);
void AddSectionTableTree(ViewContext& ctx, const clsPE_Info& pe);
void AddDirectoryTree(ViewContext& ctx, const clsPE_Info& pe);
void AddDebugTree(ViewContext& ctx, const clsPE_Info& pe);
void AddCertificateTree(ViewContext& ctx, const clsPE_Info& pe);
void AddExportImportTree(ViewContext& ctx, const clsPE_Info& pe);
void AddDotNetTree(ViewContext& ctx, const clsPE_Info& pe);
void AddResourceTree(ViewContext& ctx, const clsPE_Info& pe);

}  // namespace ostrel
