// NE files built byte by byte: header texts, segments, names, resources, version.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "LoadedSession.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/Locate.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "formats/NeInfo.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Put16;
using test::Put32;
using test::PutText;

constexpr size_t kNe = 0x80;

// A small Windows DLL: two segments (the second beyond the end of the file),
// resident and non-resident names, two imported modules, a resource table with a
// group icon, a version resource and an empty type, and a version block.
Bytes NeDll(uint16_t module_flags = 0x8302) {
    Bytes b = test::Mz(kNe, "NE", 0x900);
    b[kNe + 2] = 5;
    b[kNe + 3] = 10;
    Put32(b, kNe + 0x08, 0xBEEF);
    Put16(b, kNe + 0x0C, module_flags);
    Put16(b, kNe + 0x1C, 2);      // segments
    Put16(b, kNe + 0x1E, 2);      // module references
    Put16(b, kNe + 0x22, 0x40);   // segment table
    Put16(b, kNe + 0x24, 0x50);   // resource table
    Put16(b, kNe + 0x26, 0xA0);   // resident names
    Put16(b, kNe + 0x28, 0xC0);   // module references
    Put16(b, kNe + 0x2A, 0xC8);   // imported names
    Put32(b, kNe + 0x2C, 0x180);  // non-resident names (file offset)
    Put16(b, kNe + 0x32, 9);      // segment alignment
    b[kNe + 0x36] = 2;
    b[kNe + 0x3E] = 10;
    b[kNe + 0x3F] = 3;
    // Segments: code at sector 4 (0x800), data at sector 0x100 (past the end).
    Put16(b, kNe + 0x40, 4), Put16(b, kNe + 0x42, 0x10), Put16(b, kNe + 0x44, 0x0150);
    Put16(b, kNe + 0x48, 0x100), Put16(b, kNe + 0x4A, 0x20), Put16(b, kNe + 0x4C, 0xF001);
    // Resources, alignment 4: group icon 0x8001 at 0x500 (32 bytes), version at
    // 0x400, a type 13 record with no resources, an icon named by offset 0x40.
    size_t r = kNe + 0x50;
    Put16(b, r, 4);
    r += 2;
    Put16(b, r, 0x800E), Put16(b, r + 2, 1), r += 8;
    Put16(b, r, 0x50), Put16(b, r + 2, 2), Put16(b, r + 6, 0x8001), r += 12;
    Put16(b, r, 0x8010), Put16(b, r + 2, 1), r += 8;
    Put16(b, r, 0x40), Put16(b, r + 2, 8), Put16(b, r + 6, 0x8001), r += 12;
    Put16(b, r, 0x800D), Put16(b, r + 2, 0), r += 8;
    Put16(b, r, 0x8003), Put16(b, r + 2, 1), r += 8;
    Put16(b, r, 0x60), Put16(b, r + 2, 1), Put16(b, r + 6, 0x0040), r += 12;
    Put16(b, r, 0);
    // Resident names: module name, then entries with ordinals.
    size_t n = kNe + 0xA0;
    PutText(b, n,
            "\x04"
            "DEMO"),
        n += 5 + 2;
    PutText(b, n,
            "\x05"
            "Gamma"),
        Put16(b, n + 6, 26), n += 8;
    PutText(b, n,
            "\x04"
            "beta"),
        Put16(b, n + 5, 2), n += 7;
    b[n] = 0;
    // Module references 1 and 8 into the imported names.
    Put16(b, kNe + 0xC0, 1), Put16(b, kNe + 0xC2, 8);
    PutText(b, kNe + 0xC9,
            "\x06"
            "KERNEL");
    PutText(b, kNe + 0xD0,
            "\x03"
            "GDI");
    // Non-resident names: the description (skipped), then one entry.
    PutText(b, 0x180,
            "\x0B"
            "Description"),
        Put16(b, 0x18C, 0);
    PutText(b, 0x18E,
            "\x05"
            "Alpha"),
        Put16(b, 0x194, 7);
    b[0x196] = 0;
    // Version resource: key at +4, fixed block at +20: 3.10.0.103, product 3.10.
    Put16(b, 0x400, 0x80), Put16(b, 0x402, 52);
    PutText(b, 0x404, std::string_view("VS_VERSION_INFO\0", 16));
    Put32(b, 0x414, 0xFEEF04BD), Put32(b, 0x418, 0x00010000);
    Put32(b, 0x41C, 0x0003000A), Put32(b, 0x420, 0x00000067);
    Put32(b, 0x424, 0x0003000A), Put32(b, 0x428, 0);
    Put32(b, 0x430, 0x1);                      // flags: debug
    Put32(b, 0x434, 0x1), Put32(b, 0x438, 2);  // OS Win 16, type DLL
    return b;
}

