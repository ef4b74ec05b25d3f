// The .NET subtree and the views of its nodes.
#include <string>

#include "core/SizeText.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/DotNet.h"
#include "pe/PeInfo.h"
#include "pe/PeViews.h"

namespace ostrel {

void AddDotNetTree(ViewContext& ctx, const clsPE_Info& pe) {
    const DotNetMetadata& dotnet = pe.DotNet();
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "dotnet", ".NET Directory", 3, 7);
    tree.AddNodeEx("dotnet", "metadataheader", "MetaData Header", 3, 7);
    if (pe.MetaDataHeader_StreamsCount() > 0) {
        tree.AddNodeEx("metadataheader", "metadatastreams", "MetaData Streams", 3, 7);
        for (int i = 1; i <= static_cast<int>(dotnet.streams.size()); ++i) {
            const int stream =
                tree.AddNumberedNode("metadatastreams", "str", i, pe.DotNet_Stream_Name(i), 3, 7);
            const std::string key = tree.GetNodeKey(stream);
            // Only the table stream that was read gets its tables; a second one
            // of the same name is shown as a plain stream.
            if (i != dotnet.tables_stream) continue;
            tree.AddNodeEx(key, "mdtables", "Tables", 3, 7);
            for (int t = 0; t < kMetadataTables; ++t)
                if (pe.DotNet_Table_Valid(t))
                    tree.AddNumberedNode("mdtables", "tab", t, pe.DotNet_Table_Name(t));
            tree.ExpandEx(key);
        }
        tree.ExpandEx("metadatastreams");
    }
    tree.ExpandEx("metadataheader");
    tree.ExpandEx("dotnet");
}

void FillDotNetView(ViewContext&, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"needed .NET Version", pe.DotNet_Version()});
    list.AddRow({"Flags", pe.DotNet_Flags()});
}

void FillMetaDataHeaderView(ViewContext&, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"Signature", pe.MetaDataHeader_Signature()});
    list.AddRow({"Version", pe.MetaDataHeader_Version()});
    list.AddRow({"Version String", pe.MetaDataHeader_Version_Ex()});
    list.AddRow({"Streams", std::to_string(pe.MetaDataHeader_StreamsCount())});
}

void FillDotNetStreamView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"Offset", Hex0x(pe.DotNet_Stream_Offset(position))});
    list.AddRow({"Size", SizeText(pe.DotNet_Stream_Size(position), ctx.numbers)});
    list.Sort(0);
}

void FillDotNetTableView(ViewContext& ctx, const clsPE_Info& pe, int table, NodeView& out) {
    DetailList& list = out.list;
    list.Clear();
    while (list.ColumnCount() > 0)
        list.ColumnRemove(0);
    const MetadataTables& tables = pe.DotNet().tables;
    const StringHeap& heap = pe.DotNet().strings;
    // Names may share a long heap string; what one view shows stays in proportion
    // to the file.
    int64_t budget = (int64_t{1} << 24) + 2 * ctx.file.FileSize();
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
    ctx.progress.SetToMaximum();
}

}  // namespace ostrel
