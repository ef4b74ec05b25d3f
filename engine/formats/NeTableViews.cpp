// The NE nodes behind the module groups: the name tables, the entry table, the
// relocations of each segment, and the menu and dialog templates of the
// resource table (their views are the resource describers').
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/NeInfo.h"
#include "formats/NeTables.h"

namespace ostrel {

namespace {

constexpr uint32_t kMenuType = 4, kDialogType = 5;
// A chain's places named in its row; the rest are counted.
constexpr size_t kChainShown = 8;

ByteRange Range(ByteView file, int64_t offset, int64_t length) {
    return file.Contains(offset, length) ? ByteRange{offset, length} : ByteRange{-1, 0};
}

std::vector<ByteRange> Ranges(ByteView file, int64_t offset, int64_t length) {
    const ByteRange r = Range(file, offset, length);
    return r.offset < 0 ? std::vector<ByteRange>{} : std::vector<ByteRange>{r};
}

void FillNames(ViewContext& ctx, bool resident, NodeView& out) {
    const ByteView file = ctx.file.View();
    const int64_t header = ctx.ne->HeaderOffset();
    const NeEntryTable entries = ReadNeEntryTable(file, header, nullptr);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Ordinal", 100);
    list.ColumnAdd(1, "Name", 300);
    list.ColumnAdd(2, "Entry Point", 150);
    bool first = true;
    for (const NeName& n : ReadNeNames(file, header, resident, ctx.ansi, &ctx.diagnostics)) {
        // The first entry names (or describes) the module and points nowhere.
        const std::string at = first ? (resident ? "(module name)" : "(module description)")
                                     : entries.EntryPoint(n.ordinal);
        first = false;
        list.AddRow({std::to_string(n.ordinal), n.name, at}, Ranges(file, n.offset, n.length));
    }
}

}  // namespace

void AddNeTableNodes(ViewContext& ctx) {
    const clsNE_Info& ne = *ctx.ne;
    AnalysisTree& tree = ctx.tree;
    const ByteView file = ctx.file.View();
    const int64_t header = ne.HeaderOffset();

    // Each table's node where the file has one.
    const auto resident = ReadNeNames(file, header, true, ctx.ansi, nullptr);
    if (!resident.empty())
        tree.AddNode(0, 0, "neresnames", "Resident Names (" + std::to_string(resident.size()) + ")",
                     6);
    const auto nonresident = ReadNeNames(file, header, false, ctx.ansi, nullptr);
    if (!nonresident.empty())
        tree.AddNode(0, 0, "nenonresnames",
                     "Non-resident Names (" + std::to_string(nonresident.size()) + ")", 6);
    const NeEntryTable entries = ReadNeEntryTable(file, header, &ctx.diagnostics);
    size_t used = 0;
    for (const NeEntry& e : entries.entries)
        used += e.Unused() ? 0 : 1;
    if (!entries.entries.empty())
        tree.AddNode(0, 0, "neentries", "Entry Table (" + std::to_string(used) + ")", 6);

    const auto relocations = ReadNeRelocations(file, header, &ctx.diagnostics);
    if (!relocations.empty()) {
        tree.AddNode(0, 0, "nerelocs", "Relocations (" + std::to_string(relocations.size()) + ")",
                     3, 7);
        for (const NeSegmentRelocations& s : relocations)
            tree.AddNumberedNode("nerelocs", "nerelocs", s.segment,
                                 "Segment " + std::to_string(s.segment) + " (" +
                                     std::to_string(s.records.size()) + ")");
    }

    // The menus and dialogs, one node each, under their resource positions.
    std::vector<int> templates;
    for (int i = 1; i <= ne.ResourceCount(); ++i)
        if (ne.ResourceTypeID(i) == kMenuType || ne.ResourceTypeID(i) == kDialogType)
            templates.push_back(i);
    if (!templates.empty()) {
        tree.AddNode(0, 0, "nemenudlg",
                     "Menus and Dialogs (" + std::to_string(templates.size()) + ")", 3, 7);
        for (const int i : templates)
            tree.AddNumberedNode(
                "nemenudlg", "nemenudlg", i,
                std::string(ne.ResourceTypeID(i) == kMenuType ? "Menu " : "Dialog ") +
                    ne.ResourceName(i));
    }
}

void NeResidentNamesView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    FillNames(ctx, true, out);
}