// An NE file with only these resources (type number, ID, data), each type in one
// record, the data 16-byte aligned from 0x200 on.
Bytes NeWithResources(const std::vector<std::tuple<uint16_t, uint16_t, Bytes>>& resources) {
    Bytes b = test::Mz(kNe, "NE", 0x200);
    Put16(b, kNe + 0x24, 0x40);  // resource table
    std::vector<uint16_t> types;
    for (const auto& [type, id, data] : resources)
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    size_t r = kNe + 0x40;
    Put16(b, r, 4);
    r += 2;
    size_t data_at = 0x200;
    for (const uint16_t type : types) {
        const size_t record = r;
        Put16(b, record, static_cast<uint16_t>(0x8000 | type));
        r += 8;
        uint16_t count = 0;
        for (const auto& [t, id, data] : resources) {
            if (t != type) continue;
            ++count;
            Put16(b, r, static_cast<uint16_t>(data_at >> 4));
            Put16(b, r + 2, static_cast<uint16_t>((data.size() + 15) >> 4));
            Put16(b, r + 6, static_cast<uint16_t>(0x8000 | id));
            r += 12;
            b.resize(std::max(b.size(), data_at));
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(data_at), data.begin(), data.end());
            data_at = (data_at + data.size() + 15) & ~size_t{15};
            b.resize(std::max(b.size(), data_at));
        }
        Put16(b, record + 2, count);
    }
    Put16(b, r, 0);
    // Resident names behind the resource table: the module name alone.
    Put16(b, kNe + 0x26, static_cast<uint16_t>(r + 2 - kNe));
    PutText(b, r + 2, "\x01T");
    return b;
}

struct Session : test::LoadedSession {
    const TreeNode* Node(std::string_view key) {
        const int h = ctx.tree.GetKeyNode(key);
        return h ? &ctx.tree.Node(h) : nullptr;
    }
    std::vector<std::string> ChildKeys(std::string_view key) {
        std::vector<std::string> keys;
        for (int c : ctx.tree.Children(ctx.tree.GetKeyNode(key)))
            keys.push_back(ctx.tree.Node(c).key);
        return keys;
    }
    std::vector<std::string> Rows(std::string_view key) {
        const auto view = ViewOfNode(ctx, ctx.tree.GetKeyNode(key));
        std::vector<std::string> rows;
        if (view.list)
            for (size_t i = 0; i < view.list->Count(); ++i)
                rows.push_back(view.list->RowText(i));
        return rows;
    }
    // The text the resource viewer shows for the resource node `key`.
    std::string ResourceText(const std::string& key) {
        EXPECT_NE(ctx.tree.GetKeyNode(key), 0) << "no node " << key;
        NodeClickKey(ctx, key);
        return ctx.resource_view->text;
    }
};

