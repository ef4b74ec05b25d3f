// What the NE and LE/LX trees and views share: the export and import group, the
// resource group, the export and import views and the rows of the version block.
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/ModuleTables.h"

namespace ostrel {

void AddModuleGroups(ViewContext& ctx, const ModuleInfo& module,
                     const std::function<std::string(int)>& resource_caption) {
    AnalysisTree& tree = ctx.tree;
    if (module.Export_Count() > 0 || module.Import_Count() > 0) {
        tree.AddNode(0, 0, "exp_imp", "Exports/Imports", 3, 7);
        if (module.Export_Count() > 0)
            tree.AddNodeEx("exp_imp", "exp",
                           "Exports (" + std::to_string(module.Export_Count()) + ")", 6);
        if (module.Import_Count() > 0) {
            tree.AddNodeEx("exp_imp", "imp",
                           "Imports (" + std::to_string(module.Import_Count()) + ")", 3, 7);
            for (int i = 1; i <= module.Import_Count(); ++i)
                tree.AddNumberedNode("imp", "imp", i, module.Import_Name(i), 0);
            tree.ExpandEx("imp");
        }
        tree.ExpandEx("exp_imp");
    }

    if (module.ResourceTypeCount() > 0) {
        tree.AddNode(0, 0, "res", "Resources", 12, 12);
        for (int t = 1; t <= module.ResourceTypeCount(); ++t)
            tree.AddNumberedNode("res", "n", module.ResourceTypeTypeID(t),
                                 module.ResourceTypeName(t), 3, 7);
        for (int i = 1; i <= module.ResourceCount(); ++i) {
            const std::string type = "n" + std::to_string(module.ResourceTypeID(i));
            tree.AddResourceLeaf(type, i, resource_caption(i));
        }
        tree.ExpandEx("res");
    }
}

void ModuleExportsImportsView(ViewContext& ctx, const ModuleInfo& module, const TreeNode& node,
                              bool list_imports, NodeView& out) {
    if (node.key == "exp") FillExportList(out.list, module.Exports());
    if (node.key == "imp") FillImportModuleList(ctx, module.Imports(), list_imports, out.list);
}

void AddVersionRows(DetailList& list, const FixedVersionBlock& version) {
    list.AddRow({"File Version", version.FileVersion()});
    list.AddRow({"Product Version", version.ProductVersion()});
    list.AddRow({"Struct Version", version.StructVersion()});
    list.AddRow({"File OS", version.FileOS()});
    list.AddRow({"File Type", version.FileType()});
    list.AddRow({"File Subtype", version.FileSubtype()});
    list.AddRow({"File Flags", version.FileFlags()});
    list.AddRow({"File Is Driver", version.IsDriver() ? "True" : "False"});
}

void FillExportList(DetailList& list, const std::vector<ExportEntry>& exports) {
    list.ColumnAdd(0, "Name", 400);
    list.ColumnAdd(1, "Ordinal", 150);
    list.ColumnAdd(2, "EntryPoint", 150);
    for (const ExportEntry& e : exports)
        list.AddRow({e.name, std::to_string(e.ordinal) + " (" + Hex0x(e.ordinal) + ")"});
    list.Sort(0);
}

void FillImportModuleList(ViewContext& ctx, const std::vector<std::string>& modules, bool look_up,
                          DetailList& list) {
    list.SetTag("imp_modules");
    list.ColumnAdd(0, "Name", 200);
    list.ColumnAdd(1, "Path", 600);
    if (!look_up) return;
    for (const std::string& name : modules) {
        const bool found = ctx.modules && ctx.modules->File_isValid(name);
        const std::string path = found ? ctx.modules->File_GetFullname(name) : kModuleNotFound;
        list.AddRow({name, path});
    }
    list.Sort(0);
}

void FillImportModule(DetailList& list) {
    list.ColumnAdd(0, "Name", 600);
}

}  // namespace ostrel
