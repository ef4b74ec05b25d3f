// The NE part of the tree and the views of its nodes.
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/NeInfo.h"

namespace ostrel {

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
}

void NeHeaderView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsNE_Info& ne = *ctx.ne;
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"OS Version", ne.OSVersion()});
    list.AddRow({"Image Version", ne.ImageVersion()});
    list.AddRow({"Linker Version", ne.LinkerVersion()});
    list.AddRow({"File Characterstics", ne.FileCharacteristics()});
    list.AddRow({"Checksum", ne.Checksum()});
    if (ne.VersionInfoFound()) AddVersionRows(list, ne.Version());
}

void NeSegmentView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const clsNE_Info& ne = *ctx.ne;
    const int i = node.position;
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"Section Name", ne.SectionName(i)});
    list.AddRow({"Section Offset", Hex0x(static_cast<uint64_t>(ne.SectionOffset(i)))});
    list.AddRow({"Section Size", SizeText(ne.SectionSize(i), ctx.numbers)});
    list.AddRow({"Section Flags", ne.SectionFlags(i)});
    list.Sort(0);

    // The hex view shows the segment's bytes; a segment reaching past the end of the
    // file is reported and shown as zeros.
    const int64_t offset = ne.SectionOffset(i);
    const int64_t size = ne.SectionSize(i);
    if (ne.SectionInFile(i, ctx.file.FileSize())) {
        out.hex_content = HexContent{true, offset, size, {}};
    } else {
        ctx.diagnostics.Add(Diagnostic::Message(DiagnosticKind::Damage,
                                                "Buffer overlow, over Filesize", kDefaultTitle,
                                                MsgIcon::None, offset));
        out.hex_content =
            HexContent{false, offset, size,
                       std::make_shared<const std::vector<uint8_t>>(static_cast<size_t>(size))};
    }
}

}  // namespace ostrel