TEST(ModuleTables, HeaderFieldsAndPositionsAreReadInsideTheirBounds) {
    StoredHeader<8> header;
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(std::begin(bytes), std::end(bytes), header.Bytes().begin());
    EXPECT_EQ(header.Byte<7>(), 8);
    EXPECT_EQ(header.Word<6>(), 0x0807);
    EXPECT_EQ(header.Dword<4>(), 0x08070605u);  // Dword<5>() would not compile
    header.Clear();
    EXPECT_EQ(header.Dword<0>(), 0u);

    const std::vector<int> list{10, 20, 30};
    const struct {
        int position;
        const int* expected;
    } cases[] = {{0, nullptr}, {1, &list[0]}, {3, &list[2]}, {4, nullptr}, {-1, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(AtPosition(list, c.position), c.expected) << c.position;
}

TEST(NeFormat, TreeOfASegmentedLibrary) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", NeDll()));
    ASSERT_EQ(s.ctx.file.GetFileType(), fmt::kNE);
    EXPECT_EQ(s.Node("ne")->image, 9);
    EXPECT_EQ(s.Node("seg")->caption, "Segments (2)");
    EXPECT_TRUE(s.Node("seg")->expanded);
    EXPECT_EQ(s.Node("seg1")->caption, "code");
    EXPECT_EQ(s.Node("seg2")->caption, "data");
    EXPECT_EQ(s.ChildKeys("exp_imp"), (std::vector<std::string>{"exp", "imp"}));
    EXPECT_EQ(s.Node("exp")->caption, "Exports (3)");
    EXPECT_EQ(s.Node("exp")->image, 6);
    EXPECT_EQ(s.Node("imp1")->caption, "KERNEL");
    EXPECT_EQ(s.Node("imp2")->caption, "GDI");
    EXPECT_EQ(s.Node("imp2")->image, 0);

    // Types in table order, also the one without resources; leaves keyed by position.
    EXPECT_EQ(s.ChildKeys("res"), (std::vector<std::string>{"n14", "n16", "n13", "n3"}));
    EXPECT_EQ(s.Node("n13")->caption, "Other (13-0)");
    EXPECT_TRUE(s.ChildKeys("n13").empty());
    EXPECT_EQ(s.Node("n14r1")->caption, "1");
    EXPECT_EQ(s.Node("n14r1")->tag, "1");
    EXPECT_EQ(s.Node("n14r1")->image, -1);
    EXPECT_EQ(s.Node("n3r3")->caption, "64")
        << "an ID below 0x8000 is a name offset, shown as a number";
    EXPECT_TRUE(s.Node("res")->expanded);
    EXPECT_EQ(s.host.load_info, (std::vector<std::string>{
                                    "Load...Header", "Load...Sections", "Load...Exports",
                                    "Load...Imports", "Load...Resources", "Load...Versioninfo"}));
}

TEST(NeFormat, EveryHeaderByteHasAPlace) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", NeDll()));
    // The header, and the tables it places up to the module references.
    for (int64_t offset = 0; offset < static_cast<int64_t>(kNe) + 0xC8; ++offset)
        ASSERT_TRUE(Locate(s.ctx, offset)) << std::hex << "offset 0x" << offset;
    EXPECT_EQ(Locate(s.ctx, 0x40)->path, "File Layout \u203A DOS Stub");
    // The words of the resource table the loader fills at run time.
    const std::pair<int64_t, const char*> reserved[] = {
        {kNe + 0x56, "[1] Reserved"}, {kNe + 0x62, "[1.1] Handle"}, {kNe + 0x65, "[1.1] Usage"}};
    for (const auto& [offset, field] : reserved) {
        const auto found = Locate(s.ctx, offset);
        ASSERT_TRUE(found) << field;
        EXPECT_TRUE(found->field);
        EXPECT_TRUE(found->path.ends_with(field)) << found->path;
    }
}

TEST(NeFormat, HeaderViewWithVersionBlock) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", NeDll()));
    EXPECT_EQ(s.Rows("ne"),
              (std::vector<std::string>{
                  "OS Version\tMicrosoft Windows, SDK Version 3.10", "Image Version\t5.10",
                  "Linker Version\t5.10",
                  "File Characterstics\tNot a process / Application type mask / Not compatible "
                  "with P.M. Windowing / Compatible with P.M. Windowing / Uses P.M. Windowing API "
                  "/ Instance data ",
                  "Checksum\t0xBEEF", "File Version\t3.10.0.103", "Product Version\t3.10.0.0",
                  "Struct Version\t1.0", "File OS\tWin 16", "File Type\tDynamic Link Library (DLL)",
                  "File Subtype\t" + s.ctx.ne->FileSubtype_NE(), "File Flags\tDebug",
                  "File Is Driver\tFalse"}));

    // Without the characters "VS_V" there is no version block.
    Bytes b = NeDll(0);
    PutText(b, 0x404, "XXXX");
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", b));
    EXPECT_FALSE(s.ctx.ne->VersionInfoFound());
    EXPECT_EQ(s.Rows("ne").size(), 5u);
    EXPECT_EQ(s.Rows("ne")[3], "File Characterstics\t");
}

