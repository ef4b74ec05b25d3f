// The NE and LE/LX loader tables (entry tables, relocations, fixups), the 16-bit
// menu and dialog templates and the .res Header node, on small hostile fixtures.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/AnsiText.h"
#include "core/Diagnostics.h"
#include "formats/LeInfo.h"
#include "formats/LeTables.h"
#include "formats/NeInfo.h"
#include "formats/NeTables.h"
#include "resources/ResourceView.h"
#include "resources/Templates16.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Put16;
using test::Put32;
using test::PutText;

constexpr size_t kH = 0x40;  // where the fixtures' NE or LE header lies

// An NE header at `h` (kH and 16-byte steps beyond) with one 16-byte segment at
// h + 0xC0 that carries relocations, an entry table of `entry_size` bytes at
// h + 0x140 and imported names at h + 0x180.
Bytes NeWithRelocations(uint16_t entry_size, size_t h = kH) {
    const size_t d = h - kH;
    Bytes b(0x200 + d, 0);
    Put16(b, h + ne::kEntryTable, 0x140);
    Put16(b, h + ne::kEntryTableSize, entry_size);
    Put16(b, h + 0x1C, 1);      // one segment
    Put16(b, h + 0x22, 0x40);   // segment table at h + 0x40
    Put16(b, h + 0x2A, 0x180);  // imported names at h + 0x180
    Put16(b, h + 0x32, 4);      // 16-byte sectors
    Put16(b, d + 0x80, static_cast<uint16_t>(0x10 + d / 16)), Put16(b, d + 0x82, 0x10),
        Put16(b, d + 0x84, ne::kSegmentRelocInfo);
    // The segment's bytes hold the chains: 2 -> 6 -> 2 loops, 8 -> 0x40 leaves it.
    Put16(b, d + 0x102, 6), Put16(b, d + 0x106, 2), Put16(b, d + 0x108, 0x40);
    // Five relocation records behind the data.
    Put16(b, d + 0x110, 5);
    const uint8_t records[5][8] = {
        {3, 1, 2, 0, 1, 0, 5, 0},        // far pointer to KERNEL.5, chain loops
        {5, 0, 8, 0, 2, 0, 0x34, 0x12},  // offset to 2:0x1234, chain leaves
        {2, 4, 10, 0, 0xFF, 0, 2, 0},    // additive selector of movable entry 2
        {3, 2, 12, 0, 1, 0, 1, 0},       // far pointer to KERNEL by name
        {5, 3, 14, 0, 1, 0, 0, 0},       // OS fixup 1
    };
    for (size_t i = 0; i < 5; ++i)
        for (size_t k = 0; k < 8; ++k)
            b[d + 0x112 + i * 8 + k] = records[i][k];
    // Entry table: one unused ordinal, then a movable bundle of three entries.
    b[d + 0x180] = 1, b[d + 0x181] = 0;
    b[d + 0x182] = 3, b[d + 0x183] = 0xFF;
    b[d + 0x184] = 3, b[d + 0x185] = 0xCD, b[d + 0x186] = 0x3F, b[d + 0x187] = 1,
          Put16(b, d + 0x188, 0x40);
    b[d + 0x18A] = 1, b[d + 0x18B] = 0xCD, b[d + 0x18C] = 0x3F, b[d + 0x18D] = 1,
          Put16(b, d + 0x18E, 0x80);
    b[d + 0x190] = 0, b[d + 0x191] = 0xCD, b[d + 0x192] = 0x3F, b[d + 0x193] = 1,
          Put16(b, d + 0x194, 0xC0);
    PutText(b, d + 0x1C1,
            "\x03"
            "Foo");
    return b;
}