void NeNonResidentNamesView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    FillNames(ctx, false, out);
}

void NeEntryTableView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const ByteView file = ctx.file.View();
    const NeEntryTable table = ReadNeEntryTable(file, ctx.ne->HeaderOffset(), nullptr);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Ordinal", 100);
    list.ColumnAdd(1, "Bundle", 100);
    list.ColumnAdd(2, "Type", 100);
    list.ColumnAdd(3, "Flags", 200);
    list.ColumnAdd(4, "Segment", 80);
    list.ColumnAdd(5, "Offset", 100);
    list.ColumnAdd(6, "INT 3Fh", 80);
    for (const NeEntry& e : table.entries) {
        const NeEntryBundle& b = table.bundles[static_cast<size_t>(e.bundle) - 1];
        const std::string bundle =
            std::to_string(e.bundle) + " (" + std::to_string(b.count) + " entries)";
        if (e.Unused()) {
            const int last = e.ordinal + e.count - 1;
            list.AddRow(
                {std::to_string(e.ordinal) + (e.count > 1 ? "-" + std::to_string(last) : ""),
                 bundle, "unused", "", "", "", ""},
                Ranges(file, e.record_offset, e.record_length));
            continue;
        }
        const std::string int3f =
            e.Movable() ? HexPadded(e.int3f[0], 2) + " " + HexPadded(e.int3f[1], 2) : "";
        list.AddRow(
            {std::to_string(e.ordinal), bundle, NeEntryTypeText(e), NeEntryFlagsText(e.flags),
             std::to_string(e.segment), "0x" + HexPadded(e.offset, 4), int3f},
            Ranges(file, e.record_offset, e.record_length));
    }
}

void NeRelocationSegmentsView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const ByteView file = ctx.file.View();
    DetailList& list = out.list;
    list.ColumnAdd(0, "Segment", 100);
    list.ColumnAdd(1, "Offset", 120);
    list.ColumnAdd(2, "Declared", 100);
    list.ColumnAdd(3, "Read", 100);
    for (const NeSegmentRelocations& s : ReadNeRelocations(file, ctx.ne->HeaderOffset(), nullptr))
        list.AddRow({std::to_string(s.segment), Hex0x(static_cast<uint64_t>(s.count_offset)),
                     std::to_string(s.declared), std::to_string(s.records.size())},
                    Ranges(file, s.count_offset, 2));
}

void NeRelocationsView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const clsNE_Info& ne = *ctx.ne;
    const ByteView file = ctx.file.View();
    const int64_t header = ne.HeaderOffset();
    DetailList& list = out.list;
    list.ColumnAdd(0, "Source", 100);
    list.ColumnAdd(1, "Flags", 200);
    list.ColumnAdd(2, "Offset", 100);
    list.ColumnAdd(3, "Chain", 300);
    list.ColumnAdd(4, "Target", 300);
    const NeEntryTable entries = ReadNeEntryTable(file, header, nullptr);
    for (const NeSegmentRelocations& s : ReadNeRelocations(file, header, nullptr, node.position)) {
        for (const NeRelocation& r : s.records) {
            std::string chain;
            for (size_t i = 0; i < r.chain.size() && i < kChainShown; ++i)
                chain += (i ? ", 0x" : "0x") + HexPadded(r.chain[i], 4);
            if (r.chain.size() > kChainShown)
                chain += ", ... (" + std::to_string(r.chain.size()) + " places)";
            if (r.chain_loops) chain += " (loops)";
            if (r.chain_leaves) chain += " (leaves the segment)";
            if (r.chain_capped) chain += " (cut)";
            list.AddRow({NeRelocationSourceText(r.source), NeRelocationFlagsText(r.flags),
                         "0x" + HexPadded(r.offset, 4), chain,
                         NeRelocationTargetText(r, file, header, ne.Imports(), entries, ctx.ansi)},
                        Ranges(file, r.record_offset, ne::kRelocationRecord));
        }
    }
}

}  // namespace ostrel