TEST(NeFormat, FieldViewsOfTheHeaderAndSegmentTable) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", NeDll()));
    // Key, field, offset, size, value, meaning (the header at 0x80, the segment
    // table at 0xC0, the resource table at 0xD0, the module references at 0x140).
    const std::tuple<const char*, const char*, const char*, const char*, const char*, const char*>
        cases[] = {
            {"ne", "SegmentTableOffset", "0x000000A2", "2", "0x0040", "file offset 0xC0"},
            {"ne", "Flags", "0x0000008C", "2", "0x8302", "MULTIPLEDATA | LIBRARY | WINDOW_API"},
            {"ne", "TargetOS", "0x000000B6", "1", "0x02", "Windows"},
            {"ne", "ExpectedWindowsVersion", "0x000000BE", "2", "0x030A", "3.10"},
            {"ne", "[2] ModuleRef", "0x00000142", "2", "", ""},
            {"seg1", "Sector", "0x000000C0", "2", "0x0004", "file offset 0x800"},
            {"seg", "[2] Flags", "0x000000CC", "2", "0xF001", "DATA | DISCARDABLE | 0xE000"},
            {"res", "[1] TypeID", "0x000000D2", "2", "0x800E", "type 14"},
            {"res", "[1.1] Offset", "0x000000DA", "2", "0x0050", "file offset 0x500"},
        };
    for (const auto& [key, field, offset, size, value, meaning] : cases) {
        SCOPED_TRACE(std::string(key) + " " + field);
        const auto view = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode(key));
        ASSERT_TRUE(view.fields);
        std::vector<std::string> row;
        for (size_t r = 0; r < view.fields->Count(); ++r)
            if (view.fields->Row(r).at(0) == field) row = view.fields->Row(r);
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[1], offset);
        EXPECT_EQ(row[2], size);
        if (*value) {
            EXPECT_EQ(row[3], value);
            EXPECT_EQ(row[4], meaning);
        }
    }
    EXPECT_TRUE(s.host.messages.empty());
}

TEST(NeFormat, SegmentViewsShowTheirBytes) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", NeDll()));
    auto view = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("seg1"));
    ASSERT_TRUE(view.list);
    EXPECT_EQ(view.list->RowText(0), "Section Flags\tmoveable / preload / prelocinfo");
    EXPECT_EQ(view.list->RowText(2), "Section Offset\t0x800");
    EXPECT_EQ(view.list->RowText(3), "Section Size\t16.0 Bytes");
    ASSERT_TRUE(view.hex);
    EXPECT_EQ(view.hex->size(), 0x10u);
    EXPECT_EQ(view.hex_content.offset, 0x800);
    EXPECT_TRUE(s.host.messages.empty());

    // A segment beyond the end of the file: reported, shown as zeros.
    view = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("seg2"));
    ASSERT_EQ(s.host.messages.size(), 1u);
    EXPECT_EQ(s.host.messages[0].text, "Buffer overlow, over Filesize");
    // The view recorded it as damage at the segment's offset; the session showed it.
    ASSERT_EQ(s.ctx.diagnostics.Entries().size(), 1u);
    EXPECT_EQ(s.ctx.diagnostics.Entries()[0].kind, DiagnosticKind::Damage);
    EXPECT_EQ(s.ctx.diagnostics.Entries()[0].place, s.ctx.ne->SectionOffset(2));
    ASSERT_TRUE(view.hex);
    EXPECT_EQ(std::vector<uint8_t>(view.hex->begin(), view.hex->end()),
              std::vector<uint8_t>(0x20, 0));
    EXPECT_EQ(view.list->RowText(0), "Section Flags\tdiscard");
}

TEST(NeFormat, ExportAndImportLists) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", NeDll()));
    // Resident and non-resident names in one list, sorted together.
    EXPECT_EQ(s.Rows("exp"), (std::vector<std::string>{"Alpha-nres\t7 (0x7)", "beta\t2 (0x2)",
                                                       "Gamma\t26 (0x1A)"}));
    const auto view = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("imp"));
    ASSERT_TRUE(view.list);
    EXPECT_EQ(view.list->Tag(), "imp_modules");
    ASSERT_EQ(view.list->Count(), 2u);
    EXPECT_EQ(view.list->RowText(0), "GDI\tFile not found!");
    const auto module = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("imp1"));
    ASSERT_TRUE(module.list);
    EXPECT_EQ(module.list->Columns().at(0).caption, "Name");
    EXPECT_EQ(module.list->Count(), 0u);
    EXPECT_EQ(s.ctx.ne->Export_Name(9), "n/a");
    EXPECT_EQ(s.ctx.ne->Export_Ordinal(0), 0);
    EXPECT_EQ(s.ctx.ne->ResourceTypeName(99), "n/a ERROR");
}