TEST(NeTables, RelocationChainsStopAtLoopsAndAtTheSegmentEnd) {
    const Bytes b = NeWithRelocations(0x16);
    Diagnostics diagnostics;
    const auto all = ReadNeRelocations(ByteView(b), kH, &diagnostics);
    ASSERT_EQ(all.size(), 1u);
    const NeSegmentRelocations& seg = all[0];
    EXPECT_EQ(seg.segment, 1);
    EXPECT_EQ(seg.count_offset, 0x110);
    ASSERT_EQ(seg.records.size(), 5u);
    EXPECT_EQ(seg.records[0].chain, (std::vector<uint16_t>{2, 6}));
    EXPECT_TRUE(seg.records[0].chain_loops);
    EXPECT_EQ(seg.records[1].chain, (std::vector<uint16_t>{8}));
    EXPECT_TRUE(seg.records[1].chain_leaves);
    EXPECT_FALSE(seg.records[1].chain_loops);
    EXPECT_EQ(seg.records[2].chain, (std::vector<uint16_t>{10})) << "additive: no chain";
    ASSERT_FALSE(diagnostics.Entries().empty());
    EXPECT_NE(diagnostics.Entries()[0].text.find("loops"), std::string::npos);

    // Each kind of target, resolved through the modules, names and entry table.
    const NeEntryTable entries = ReadNeEntryTable(ByteView(b), kH, nullptr);
    const std::vector<std::string> modules{"KERNEL"};
    std::vector<std::string> targets;
    for (const NeRelocation& r : seg.records)
        targets.push_back(
            NeRelocationTargetText(r, ByteView(b), kH, modules, entries, AnsiCodec::Default()));
    EXPECT_EQ(targets, (std::vector<std::string>{"KERNEL.5", "2:0x1234", "entry 2 (1:0x0040)",
                                                 "KERNEL.Foo", "OS fixup 1 (FIARQQ, FJARQQ)"}));
    EXPECT_EQ(NeRelocationFlagsText(seg.records[2].flags), "internal ref / additive");

    // A count the file cannot hold yields the records that lie in it.
    Bytes cut = b;
    Put16(cut, 0x110, 0xFFFF);
    cut.resize(0x112 + 2 * 8 + 3);
    const auto part = ReadNeRelocations(ByteView(cut), kH, nullptr);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].declared, 0xFFFF);
    EXPECT_EQ(part[0].records.size(), 2u);
}

TEST(NeTables, EntryBundleCountPastTheTableKeepsWhatFits) {
    // 2 + 2 bytes of bundle headers and two 6-byte movable entries: the third
    // entry of the bundle lies past the declared size.
    Diagnostics diagnostics;
    const Bytes b = NeWithRelocations(0x10);
    const NeEntryTable table = ReadNeEntryTable(ByteView(b), kH, &diagnostics);
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_TRUE(table.entries[0].Unused());
    EXPECT_EQ(table.entries[1].ordinal, 2);
    EXPECT_EQ(table.entries[2].ordinal, 3);
    EXPECT_EQ(table.entries[2].offset, 0x80);
    EXPECT_EQ(table.entries[1].int3f[0], 0xCD);
    EXPECT_EQ(NeEntryFlagsText(table.entries[1].flags), "exported / shared data");
    EXPECT_EQ(table.EntryPoint(3), "1:0x0080");
    EXPECT_EQ(table.EntryPoint(4), "") << "past the table";
    EXPECT_EQ(table.EntryPoint(1), "") << "unused";
    ASSERT_EQ(diagnostics.Entries().size(), 1u);
    EXPECT_NE(diagnostics.Entries()[0].text.find("declares 3 entries, the table holds 2"),
              std::string::npos);
    // With room for all three, all are read.
    EXPECT_EQ(ReadNeEntryTable(ByteView(NeWithRelocations(0x16)), kH, nullptr).entries.size(), 4u);
}

