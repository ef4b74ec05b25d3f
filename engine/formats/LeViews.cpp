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
            tree.AddNodeEx("objects", "obj" + std::to_string(i), le.ObjectIndex(i));
        tree.SortChildrenEx("objects");
    }

    if (le.Export_Count() > 0 || le.Import_Count() > 0) {
        tree.AddNode(0, 0, "exp_imp", "Exports/Imports", 3, 7);
        if (le.Export_Count() > 0)
            tree.AddNodeEx("exp_imp", "exp", "Exports (" + std::to_string(le.Export_Count()) + ")",
                           6);
        if (le.Import_Count() > 0) {
            tree.AddNodeEx("exp_imp", "imp", "Imports (" + std::to_string(le.Import_Count()) + ")",
                           3, 7);
            for (int i = 1; i <= le.Import_Count(); ++i)
                tree.AddNodeEx("imp", "imp" + std::to_string(i), le.Import_Name(i), 0);
            tree.ExpandEx("imp");
        }
        tree.ExpandEx("exp_imp");
    }

    if (le.ResourceTypeCount() > 0) {
        tree.AddNode(0, 0, "res", "Resources", 12, 12);
        for (int t = 1; t <= le.ResourceTypeCount(); ++t)
            tree.AddNodeEx("res", "n" + std::to_string(le.ResourceTypeTypeID(t)),
                           le.ResourceTypeName(t), 3, 7);
        for (int i = 1; i <= le.ResourceCount(); ++i) {
            const std::string type = "n" + std::to_string(le.ResourceTypeID(i));
            tree.AddResourceLeaf(type, i, std::to_string(i));
        }
        tree.ExpandEx("res");
    }
}

void LeHeaderView(ViewContext& ctx, const std::string&) {
    const clsLE_Info& le = *ctx.le;
    DetailList& list = ctx.list;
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
    if (le.VersionInfoFound()) le.Version().AddRows(list);
}

// An object: where it is loaded, how large it is, its flags and its pages.
void LeObjectView(ViewContext& ctx, const std::string& key) {
    const clsLE_Info& le = *ctx.le;
    const int i = KeyPosition(key);
    DetailList& list = ctx.list;
    list.SetInfoValueColumns();
    list.AddRow({"Relocation Base Address", Hex0x(le.ObjectOffset(i))});
    list.AddRow({"Virtual Size", SizeText(le.ObjectSize(i), ctx.numbers)});
    list.AddRow({"Flags", le.ObjectFlags(i)});
    list.AddRow({"Page Table Index", std::to_string(le.ObjectPageIndex(i))});
    list.AddRow({"Page Table Entries", std::to_string(le.ObjectPageCount(i))});
}

void LeExportsImportsView(ViewContext& ctx, const std::string& key) {
    if (key == "exp") FillExportList(ctx.list, ctx.le->Exports());
    if (key == "imp") FillImportModuleList(ctx, {}, false);
}

}  // namespace ostrel
