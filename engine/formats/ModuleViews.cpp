// What the NE and LE/LX trees and views share: the export and import group, the
// resource group, the export and import views and the rows of the version block.
#include <algorithm>

#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/ModuleTables.h"

namespace ostrel {

std::vector<ByteRange> StoredRanges(int64_t file_size, std::initializer_list<ByteRange> fields) {
    std::vector<ByteRange> ranges;
    for (const ByteRange& field : fields)
        if (field.offset >= 0 && field.length > 0 && field.offset <= file_size &&
            field.length <= file_size - field.offset)
            ranges.push_back(field);
    return ranges;
}

void AddStubLayoutNode(ViewContext& ctx) {
    ctx.tree.AddNode(0, 0, "layout", "File Layout", 6, 6);
}

void StubLayoutView(ViewContext& ctx, const ModuleInfo& module, const std::string& header_name,
                    int64_t header_size, std::vector<LayoutPart> tables, NodeView& out) {
    DetailList& list = out.list;
    list.ColumnAdd(0, "Region", 250);
    list.ColumnAdd(1, "Offset", 100);
    list.ColumnAdd(2, "Size", 100);
    const int64_t size = ctx.file.FileSize();
    auto add = [&](const std::string& name, int64_t offset, int64_t end) {
        end = std::min(end, size);
        if (offset < 0 || end <= offset) return;
        list.AddRow({name, "0x" + Hex32(offset), std::to_string(end - offset)},
                    {{offset, end - offset}});
    };
    const int64_t header = module.HeaderOffset();
    add("DOS Header", 0, std::min<int64_t>(dos::kHeaderSize, header));
    add("DOS Stub", dos::kHeaderSize, header);
    add(header_name + " Header", header, header + header_size);
    std::stable_sort(tables.begin(), tables.end(), [](const LayoutPart& a, const LayoutPart& b) {
        return a.range.offset < b.range.offset;
    });
    int64_t covered = header + header_size;
    for (const LayoutPart& table : tables) {
        if (table.range.offset < 0) continue;
        // Up to a table's start is a gap even where the table itself is empty.
        if (table.range.offset > covered) {
            add("Gap", covered, table.range.offset);
            covered = table.range.offset;
        }
        if (table.range.length <= 0) continue;
        add(table.name, table.range.offset, table.range.offset + table.range.length);
        covered = std::max(covered, table.range.offset + table.range.length);
    }
}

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
    const int64_t file_size = ctx.file.FileSize();
    if (node.key == "exp") FillExportList(out.list, module.Exports(), file_size);
    if (node.key == "imp")
        FillImportModuleList(ctx, module.Imports(), module.ImportPlaces(), list_imports, out.list);
}

void AddVersionRows(DetailList& list, const FixedVersionBlock& version, int64_t file_size) {
    using namespace fixedversion;
    auto field = [&](int64_t offset, int64_t length) {
        return StoredRanges(file_size, {{version.FieldOffset(offset), length}});
    };
    list.AddRow({"File Version", version.FileVersion()}, field(kFileVersion, 8));
    list.AddRow({"Product Version", version.ProductVersion()}, field(kProductVersion, 8));
    list.AddRow({"Struct Version", version.StructVersion()}, field(kStructVersion, 4));
    list.AddRow({"File OS", version.FileOS()}, field(kOS, 4));
    list.AddRow({"File Type", version.FileType()}, field(kType, 4));
    // The subtype's text depends on the type beside it.
    list.AddRow({"File Subtype", version.FileSubtype()}, field(kType, 8));
    list.AddRow({"File Flags", version.FileFlags()}, field(kFlags, 4));
    list.AddRow({"File Is Driver", version.IsDriver() ? "True" : "False"}, field(kType, 4));
}

void FillExportList(DetailList& list, const std::vector<ExportEntry>& exports, int64_t file_size) {
    list.ColumnAdd(0, "Name", 400);
    list.ColumnAdd(1, "Ordinal", 150);
    list.ColumnAdd(2, "EntryPoint", 150);
    for (const ExportEntry& e : exports)
        list.AddRow({e.name, std::to_string(e.ordinal) + " (" + Hex0x(e.ordinal) + ")"},
                    StoredRanges(file_size, {{e.entry_offset, e.entry_length}}));
    list.Sort(0);
}

void FillImportModuleList(ViewContext& ctx, const std::vector<std::string>& modules,
                          const std::vector<ImportPlace>& places, bool look_up, DetailList& list) {
    list.SetTag("imp_modules");
    list.ColumnAdd(0, "Name", 200);
    list.ColumnAdd(1, "Path", 600);
    if (!look_up) return;
    const int64_t file_size = ctx.file.FileSize();
    for (size_t i = 0; i < modules.size(); ++i) {
        const std::string& name = modules[i];
        const bool found = ctx.modules && ctx.modules->File_isValid(name);
        const std::string path = found ? ctx.modules->File_GetFullname(name) : kModuleNotFound;
        std::vector<ByteRange> ranges;
        if (i < places.size())
            ranges =
                StoredRanges(file_size, {{places[i].reference_offset, places[i].reference_length},
                                         {places[i].name_offset, places[i].name_length}});
        list.AddRow({name, path}, std::move(ranges));
    }
    list.Sort(0);
}

void FillImportModule(DetailList& list) {
    list.ColumnAdd(0, "Name", 600);
}

}  // namespace ostrel