TEST(NeTables, NodesAfterTheModuleGroupsAndTheirViews) {
    // The fixture behind an MZ header, with a resident-name table.
    constexpr size_t h = 0x80;
    Bytes b = NeWithRelocations(0x16, h);
    const Bytes mz = test::Mz(h, "NE", h);
    std::copy(mz.begin(), mz.end(), b.begin());
    Put16(b, h + 0x26, 0x190);
    PutText(b, h + 0x190,
            "\x04"
            "DEMO");
    PutText(b, h + 0x197,
            "\x03"
            "Run");
    Put16(b, h + 0x19B, 2);

    test::RecordingHost host;
    MemorySettings settings;
    Context ctx{host, settings};
    ASSERT_TRUE(LoadBytes(ctx, "demo.exe", b));
    std::vector<std::string> roots;
    for (int h : ctx.tree.Roots())
        roots.push_back(ctx.tree.Node(h).key);
    ASSERT_GE(roots.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(roots.end() - 6, roots.end()),
              (std::vector<std::string>{"exp_imp", "neresnames", "neentries", "nerelocs", "layout",
                                        "diagnostics"}));
    auto rows = [&](const char* key) {
        std::vector<std::string> out;
        const auto view = ViewOfNode(ctx, ctx.tree.GetKeyNode(key));
        if (view.list)
            for (size_t i = 0; i < view.list->Count(); ++i)
                out.push_back(view.list->RowText(i));
        return out;
    };
    EXPECT_EQ(rows("neresnames"),
              (std::vector<std::string>{"0\tDEMO\t(module name)", "2\tRun\t1:0x0040"}));
    EXPECT_EQ(rows("neentries"),
              (std::vector<std::string>{
                  "1\t1 (1 entries)\tunused\t\t\t\t",
                  "2\t2 (3 entries)\tmovable\texported / shared data\t1\t0x0040\tCD 3F",
                  "3\t2 (3 entries)\tmovable\texported\t1\t0x0080\tCD 3F",
                  "4\t2 (3 entries)\tmovable\t\t1\t0x00C0\tCD 3F"}));
    const auto relocations = rows("nerelocs1");
    ASSERT_EQ(relocations.size(), 5u);
    EXPECT_EQ(relocations[0],
              "FAR_ADDR\timported ordinal\t0x0002\t0x0002, 0x0006 (loops)\tmodule 1.5");
    EXPECT_EQ(relocations[1],
              "OFFSET\tinternal ref\t0x0008\t0x0008 (leaves the segment)\t2:0x1234");
}

// An LE header at kH: one module page, an entry table at kH + 0x80, the fixup
// page table at kH + 0x100 and the records at kH + 0x110.
Bytes LeHeader() {
    Bytes b(kH + 0x200, 0);
    Put32(b, kH + le::kModulePages, 1);
    Put32(b, kH + le::kObjectTable, 0x40);
    Put32(b, kH + le::kEntryTable, 0x80);
    Put32(b, kH + le::kFixupSectionSize, 0x100);
    Put32(b, kH + le::kFixupPageTable, 0x100);
    Put32(b, kH + le::kFixupRecordTable, 0x110);
    Put32(b, kH + 0x78, 0x180);  // import procedure names
    PutText(b, kH + 0x181,
            "\x07"
            "DosOpen");
    return b;
}

TEST(LeTables, FixupRecordsAndTheirTargets) {
    Bytes b = LeHeader();
    const uint8_t records[] = {
        0x07, 0x00, 0x10, 0x00, 0x02, 0x34, 0x12,              // internal 2:0x1234
        0x27, 0x81, 0x02, 0x01, 0x07, 0x20, 0x00, 0x30, 0x00,  // list, KERNEL.7 (8-bit ordinal)
        0x07, 0x02, 0x40, 0x00, 0x01, 0x01, 0x00,              // by name: DosOpen
        0x07, 0x47, 0x50, 0x00, 0x05, 0x00, 0x10, 0x00,        // entry 5, additive 0x10
    };
    for (size_t i = 0; i < sizeof records; ++i)
        b[kH + 0x110 + i] = records[i];
    Put32(b, kH + 0x104, sizeof records);
    const LeObjectFixups f = ReadLeFixups(ByteView(b), kH, 1, 1, 1, nullptr);
    EXPECT_FALSE(f.truncated);
    ASSERT_EQ(f.records.size(), 4u);
    EXPECT_EQ(f.records[1].sources, (std::vector<int16_t>{0x20, 0x30}));
    EXPECT_EQ(f.records[3].additive, 0x10u);
    std::vector<std::string> targets;
    for (const LeFixup& r : f.records)
        targets.push_back(LeFixupTargetText(r, ByteView(b), kH, {"KERNEL"}, AnsiCodec::Default()));
    EXPECT_EQ(targets,
              (std::vector<std::string>{"2:0x00001234", "KERNEL.7", "KERNEL.DosOpen", "entry 5"}));
    EXPECT_EQ(LeFixupSourceText(0x27), "32-bit offset / list");
}

