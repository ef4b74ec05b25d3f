// The LE/LX nodes behind the module groups: the entry table, the object page
// table and the fixups, counted per object with each object's records in a
// child node.
#include "core/FileImage.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/LeInfo.h"
#include "formats/LeTables.h"

namespace ostrel {

namespace {

// This gives the one byte range of a record for highlighting. It is empty when the length is zero
// or negative or when the range leaves the file.
std::vector<ByteRange> Ranges(ByteView file, int64_t offset, int64_t length) {
    if (!file.Contains(offset, length) || length <= 0) return {};
    return {ByteRange{offset, length}};
}

// Objects may claim the same pages: the records counted over all objects are
// capped, and objects past the cap are not read.
constexpr size_t kMaxCountedFixups = size_t{1} << 21;

bool IsLx(const ViewContext& ctx) {
    return ctx.file.GetFileType() == fmt::kLX;
}

// The fixups are read from the file again on each call, with a 1-based object number whose page
// index and count come from the object table.
LeObjectFixups FixupsOf(ViewContext& ctx, int object, Diagnostics* diagnostics) {
    const clsLE_Info& le = *ctx.le;
    return ReadLeFixups(ctx.file.View(), le.HeaderOffset(), object, le.ObjectPageIndex(object),
                        le.ObjectPageCount(object), diagnostics);
}

}  // namespace

// This builds the tree nodes. The entry node appears only when the entry table has entries, and
// the page node whenever there are objects. The fixup node gets one child per object that has
// records.
void AddLeTableNodes(ViewContext& ctx) {
    const clsLE_Info& le = *ctx.le;
    AnalysisTree& tree = ctx.tree;
    const ByteView file = ctx.file.View();
    // Diagnostics are passed only here; the views reread the same tables with nullptr, so each
    // damage note is recorded once.
    const LeEntryTable entries = ReadLeEntryTable(file, le.HeaderOffset(), &ctx.diagnostics);
    if (!entries.entries.empty()) {
        size_t used = 0;
        // An unused run counts as one entry here, though it stands for count ordinals.
        for (const LeEntry& e : entries.entries)
            used += e.type == le::kEntryUnused ? 0 : 1;
        tree.AddNode(0, 0, "leentries", "Entry Table (" + std::to_string(used) + ")", 6);
    }
    if (le.ObjectCount() == 0) return;
    tree.AddNode(0, 0, "lepages", "Object Pages", 3, 7);
    std::vector<std::pair<int, size_t>> fixups;
    size_t counted = 0;
    // The cap is checked before each object, so one large object can push the total past it. Every
    // object after that is then skipped; if the first object has 3,000,000 records, no other
    // object is read.
    for (int i = 1; i <= le.ObjectCount() && counted < kMaxCountedFixups; ++i) {
        const size_t n = FixupsOf(ctx, i, &ctx.diagnostics).records.size();
        counted += n;
        if (n > 0) fixups.emplace_back(i, n);
    }
    if (fixups.empty()) return;
    tree.AddNode(0, 0, "lefixups", "Fixups", 3, 7);
    for (const auto& [object, count] : fixups)
        tree.AddNumberedNode(
            "lefixups", "lefixups", object,
            "Object " + std::to_string(object) + " (" + std::to_string(count) + ")");
}

void LeEntryTableView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const ByteView file = ctx.file.View();
    DetailList& list = out.list;
    list.ColumnAdd(0, "Ordinal", 100);
    list.ColumnAdd(1, "Bundle", 80);
    list.ColumnAdd(2, "Type", 120);
    list.ColumnAdd(3, "Object", 80);
    list.ColumnAdd(4, "Flags", 200);
    list.ColumnAdd(5, "Offset", 120);
    list.ColumnAdd(6, "Call Gate / Module", 120);
    // Here, and in the views below, the list stays empty when the file holds no table.
    for (const LeEntry& e : ReadLeEntryTable(file, ctx.le->HeaderOffset(), nullptr).entries) {
        const auto range = Ranges(file, e.record_offset, e.record_length);
        if (e.type == le::kEntryUnused) {
            // An unused run shows its ordinal range: ordinal 5 with a count of 3 gives "5-7", and
            // a count of 1 gives just "5".
            const int last = e.ordinal + e.count - 1;
            list.AddRow(
                {std::to_string(e.ordinal) + (e.count > 1 ? "-" + std::to_string(last) : ""),
                 std::to_string(e.bundle), "unused", "", "", "", ""},
                range);
            continue;
        }
        const bool forwarder = e.type == le::kEntryForwarder;
        // A forwarder with flag bit 0 set imports by ordinal, so its value is shown in decimal.
        // Other values are shown in hex, with 8 digits for 32-bit entries and 4 otherwise.
        const std::string offset = forwarder && (e.flags & 1)
                                       ? std::to_string(e.offset)
                                       : "0x" + HexPadded(e.offset, e.type == le::kEntry32 ? 8 : 4);
        std::string extra;
        if (e.type == le::kEntryCallGate) extra = "0x" + HexPadded(e.selector, 4);
        // For a forwarder the selector field holds the module number, which is shown as its import
        // name.
        if (forwarder) extra = ctx.le->Import_Name(e.selector);
        list.AddRow({std::to_string(e.ordinal), std::to_string(e.bundle), LeEntryTypeText(e.type),
                     std::to_string(e.object), LeEntryFlagsText(e), offset, extra},
                    range);
    }
}

