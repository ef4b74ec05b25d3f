// The NE part of the tree and the views of its nodes.
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/NeInfo.h"

namespace ostrel {

namespace {

// Header fields of the tables no reader keeps.
constexpr int64_t kNeEntryTable = 0x04, kNeEntryTableSize = 0x06, kNeNonResidentSize = 0x20;

}  // namespace

void BuildNeTree(ViewContext& ctx) {
    clsNE_Info& ne = *ctx.ne;
    if (!ne.ReadInfo(ctx)) return;
    AnalysisTree& tree = ctx.tree;

    if (ne.SectionCount() > 0) {
        // The caption gives the count the header declares; nodes are made for the
        // records that lie in the file.
        tree.AddNode(0, 0, "seg", "Segments (" + std::to_string(ne.SectionCount()) + ")", 3, 7);
        for (int i = 1; i <= ne.SegmentsRead(); ++i)
            tree.AddNumberedNode("seg", "seg", i, ne.SectionName(i));
        tree.ExpandEx("seg");
    }

    AddModuleGroups(ctx, ne, [&ne](int i) { return ne.ResourceName(i); });
    AddNeTableNodes(ctx);
    AddStubLayoutNode(ctx);
}

std::vector<LayoutPart> NeTableParts(ViewContext& ctx) {
    const clsNE_Info& ne = *ctx.ne;
    const ByteView file = ctx.file.View();
    const int64_t h = ne.HeaderOffset();
    auto word = [&](int64_t field) { return int64_t{file.ReadOrZero<uint16_t>(h + field)}; };
    // Each table runs to the next one the header places, or by its own count.
    const int64_t resources = h + word(ne::kResourceTable), names = h + word(ne::kResidentNames);
    const int64_t references = h + word(ne::kModuleRefTable);
    const int64_t imported = h + word(ne::kImportedNames), entries = h + word(kNeEntryTable);
    std::vector<LayoutPart> parts = {
        {"Segment Table",
         {h + word(ne::kSegmentTable), ne::kSegmentRecord * word(ne::kSegmentCount)}},
        {"Resource Table", {resources, names - resources}},
        {"Resident Names", {names, references - names}},
        {"Module References", {references, ne::kModuleRefRecord * word(ne::kModuleRefCount)}},
        {"Imported Names", {imported, entries - imported}},
        {"Entry Table", {entries, word(kNeEntryTableSize)}},
        {"Non-resident Names",
         {int64_t{file.ReadOrZero<uint32_t>(h + ne::kNonResidentNames)}, word(kNeNonResidentSize)}},
    };
    return parts;
}

void NeHeaderView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsNE_Info& ne = *ctx.ne;
    DetailList& list = out.list;
    // The header fields behind the rows, where the header lies in the file.
    const int64_t header = ne.HeaderOffset();
    const int64_t file_size = ctx.file.FileSize();
    auto at = [&](int64_t offset, int64_t length) { return ByteRange{header + offset, length}; };
    list.SetInfoValueColumns();
    list.AddRow({"OS Version", ne.OSVersion()},
                StoredRanges(file_size, {at(ne::kTargetOS, 1), at(ne::kSdkRevision, 2)}));
    list.AddRow({"Image Version", ne.ImageVersion()},
                StoredRanges(file_size, {at(ne::kLinkerVersion, 2)}));
    list.AddRow({"Linker Version", ne.LinkerVersion()},
                StoredRanges(file_size, {at(ne::kLinkerVersion, 2)}));
    list.AddRow({"File Characterstics", ne.FileCharacteristics()},
                StoredRanges(file_size, {at(ne::kModuleFlags, 2)}));
    list.AddRow({"Checksum", ne.Checksum()}, StoredRanges(file_size, {at(ne::kChecksum, 4)}));
    if (ne.VersionInfoFound()) AddVersionRows(list, ne.Version(), file_size);
}

void NeSegmentView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const clsNE_Info& ne = *ctx.ne;
    const int i = node.position;
    DetailList& list = out.list;
    // The fields of the segment's record; the offset is in units of the header's
    // alignment shift.
    const int64_t record = ne.SegmentRecordOffset(i);
    const int64_t file_size = ctx.file.FileSize();
    auto field = [&](int64_t offset, int64_t length) {
        return ByteRange{record < 0 ? -1 : record + offset, length};
    };
    const ByteRange shift{ne.HeaderOffset() + ne::kAlignShift, 2};
    list.SetInfoValueColumns();
    list.AddRow({"Section Name", ne.SectionName(i)},
                StoredRanges(file_size, {field(ne::kSegmentFlags, 2)}));
    list.AddRow({"Section Offset", Hex0x(static_cast<uint64_t>(ne.SectionOffset(i)))},
                StoredRanges(file_size, {field(ne::kSegmentSector, 2), shift}));
    list.AddRow({"Section Size", SizeText(ne.SectionSize(i), ctx.numbers)},
                StoredRanges(file_size, {field(ne::kSegmentLength, 2)}));
    list.AddRow({"Section Flags", ne.SectionFlags(i)},
                StoredRanges(file_size, {field(ne::kSegmentFlags, 2)}));
    list.Sort(0);

    // The hex view shows the segment's bytes; a segment reaching past the end of the
    // file is reported and shown as zeros.
    const int64_t offset = ne.SectionOffset(i);
    const int64_t size = ne.SectionSize(i);
    if (ne.SectionInFile(i, ctx.file.FileSize())) {
        out.hex_content = HexContent{true, offset, size, {}};
    } else {
        Diagnostic report =
            Diagnostic::Message(DiagnosticKind::Damage, "Buffer overlow, over Filesize",
                                kDefaultTitle, MsgIcon::None, offset);
        report.length = size;
        ctx.diagnostics.Add(std::move(report));
        out.hex_content =
            HexContent{false, offset, size,
                       std::make_shared<const std::vector<uint8_t>>(static_cast<size_t>(size))};
    }
}

}  // namespace ostrel