TEST(LeTables, FixupRecordPastTheTableEndIsNotRead) {
    Bytes b = LeHeader();
    // Page 1's records are 12 bytes: a 7-byte record, then one of 9 bytes.
    const uint8_t records[] = {0x07, 0x00, 0x10, 0x00, 0x02, 0x34, 0x12, 0x07,
                               0x10, 0x20, 0x00, 0x02, 0x78, 0x56, 0x34, 0x12};
    for (size_t i = 0; i < sizeof records; ++i)
        b[kH + 0x110 + i] = records[i];
    Put32(b, kH + 0x104, 12);
    Diagnostics diagnostics;
    const LeObjectFixups f = ReadLeFixups(ByteView(b), kH, 1, 1, 1, &diagnostics);
    EXPECT_TRUE(f.truncated);
    EXPECT_EQ(f.records.size(), 1u);
    EXPECT_EQ(diagnostics.Entries().size(), 1u);

    // The fixup section's size bounds the records as well as the page table does.
    Put32(b, kH + 0x104, sizeof records);
    Put32(b, kH + le::kFixupSectionSize, 0x10 + 10);
    const LeObjectFixups cut = ReadLeFixups(ByteView(b), kH, 1, 1, 1, nullptr);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.records.size(), 1u);
    // A page outside the module's pages has no records.
    EXPECT_TRUE(ReadLeFixups(ByteView(b), kH, 1, 2, 1, nullptr).records.empty());
}

TEST(LeTables, EntryBundleCountPastTheLoaderSection) {
    Bytes b = LeHeader();
    // A 32-bit bundle of two entries; the loader section ends after the first.
    const uint8_t table[] = {2, 3, 1, 0, 1, 0x10, 0, 0, 0, 3, 0x20, 0, 0, 0};
    for (size_t i = 0; i < sizeof table; ++i)
        b[kH + 0x80 + i] = table[i];
    Put32(b, kH + le::kLoaderSectionSize, 0x40 + 4 + 5);
    Diagnostics diagnostics;
    const LeEntryTable t = ReadLeEntryTable(ByteView(b), kH, &diagnostics);
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].offset, 0x10u);
    EXPECT_EQ(t.entries[0].object, 1);
    EXPECT_EQ(LeEntryTypeText(t.entries[0].type), "32-bit");
    EXPECT_EQ(diagnostics.Entries().size(), 1u);
    Put32(b, kH + le::kLoaderSectionSize, 0x100);
    EXPECT_EQ(ReadLeEntryTable(ByteView(b), kH, nullptr).entries.size(), 2u);
}

TEST(LeTables, PageTableOfLeAndLx) {
    Bytes b = LeHeader();
    Put32(b, kH + le::kModulePages, 2);
    Put32(b, kH + le::kPageSize, 0x1000);
    Put32(b, kH + le::kPageShift, 0x234);  // LE: the last page's size
    Put32(b, kH + le::kObjectPageTable, 0x60);
    Put32(b, kH + le::kDataPages, 0x800);
    const uint8_t le_pages[] = {0, 0, 1, 0, 0, 0, 2, 3};
    for (size_t i = 0; i < sizeof le_pages; ++i)
        b[kH + 0x60 + i] = le_pages[i];
    const auto pages = ReadLePages(ByteView(b), kH, false, 1, 5, nullptr);
    ASSERT_EQ(pages.size(), 2u) << "the module has two pages";
    EXPECT_EQ(pages[0].file_offset, 0x800);
    EXPECT_EQ(pages[0].size, 0x1000u);
    EXPECT_EQ(pages[1].stored, 2u);
    EXPECT_EQ(pages[1].size, 0x234u);
    EXPECT_EQ(pages[1].file_offset, -1) << "zero-filled";

    Put32(b, kH + le::kPageShift, 4);  // LX: the offset shift
    Put32(b, kH + 0x60, 0x10), Put16(b, kH + 0x64, 0x200), Put16(b, kH + 0x66, 5);
    const auto lx = ReadLePages(ByteView(b), kH, true, 1, 1, nullptr);
    ASSERT_EQ(lx.size(), 1u);
    EXPECT_EQ(lx[0].file_offset, 0x800 + 0x100);
    EXPECT_EQ(lx[0].size, 0x200u);
    EXPECT_EQ(LePageFlagsText(lx[0].flags), "compressed");
}