void LeObjectPagesView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsLE_Info& le = *ctx.le;
    const ByteView file = ctx.file.View();
    const bool lx = IsLx(ctx);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Object", 80);
    list.ColumnAdd(1, "Page", 80);
    // The stored value is an offset for LX and a page number for LE. A negative file offset marks
    // a page with no bytes in the file and is left blank.
    list.ColumnAdd(2, lx ? "Data Offset" : "Page Number", 120);
    list.ColumnAdd(3, "File Offset", 120);
    list.ColumnAdd(4, "Size", 100);
    list.ColumnAdd(5, "Flags", 120);
    // Objects may claim the same pages: the rows are capped in all.
    for (int i = 1; i <= le.ObjectCount() && list.Count() < kMaxTableEntries; ++i)
        for (const LePage& p : ReadLePages(file, le.HeaderOffset(), lx, le.ObjectPageIndex(i),
                                           le.ObjectPageCount(i), nullptr))
            list.AddRow({std::to_string(i), std::to_string(p.number),
                         lx ? Hex0x(p.stored) : std::to_string(p.stored),
                         p.file_offset < 0 ? "" : Hex0x(static_cast<uint64_t>(p.file_offset)),
                         std::to_string(p.size), LePageFlagsText(p.flags)},
                        Ranges(file, p.record_offset, p.record_length));
}

// Unlike the tree, this view gives a row to every object read, including objects with no records.
// "Complete" is "no" when any note cut the object's reading short.
void LeFixupObjectsView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsLE_Info& le = *ctx.le;
    DetailList& list = out.list;
    list.ColumnAdd(0, "Object", 80);
    list.ColumnAdd(1, "Pages", 80);
    list.ColumnAdd(2, "Records", 100);
    list.ColumnAdd(3, "Complete", 100);
    size_t counted = 0;
    for (int i = 1; i <= le.ObjectCount() && counted < kMaxCountedFixups; ++i) {
        const LeObjectFixups f = FixupsOf(ctx, i, nullptr);
        counted += f.records.size();
        list.AddRow({std::to_string(i), std::to_string(le.ObjectPageCount(i)),
                     std::to_string(f.records.size()), f.truncated ? "no" : "yes"});
    }
}

void LeFixupsView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const clsLE_Info& le = *ctx.le;
    const ByteView file = ctx.file.View();
    DetailList& list = out.list;
    list.ColumnAdd(0, "Page", 80);
    list.ColumnAdd(1, "Source", 200);
    list.ColumnAdd(2, "Flags", 250);
    list.ColumnAdd(3, "Source Offsets", 200);
    list.ColumnAdd(4, "Target", 250);
    list.ColumnAdd(5, "Additive", 100);
    // The node position is the 1-based object number; one out of range leaves only the columns.
    if (node.position < 1 || node.position > le.ObjectCount()) return;
    for (const LeFixup& f : FixupsOf(ctx, node.position, nullptr).records) {
        std::string sources;
        for (const int16_t s : f.sources) {
            if (!sources.empty()) sources += ", ";
            // Source offsets are signed, so a negative one is printed with a minus: -2 gives
            // "-0x0002", and -32768 gives "-0x8000" through the unsigned cast.
            sources += s < 0 ? "-0x" + HexPadded(static_cast<uint16_t>(-s), 4)
                             : "0x" + HexPadded(static_cast<uint16_t>(s), 4);
        }
        list.AddRow({std::to_string(f.page), LeFixupSourceText(f.source), LeFixupFlagsText(f.flags),
                     sources, LeFixupTargetText(f, file, le.HeaderOffset(), le.Imports(), ctx.ansi),
                     f.has_additive ? Hex0x(f.additive) : ""},
                    Ranges(file, f.record_offset, f.record_length));
    }
}

}  // namespace ostrel
