// The tree builders and node views of the formats other than PE: what the
// records of the NE, LE/LX, W3, ELF and shell-link readers become as tree
// nodes and detail rows. Each view fills the view of the node `node`.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

class ViewContext;
struct NodeView;
struct TreeNode;
class clsDOS;
class FixedVersionBlock;
class ModuleInfo;
struct ExportEntry;
struct ImportPlace;

// The stored fields behind a row: those of `fields` that lie wholly inside a file of
// `file_size` bytes (a field at a negative offset was not read from the file).
std::vector<ByteRange> StoredRanges(int64_t file_size, std::initializer_list<ByteRange> fields);

// ---- NE -----------------------------------------------------------------------------
void BuildNeTree(ViewContext& ctx);
void NeHeaderView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void NeSegmentView(ViewContext& ctx, const TreeNode& node, NodeView& out);
// Field views (core/FieldList.h): the header with the module-reference table, the
// segment table ("seg"), one segment record (a child of "seg").
void NeHeaderFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
void NeSegmentTableFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
void NeSegmentFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
// The resource table ("res" of an NE file): type records, each with its resources.
void NeResourceTableFields(ViewContext& ctx, const TreeNode& node, NodeView& out);

// ---- LE / LX --------------------------------------------------------------------------
void BuildLeTree(ViewContext& ctx);
void LeHeaderView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LeObjectView(ViewContext& ctx, const TreeNode& node, NodeView& out);
// Field views: the header, the object table ("objects"), one object (its child).
void LeHeaderFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LeObjectTableFields(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LeObjectFields(ViewContext& ctx, const TreeNode& node, NodeView& out);

// ---- What NE and LE/LX share ------------------------------------------------------------
// The groups behind the format's own first group: "exp_imp" with the exports and
// the imported modules, "res" with a node per resource type and the resources
// (captioned by `resource_caption`) under their types.
void AddModuleGroups(ViewContext& ctx, const ModuleInfo& module,
                     const std::function<std::string(int)>& resource_caption);
// The "File Layout" node, last: the DOS header, the DOS stub before the format's
// own header, that header (`header_size` bytes, named "NE Header" and so on) and
// the `tables` behind it, in file order, with a "Gap" row for what lies between
// them and none holds.
struct LayoutPart {
    std::string name;
    ByteRange range;
};
void AddStubLayoutNode(ViewContext& ctx);
void StubLayoutView(ViewContext& ctx, const ModuleInfo& module, const std::string& header_name,
                    int64_t header_size, std::vector<LayoutPart> tables, NodeView& out);
// The tables an NE header places: segment, resource, resident-name, module-reference,
// imported-name, entry and non-resident-name table, where the file holds them.
std::vector<LayoutPart> NeTableParts(ViewContext& ctx);
// The views of "exp" and "imp" under "exp_imp"; `list_imports` lists the modules
// with their paths (else the import view has its columns only).
void ModuleExportsImportsView(ViewContext& ctx, const ModuleInfo& module, const TreeNode& node,
                              bool list_imports, NodeView& out);
// The rows "File Version" to "File Is Driver" of the header views, each with the
// fields of the block it shows.
void AddVersionRows(DetailList& list, const FixedVersionBlock& version, int64_t file_size);
// The "exp" view: columns "Name" (400), "Ordinal" (150), "EntryPoint" (150); one row
// per export with the ordinal as "26 (0x1A)" and the stored entry; sorted by name.
void FillExportList(DetailList& list, const std::vector<ExportEntry>& exports, int64_t file_size);
// The "imp" view: tag "imp_modules", columns "Name" (200) and "Path" (600); with
// `look_up`, one row per module with its path beside the file or in the system
// folder ("File not found!") and where it is named (`places`, in the order of
// `modules`), sorted by name.
void FillImportModuleList(ViewContext& ctx, const std::vector<std::string>& modules,
                          const std::vector<ImportPlace>& places, bool look_up, DetailList& list);
// The view of one imported module: a single column "Name" (600), no rows.
void FillImportModule(DetailList& list);

// ---- NE and LE/LX tables (NeTableViews.cpp, LeTableViews.cpp) ---------------------------
// The nodes after the module groups: NE "neresnames", "nenonresnames", "neentries",
// "nerelocs" with "nerelocsN" (segment N), "nemenudlg" with "nemenudlgN" (resource N);
// LE/LX "leentries", "lepages", "lefixups" with "lefixupsN" (object N).
void AddNeTableNodes(ViewContext& ctx);
void NeResidentNamesView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void NeNonResidentNamesView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void NeEntryTableView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void NeRelocationSegmentsView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void NeRelocationsView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void AddLeTableNodes(ViewContext& ctx);
void LeEntryTableView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LeObjectPagesView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LeFixupObjectsView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void LeFixupsView(ViewContext& ctx, const TreeNode& node, NodeView& out);

// ---- W3, ELF, shell links, the DOS header ------------------------------------------------
void BuildW3Tree(ViewContext& ctx);
void W3DirectoryView(ViewContext& ctx, const TreeNode& node, NodeView& out);
void BuildElfTree(ViewContext& ctx);
void ElfView(ViewContext& ctx, const TreeNode& node, NodeView& out);
// Shows a link's target in a message box (formats/LinkViews.h adds the link's nodes).
void ShowLinkTarget(ViewContext& ctx);
// The "dos" view: Info/Value rows of the DOS header fields; `format_code` names the Magic.
// A field past the end of a file of `file_size` bytes reads as zero and names no bytes.
void FillDosHeaderView(DetailList& list, const clsDOS& dos, int32_t format_code, int64_t file_size);
void DosHeaderView(ViewContext& ctx, const TreeNode& node, NodeView& out);
// The field view of the DOS header: e_magic to e_lfanew.
void DosHeaderFields(ViewContext& ctx, const TreeNode& node, NodeView& out);

}  // namespace ostrel
