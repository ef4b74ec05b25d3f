// The LE/LX part of the tree and the views of its nodes.
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/LeInfo.h"

namespace ostrel {

void BuildLeTree(ViewContext& ctx) {
    clsLE_Info& le = *ctx.le;
    if (!le.ReadInfo(ctx)) return;
    AnalysisTree& tree = ctx.tree;

    if (le.ObjectCount() > 0) {
        tree.AddNode(0, 0, "objects", "Objects (" + std::to_string(le.ObjectCount()) + ")", 3, 7);
        for (int i = 1; i <= le.ObjectCount(); ++i)
            tree.AddNumberedNode("objects", "obj", i, le.ObjectIndex(i));
        tree.SortChildrenEx("objects");
    }

    AddModuleGroups(ctx, le, [](int i) { return std::to_string(i); });
}

void LeHeaderView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsLE_Info& le = *ctx.le;
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"OS Version", le.OSType()});
    list.AddRow({"Word Order", le.WordOrd()});
    list.AddRow({"Byte Order", le.ByteOrd()});
    list.AddRow({"Flags", le.ModuleFlags()});
    list.AddRow({"Version", le.ModuleVersion()});
    list.AddRow({"DDK Version", le.DDKVersion()});
    list.AddRow({"Device ID", le.DeviceID()});
    list.AddRow({"Resource Info", le.RessourceInfo()});
    list.AddRow({"Import Info", le.ImportInfo()});
    if (le.VersionInfoFound()) AddVersionRows(list, le.Version());
}

// An object: where it is loaded, how large it is, its flags and its pages.
void LeObjectView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const clsLE_Info& le = *ctx.le;
    const int i = node.position;
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"Relocation Base Address", Hex0x(le.ObjectOffset(i))});
    list.AddRow({"Virtual Size", SizeText(le.ObjectSize(i), ctx.numbers)});
    list.AddRow({"Flags", le.ObjectFlags(i)});
    list.AddRow({"Page Table Index", std::to_string(le.ObjectPageIndex(i))});
    list.AddRow({"Page Table Entries", std::to_string(le.ObjectPageCount(i))});
}

}  // namespace ostrel