// ---- 16-bit templates ----

Bytes MenuBytes(const std::vector<std::tuple<uint16_t, uint16_t, std::string>>& items) {
    Bytes b(4, 0);
    for (const auto& [flags, id, text] : items) {
        Put16(b, b.size(), flags);
        if (!(flags & menu16::kPopup)) Put16(b, b.size(), id);
        PutText(b, b.size(), text);
        b.push_back(0);
    }
    return b;
}

TEST(Templates16, MenuNestingAndDamage) {
    using namespace menu16;
    // A popup marked as the last of the bar closes the menu when its items end.
    const MenuTemplate16 menu = DecodeMenu16(MenuBytes({{kPopup, 0, "&File"},
                                                        {0, 100, "&Open"},
                                                        {kPopup | kEnd, 0, "&Recent"},
                                                        {kGrayed | kEnd, 101, "None"},
                                                        {kPopup | kEnd, 0, "&Help"},
                                                        {kEnd, 102, "&About"}}));
    EXPECT_TRUE(menu.complete) << menu.problem;
    ASSERT_EQ(menu.items.size(), 6u);
    std::vector<int> depths;
    for (const MenuItem16& item : menu.items)
        depths.push_back(item.depth);
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 1, 2, 0, 1}));
    EXPECT_EQ(menu.items[3].id, 101);
    EXPECT_EQ(MenuFlagsText16(menu.items[3].flags), "GRAYED / END");

    struct Case {
        Bytes bytes;
        size_t items;
        const char* problem;
    };
    Bytes unterminated = MenuBytes({{0, 1, "Open"}});
    unterminated.pop_back();
    const Case cases[] = {
        {MenuBytes({{kPopup, 0, "File"}, {0, 1, "Open"}, {0, 2, "Save"}}), 3,
         "no end flag closes the menu"},
        {MenuBytes({{kPopup | kEnd, 0, "File"}, {kEnd, 1, "Open"}, {0, 2, "After"}}), 2, ""},
        {unterminated, 0, "the item at offset 4 passes the end of the data"},
        {Bytes{0, 0}, 0, "the header passes the end of the data"},
    };
    for (const Case& c : cases) {
        const MenuTemplate16 m = DecodeMenu16(c.bytes);
        EXPECT_EQ(m.items.size(), c.items) << c.problem;
        EXPECT_EQ(m.problem, c.problem);
        EXPECT_EQ(m.complete, std::string(c.problem).empty());
    }
    // Popups nested past any real menu stop the walk.
    std::vector<std::tuple<uint16_t, uint16_t, std::string>> deep(100, {kPopup, 0, "x"});
    EXPECT_FALSE(DecodeMenu16(MenuBytes(deep)).complete);
}