TEST(NeFormat, RowsNameTheStoredFieldsTheyShow) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", NeDll()));
    // Header fields lie at the new-header offset; the segment offset is the record's
    // sector with the header's alignment shift; names are stored entries (length
    // byte, characters, ordinal) and module references with the name they point at.
    const int64_t ne = kNe;
    const struct {
        const char* key;
        const char* row;
        std::vector<ByteRange> ranges;
    } cases[] = {
        {"ne", "Checksum", {{ne + 0x08, 4}}},
        {"ne", "OS Version", {{ne + 0x36, 1}, {ne + 0x3E, 2}}},
        {"ne", "File Version", {{0x41C, 8}}},
        {"ne", "File Subtype", {{0x438, 8}}},
        {"seg1", "Section Offset", {{ne + 0x40, 2}, {ne + 0x32, 2}}},
        {"seg2", "Section Size", {{ne + 0x4A, 2}}},
        {"exp", "Gamma", {{ne + 0xA7, 8}}},
        {"exp", "Alpha-nres", {{0x18E, 8}}},
        {"imp", "KERNEL", {{ne + 0xC0, 2}, {ne + 0xC9, 7}}},
        {"imp", "GDI", {{ne + 0xC2, 2}, {ne + 0xD0, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.row);
        const auto view = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode(c.key));
        ASSERT_TRUE(view.list);
        size_t r = 0;
        while (r < view.list->Count() && view.list->ItemText(r) != c.row)
            ++r;
        ASSERT_LT(r, view.list->Count());
        EXPECT_EQ(view.list->Ranges(r), c.ranges);
    }
}

TEST(NeFormat, ResourceLocations) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", NeDll()));
    const ResourceLocator* locator = ResourceLocatorOf(s.ctx);
    ASSERT_EQ(locator, s.ctx.ne.get());
    ASSERT_EQ(locator->LocatorCount(), 3);
    const auto group = locator->LocateResource(1);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->type, 14);
    EXPECT_EQ(group->name, "1");
    EXPECT_EQ(group->offset, 0x500);
    EXPECT_EQ(group->size, 32);
    EXPECT_FALSE(group->language);
    EXPECT_FALSE(locator->LocateResource(4));
    const auto version = locator->LocateResourceByTypeAndName(16, "1");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->offset, 0x400);
    EXPECT_EQ(version->size, 0x80);
    EXPECT_FALSE(locator->LocateResourceByTypeAndName(3, "1"));
}

TEST(NeFormat, IconLibraryCaptionsResourcesWithItsNames) {
    Session s;
    Bytes b = NeDll();
    size_t n = kNe + 0xA0;
    PutText(b, n,
            "\x03"
            "iCl"
            "\x05"
            "first"
            "\x06"
            "second");
    b[n + 4 + 6 + 7] = 0;
    ASSERT_TRUE(LoadBytes(s.ctx, "lib.icl", b));
    EXPECT_TRUE(s.ctx.ne->IsIconLibrary());
    EXPECT_EQ(s.ctx.ne->Export_Count(), 0);
    EXPECT_EQ(s.Node("exp"), nullptr) << "names of an icon library are no exports";
    EXPECT_NE(s.Node("imp"), nullptr);
    EXPECT_EQ(s.Node("n14r1")->caption, "1 (first)");
    EXPECT_EQ(s.Node("n16r2")->caption, "1 (second)");
    EXPECT_EQ(s.Node("n3r3")->caption, "64");
    // Lookups by number still find the members of an icon group.
    EXPECT_TRUE(s.ctx.ne->LocateResourceByTypeAndName(14, "1"));
}

TEST(NeFormat, TablesTheHeaderSaysAreAbsent) {
    Session s;
    Bytes b = NeDll();
    Put16(b, kNe + 0x24, 0xA0);  // resource table at the resident names: none
    Put32(b, kNe + 0x2C, 0);     // no non-resident names
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", b));
    EXPECT_EQ(s.Node("res"), nullptr);
    EXPECT_EQ(s.Rows("exp"), (std::vector<std::string>{"beta\t2 (0x2)", "Gamma\t26 (0x1A)"}));
    // A non-resident table that opens with a zero length byte holds nothing.
    Put32(b, kNe + 0x2C, 0x197);
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", b));
    EXPECT_EQ(s.ctx.ne->Export_Count(), 2);
}

