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
    AddLeTableNodes(ctx);
    AddStubLayoutNode(ctx);
}

void LeHeaderView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsLE_Info& le = *ctx.le;
    DetailList& list = out.list;
    // The header fields behind the rows, where the header lies in the file.
    const int64_t header = le.HeaderOffset();
    const int64_t file_size = ctx.file.FileSize();
    auto at = [&](int64_t offset, int64_t length) { return ByteRange{header + offset, length}; };
    list.SetInfoValueColumns();
    list.AddRow({"OS Version", le.OSType()}, StoredRanges(file_size, {at(le::kOsType, 2)}));
    list.AddRow({"Word Order", le.WordOrd()}, StoredRanges(file_size, {at(le::kWordOrder, 1)}));
    list.AddRow({"Byte Order", le.ByteOrd()}, StoredRanges(file_size, {at(le::kByteOrder, 1)}));
    list.AddRow({"Flags", le.ModuleFlags()}, StoredRanges(file_size, {at(le::kModuleFlags, 4)}));
    list.AddRow({"Version", le.ModuleVersion()},
                StoredRanges(file_size, {at(le::kModuleVersion, 4)}));
    list.AddRow({"DDK Version", le.DDKVersion()},
                StoredRanges(file_size, {at(le::kDdkVersion, 2)}));
    list.AddRow({"Device ID", le.DeviceID()}, StoredRanges(file_size, {at(le::kDeviceId, 2)}));
    list.AddRow({"Resource Info", le.RessourceInfo()},
                StoredRanges(file_size, {at(le::kResourceTable, 8)}));
    list.AddRow({"Import Info", le.ImportInfo()},
                StoredRanges(file_size, {at(le::kImportModules, 12)}));
    if (le.VersionInfoFound()) AddVersionRows(list, le.Version(), file_size);
}

// An object: where it is loaded, how large it is, its flags and its pages.
void LeObjectView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const clsLE_Info& le = *ctx.le;
    const int i = node.position;
    DetailList& list = out.list;
    // The fields of the object's record in the object table.
    const int64_t record = le.ObjectRecordOffset(i);
    const int64_t file_size = ctx.file.FileSize();
    auto field = [&](int64_t offset) {
        return StoredRanges(file_size, {{record < 0 ? -1 : record + offset, 4}});
    };
    list.SetInfoValueColumns();
    list.AddRow({"Relocation Base Address", Hex0x(le.ObjectOffset(i))}, field(le::kObjectBase));
    list.AddRow({"Virtual Size", SizeText(le.ObjectSize(i), ctx.numbers)},
                field(le::kObjectVirtualSize));
    list.AddRow({"Flags", le.ObjectFlags(i)}, field(le::kObjectFlags));
    list.AddRow({"Page Table Index", std::to_string(le.ObjectPageIndex(i))},
                field(le::kObjectPageIndex));
    list.AddRow({"Page Table Entries", std::to_string(le.ObjectPageCount(i))},
                field(le::kObjectPageCount));
}

}  // namespace ostrel
