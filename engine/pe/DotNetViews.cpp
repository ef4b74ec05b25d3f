// The .NET subtree and the views of its nodes.
#include <string>

#include "app/Context.h"
#include "app/NodeClick.h"
#include "core/SizeText.h"
#include "core/Text.h"
#include "pe/DotNet.h"
#include "pe/PeInfo.h"

namespace ostrel {

void clsPE_Info::AddDotNetTree() const {
    AnalysisTree& tree = ctx_.tree;
    tree.AddNode(0, 0, "dotnet", ".NET Directory", 3, 7);
    tree.AddNodeEx("dotnet", "metadataheader", "MetaData Header", 3, 7);
    if (MetaDataHeader_StreamsCount() > 0) {
        tree.AddNodeEx("metadataheader", "metadatastreams", "MetaData Streams", 3, 7);
        for (int i = 1; i <= static_cast<int>(dotnet_.streams.size()); ++i) {
            const std::string key = "str" + std::to_string(i);
            tree.AddNodeEx("metadatastreams", key, DotNet_Stream_Name(i), 3, 7);
            // Only the table stream that was read gets its tables; a second one
            // of the same name is shown as a plain stream.
            if (i != dotnet_.tables_stream) continue;
            tree.AddNodeEx(key, "mdtables", "Tables", 3, 7);
            for (int t = 0; t < kMetadataTables; ++t)
                if (DotNet_Table_Valid(t))
                    tree.AddNodeEx("mdtables", "tab" + std::to_string(t), DotNet_Table_Name(t));
            tree.ExpandEx(key);
        }
        tree.ExpandEx("metadatastreams");
    }
    tree.ExpandEx("metadataheader");
    tree.ExpandEx("dotnet");
}

void clsPE_Info::FillDotNetView() const {
    DetailList& list = ctx_.list;
    list.SetInfoValueColumns();
    list.AddRow({"needed .NET Version", DotNet_Version()});
    list.AddRow({"Flags", DotNet_Flags()});
}

void clsPE_Info::FillMetaDataHeaderView() const {
    DetailList& list = ctx_.list;
    list.SetInfoValueColumns();
    list.AddRow({"Signature", MetaDataHeader_Signature()});
    list.AddRow({"Version", MetaDataHeader_Version()});
    list.AddRow({"Version String", MetaDataHeader_Version_Ex()});
    list.AddRow({"Streams", std::to_string(MetaDataHeader_StreamsCount())});
}

void clsPE_Info::FillDotNetStreamView(int position) const {
    DetailList& list = ctx_.list;
    list.SetInfoValueColumns();
    list.AddRow({"Offset", Hex0x(DotNet_Stream_Offset(position))});
    list.AddRow({"Size", SizeText(DotNet_Stream_Size(position), ctx_.numbers)});
    list.Sort(0);
}

void clsPE_Info::DotNet_Table_Info(int table, DetailList& list) const {
    list.Clear();
    while (list.ColumnCount() > 0)
        list.ColumnRemove(0);
    const MetadataTables& tables = dotnet_.tables;
    const StringHeap& heap = dotnet_.strings;
    // Names may share a long heap string; what one view shows stays in proportion
    // to the file.
    int64_t budget = (int64_t{1} << 24) + 2 * ctx_.file.FileSize();
    auto name = [&heap, &budget](uint32_t index) {
        if (budget <= 0) return std::string();
        std::string text = heap.At(index);
        budget -= static_cast<int64_t>(text.size()) + 1;
        return text;
    };
    switch (table) {
        case mdtable::kModule: {
            list.ColumnAdd(0, "Index", 75);
            list.ColumnAdd(1, "Name", 600);
            size_t r = 0;
            for (const ModuleRow& row : tables.Modules())
                list.AddRow({std::to_string(++r), name(row.name)});
            break;
        }
        case mdtable::kTypeRef: {
            list.ColumnAdd(0, "Index", 75);
            list.ColumnAdd(1, "Name", 300);
            list.ColumnAdd(2, "Namespace", 300);
            list.ColumnAdd(3, "ResolutionScope", 300);
            size_t r = 0;
            for (const TypeRefRow& row : tables.TypeRefs())
                list.AddRow({std::to_string(++r), name(row.type_name), name(row.type_namespace),
                             "Module Index " + std::to_string(row.resolution_scope >> 2)});
            break;
        }
        case mdtable::kTypeDef: {
            list.ColumnAdd(0, "Index", 75);
            list.ColumnAdd(1, "Name", 300);
            list.ColumnAdd(2, "Namespace", 300);
            list.ColumnAdd(3, "Flags", 300);
            size_t r = 0;
            for (const TypeDefRow& row : tables.TypeDefs())
                list.AddRow({std::to_string(++r), name(row.type_name), name(row.type_namespace),
                             std::to_string(row.flags)});
            break;
        }
        default:
            break;
    }
    ctx_.progress.SetToMaximum();
}

void RegisterDotNetViews(ViewRegistry& registry) {
    auto loaded = [](const Context& ctx) { return ctx.pe && ctx.file.GetFileType() == fmt::kPE; };
    registry.AddTopLevel("dotnet", [loaded](Context& ctx, const std::string&) {
        if (loaded(ctx)) ctx.pe->FillDotNetView();
    });
    registry.AddChildren(fmt::kPE, "dotnet", HexMode::Hidden,
                         [loaded](Context& ctx, const std::string& key) {
                             if (loaded(ctx) && key == "metadataheader")
                                 ctx.pe->FillMetaDataHeaderView();
                         });
    registry.AddChildren(fmt::kPE, "metadatastreams", HexMode::Hidden,
                         [loaded](Context& ctx, const std::string& key) {
                             if (loaded(ctx)) ctx.pe->FillDotNetStreamView(KeyPosition(key));
                         });
    registry.AddChildren(fmt::kPE, "mdtables", HexMode::Hidden,
                         [loaded](Context& ctx, const std::string& key) {
                             if (loaded(ctx)) ctx.pe->DotNet_Table_Info(KeyPosition(key), ctx.list);
                         });
}

}  // namespace ostrel
