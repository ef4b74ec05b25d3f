// The tree builders and node views of the formats other than PE: what the
// records of the NE, LE/LX, W3, ELF, shell-link and .res readers become as tree
// nodes and detail rows. Each view fills the detail list (and the view state)
// for the node keyed `key`.
#pragma once

#include <string>
#include <vector>

namespace ostrel {

class ViewContext;
class DetailList;
struct ExportEntry;

// ---- NE -----------------------------------------------------------------------------
void BuildNeTree(ViewContext& ctx);
void NeHeaderView(ViewContext& ctx, const std::string& key);
void NeSegmentView(ViewContext& ctx, const std::string& key);
void NeExportsImportsView(ViewContext& ctx, const std::string& key);

// ---- LE / LX --------------------------------------------------------------------------
void BuildLeTree(ViewContext& ctx);
void LeHeaderView(ViewContext& ctx, const std::string& key);
void LeObjectView(ViewContext& ctx, const std::string& key);
void LeExportsImportsView(ViewContext& ctx, const std::string& key);

// ---- What NE and LE/LX share ------------------------------------------------------------
// The "exp" view: columns "Name" (400), "Ordinal" (150), "EntryPoint" (150); one row
// per export with the ordinal as "26 (0x1A)"; sorted by name.
void FillExportList(DetailList& list, const std::vector<ExportEntry>& exports);
// The "imp" view: tag "imp_modules", columns "Name" (200) and "Path" (600); with
// `look_up`, one row per module with its path beside the file or in the system
// folder ("File not found!"), sorted by name.
void FillImportModuleList(ViewContext& ctx, const std::vector<std::string>& modules, bool look_up);
// The view of one imported module: a single column "Name" (600), no rows.
void FillImportModule(DetailList& list);

// ---- W3, ELF, shell links, .res files, the DOS header ------------------------------------
void BuildW3Tree(ViewContext& ctx);
void W3DirectoryView(ViewContext& ctx, const std::string& key);
void BuildElfTree(ViewContext& ctx);
void ElfView(ViewContext& ctx, const std::string& key);
// A link builds no tree of its own: its target is shown in a message box.
void ShowLinkTarget(ViewContext& ctx);
void BuildResTree(ViewContext& ctx);
void DosHeaderView(ViewContext& ctx, const std::string& key);

}  // namespace ostrel