TEST(NeFormat, DamagedTablesEndAtTheEndOfTheFile) {
    Session s;
    Bytes b = NeDll();
    // Resource table near the end, claiming 65535 resources; name tables running off.
    const size_t table = b.size() - 12;
    Put16(b, kNe + 0x24, static_cast<uint16_t>(table - kNe));
    Put16(b, table, 0), Put16(b, table + 2, 0x8006), Put16(b, table + 4, 0xFFFF);
    Put32(b, kNe + 0x2C, static_cast<uint32_t>(b.size() - 1));
    b.back() = 0x30;
    // Counts of 65535 segments and module references: only the records that lie in
    // the file are read; the caption keeps the count the header gives.
    Put16(b, kNe + 0x1E, 0xFFFF);
    Put16(b, kNe + 0x1C, 0xFFFF);
    ASSERT_TRUE(LoadBytes(s.ctx, "bad.dll", b));
    EXPECT_EQ(s.ctx.ne->ResourceTypeCount(), 1);
    EXPECT_EQ(s.ctx.ne->ResourceCount(), 1);
    EXPECT_EQ(s.ctx.ne->Import_Count(), static_cast<int>(b.size() - (kNe + 0xC0)) / 2);
    EXPECT_EQ(s.Node("n6")->caption, "String");
    EXPECT_EQ(s.ctx.ne->SectionCount(), 0xFFFF);
    EXPECT_EQ(s.Node("seg")->caption, "Segments (65535)");
    const size_t in_file = (b.size() - (kNe + 0x40)) / 8;
    EXPECT_EQ(s.ChildKeys("seg").size(), in_file);
    EXPECT_EQ(s.ChildKeys("seg").back(), "seg" + std::to_string(in_file));
    EXPECT_EQ(s.Node("seg1")->caption, "code");

    // A header cut by the end of the file reads as zeros behind the cut.
    Bytes cut = test::Mz(kNe, "NE", kNe + 0x20);
    ASSERT_TRUE(LoadBytes(s.ctx, "cut.dll", cut));
    EXPECT_EQ(s.ctx.ne->SectionCount(), 0);
    EXPECT_EQ(s.Rows("ne")[0], "OS Version\t<unknown> (0), SDK Version 0.0");
}

// Block n of a string table holds the strings (n - 1) * 16 to (n - 1) * 16 + 15,
// one slot each, empty slots counted.
TEST(NeFormat, StringTableIdsFollowTheBlockNumber) {
    const Bytes block = {3, 'A', 'b', 'c', 0, 2, 'h', 'i'};
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "strings.dll", NeWithResources({{6, 17, block}, {6, 1, block}})));
    EXPECT_EQ(s.ResourceText("n6r1"), "Resource Data:\r\n\r\nID 256:\tAbc\r\nID 258:\thi\r\n");
    EXPECT_EQ(s.ResourceText("n6r2"), "Resource Data:\r\n\r\nID 0:\tAbc\r\nID 2:\thi\r\n");
}

// 16-bit accelerators: five-byte entries up to the one flagged 0x80.
TEST(NeFormat, AcceleratorsOfFiveBytes) {
    Bytes table;
    auto entry = [&](uint8_t flags, uint16_t key, uint16_t command) {
        table.push_back(flags);
        Put16(table, table.size(), key);
        Put16(table, table.size(), command);
    };
    entry(0x09, 'O', 57601);
    entry(0x02 | 0x04, 46, 7);
    entry(0x80 | 0x11, 112, 3);
    entry(0x01, 'X', 9);  // behind the last entry
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "keys.exe", NeWithResources({{9, 1, table}})));
    EXPECT_EQ(s.ResourceText("n9r1"),
              "Ctrl+O   (cmdID = 57601) , VIRTKEY\r\n"
              "Shift+DEL   (cmdID = 7) , NOINVERT\r\n"
              "Alt+F1   (cmdID = 3) , VIRTKEY\r\n");
}

}  // namespace
}  // namespace ostrel