TEST(Templates16, DialogHeaderControlsAndACountPastTheData) {
    Bytes b;
    Put32(b, 0, 0x80C80040);  // DS_SETFONT among the styles
    b.push_back(3);           // three controls declared, two stored
    Put16(b, 5, 10), Put16(b, 7, 20), Put16(b, 9, 200), Put16(b, 11, 100);
    b.push_back(0xFF), Put16(b, b.size(), 7);  // menu #7
    b.push_back(0);                            // default class
    PutText(b, b.size(), "About"), b.push_back(0);
    Put16(b, b.size(), 8), PutText(b, b.size(), "Helv"), b.push_back(0);
    const size_t first = b.size();
    auto control = [&](uint16_t id, uint32_t style) {
        Put16(b, b.size(), 1), Put16(b, b.size(), 2), Put16(b, b.size(), 30);
        Put16(b, b.size(), 14), Put16(b, b.size(), id), Put32(b, b.size(), style);
    };
    control(1, 0x50010001);
    b.push_back(0x80), PutText(b, b.size(), "OK"), b.push_back(0), b.push_back(0);
    control(2, 0x50000003);
    PutText(b, b.size(), "MyClass"), b.push_back(0);
    b.push_back(0xFF), Put16(b, b.size(), 5);
    b.push_back(2), b.push_back(0xAA), b.push_back(0xBB);

    const DialogTemplate16 d = DecodeDialog16(b);
    EXPECT_EQ(d.style, 0x80C80040u);
    EXPECT_EQ(d.declared, 3);
    EXPECT_EQ(d.cx, 200);
    EXPECT_EQ(d.menu, "#7");
    EXPECT_EQ(d.caption, "About");
    EXPECT_TRUE(d.has_font);
    EXPECT_EQ(d.point_size, 8);
    EXPECT_EQ(d.font, "Helv");
    EXPECT_EQ(d.header_length, first);
    ASSERT_EQ(d.controls.size(), 2u);
    EXPECT_EQ(d.controls[0].class_name, "BUTTON");
    EXPECT_EQ(d.controls[0].text, "OK");
    EXPECT_EQ(d.controls[1].class_name, "MyClass");
    EXPECT_EQ(d.controls[1].text_id, 5);
    EXPECT_EQ(d.controls[1].extra, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(d.controls[1].offset + d.controls[1].length, b.size());
    EXPECT_FALSE(d.complete);
    EXPECT_EQ(d.problem, "control 3 of 3 passes the end of the data");

    // Creation data longer than what is left is not read.
    Bytes cut = b;
    cut.pop_back();
    EXPECT_EQ(DecodeDialog16(cut).controls.size(), 1u);
    EXPECT_EQ(PredefinedClassName(0x85), "COMBOBOX");
}

// ---- .res files ----

TEST(ResHeader, FirstRecordAndCountAndMenuText) {
    Bytes b(32, 0);
    Put32(b, 4, 32), Put32(b, 8, 0xFFFF), Put32(b, 12, 0xFFFF);
    // A menu record: header of 32 bytes, then a one-item 32-bit menu.
    Bytes menu(4, 0);
    Put16(menu, 4, 0x80), Put16(menu, 6, 9);
    for (char16_t c : std::u16string(u"Quit"))
        Put16(menu, menu.size(), c);
    Put16(menu, menu.size(), 0);
    const size_t h = b.size();
    Put32(b, h, static_cast<uint32_t>(menu.size())), Put32(b, h + 4, 32);
    Put16(b, h + 8, 0xFFFF), Put16(b, h + 10, 4), Put16(b, h + 12, 0xFFFF), Put16(b, h + 14, 1);
    b.resize(h + 32);
    b.insert(b.end(), menu.begin(), menu.end());

    test::RecordingHost host;
    MemorySettings settings;
    Context ctx{host, settings};
    ASSERT_TRUE(LoadBytes(ctx, "menu.res", b));
    const auto view = ViewOfNode(ctx, ctx.tree.GetKeyNode("rfile"));
    ASSERT_TRUE(view.list);
    std::vector<std::string> rows;
    for (size_t i = 0; i < view.list->Count(); ++i)
        rows.push_back(view.list->RowText(i));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "DataSize\t0", "HeaderSize\t32", "Type\tnumber 0", "Name\tnumber 0",
                        "First Record\tempty record (32-bit resource file)", "Records\t1"}));
    // Menus are described as in PE files. (A file is only taken as a .res file
    // when it opens with the empty record, so the check always finds it.)
    NodeClickKey(ctx, "nMenur1");
    EXPECT_EQ(ctx.resource_view->text, "Header Version: 0\r\n\r\n\r\nQuit, ID: 9 (Flags: ENDMENU)");
}

}  // namespace
}  // namespace ostrel
