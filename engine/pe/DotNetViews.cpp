// The .NET subtree and the views of its nodes.
#include <string>

#include "core/SizeText.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/DotNet.h"
#include "pe/MetadataViews.h"
#include "pe/PeInfo.h"
#include "pe/PeViews.h"

namespace ostrel {

namespace {

// `fields` that lie wholly inside a file of `file_size` bytes (a field at a negative
// offset was not read from the file).
std::vector<ByteRange> InFile(int64_t file_size, std::initializer_list<ByteRange> fields) {
    std::vector<ByteRange> ranges;
    for (const ByteRange& f : fields)
        if (f.offset >= 0 && f.length > 0 && f.offset <= file_size &&
            f.length <= file_size - f.offset)
            ranges.push_back(f);
    return ranges;
}

// The field at `offset` of a record at `base` (-1 when the record was not read).
ByteRange Field(int64_t base, int64_t offset, int64_t length) {
    return {base < 0 ? -1 : base + offset, length};
}

}  // namespace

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
    AddMetadataTree(ctx, pe);
}

void FillDotNetView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    // The fields of the CLI header.
    const int64_t cli = pe.DotNet().cli_offset;
    const int64_t file_size = ctx.file.FileSize();
    list.SetInfoValueColumns();
    list.AddRow({"needed .NET Version", pe.DotNet_Version()},
                InFile(file_size, {Field(cli, clr::kRuntimeMajor, 4)}));
    list.AddRow({"Flags", pe.DotNet_Flags()}, InFile(file_size, {Field(cli, clr::kFlags, 4)}));
}

void FillMetaDataHeaderView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    // The fields of the metadata root: the version string is the stored field as the
    // root declares its length.
    const DotNetMetadata& d = pe.DotNet();
    const int64_t root = d.root_offset;
    const int64_t file_size = ctx.file.FileSize();
    list.SetInfoValueColumns();
    list.AddRow({"Signature", pe.MetaDataHeader_Signature()},
                InFile(file_size, {Field(root, clr::kSignature, 4)}));
    list.AddRow({"Version", pe.MetaDataHeader_Version()},
                InFile(file_size, {Field(root, clr::kMajor, 4)}));
    list.AddRow({"Version String", pe.MetaDataHeader_Version_Ex()},
                InFile(file_size, {Field(root, clr::kRootSize, int64_t{d.version_length})}));
    list.AddRow(
        {"Streams", std::to_string(pe.MetaDataHeader_StreamsCount())},
        InFile(file_size, {Field(root < 0 ? -1 : d.root_tail_offset, clr::kStreamCount, 2)}));
}

void FillDotNetStreamView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    DetailList& list = out.list;
    // The fields of the stream header (none for a position outside the streams).
    const DotNetStream* stream = pe.DotNet_Stream(position);
    const int64_t header = stream ? stream->header_offset : -1;
    const int64_t file_size = ctx.file.FileSize();
    list.SetInfoValueColumns();
    list.AddRow({"Offset", Hex0x(pe.DotNet_Stream_Offset(position))},
                InFile(file_size, {Field(header, clr::kStreamOffset, 4)}));
    list.AddRow({"Size", SizeText(pe.DotNet_Stream_Size(position), ctx.numbers)},
                InFile(file_size, {Field(header, clr::kStreamSize, 4)}));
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
    // Each row with its record in the table and the heap strings it names.
    const int64_t file_size = ctx.file.FileSize();
    auto ranges = [&](size_t r, std::initializer_list<uint32_t> strings) {
        std::vector<ByteRange> out =
            InFile(file_size, {{tables.RowOffset(table, r), tables.RowSize(table)}});
        for (uint32_t index : strings)
            for (const ByteRange& range :
                 InFile(file_size, {{heap.FileOffsetOf(index), heap.StoredLength(index)}}))
                out.push_back(range);
        return out;
    };
    switch (table) {
        case mdtable::kModule: {
            list.ColumnAdd(0, "Index", 75);
            list.ColumnAdd(1, "Name", 600);
            size_t r = 0;
            for (const ModuleRow& row : tables.Modules()) {
                list.AddRow({std::to_string(r + 1), name(row.name)}, ranges(r, {row.name}));
                ++r;
            }
            break;
        }
        case mdtable::kTypeRef: {
            list.ColumnAdd(0, "Index", 75);
            list.ColumnAdd(1, "Name", 300);
            list.ColumnAdd(2, "Namespace", 300);
            list.ColumnAdd(3, "ResolutionScope", 300);
            size_t r = 0;
            for (const TypeRefRow& row : tables.TypeRefs()) {
                list.AddRow({std::to_string(r + 1), name(row.type_name), name(row.type_namespace),
                             "Module Index " + std::to_string(row.resolution_scope >> 2)},
                            ranges(r, {row.type_name, row.type_namespace}));
                ++r;
            }
            break;
        }
        case mdtable::kTypeDef: {
            list.ColumnAdd(0, "Index", 75);
            list.ColumnAdd(1, "Name", 300);
            list.ColumnAdd(2, "Namespace", 300);
            list.ColumnAdd(3, "Flags", 300);
            size_t r = 0;
            for (const TypeDefRow& row : tables.TypeDefs()) {
                list.AddRow({std::to_string(r + 1), name(row.type_name), name(row.type_namespace),
                             std::to_string(row.flags)},
                            ranges(r, {row.type_name, row.type_namespace}));
                ++r;
            }
            break;
        }
        default:
            break;
    }
    ctx.progress.SetToMaximum();
}

}  // namespace ostrel
