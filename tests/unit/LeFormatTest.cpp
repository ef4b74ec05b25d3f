// LE and LX files built byte by byte, W3 containers and ELF identification.
#include <gtest/gtest.h>

#include <tuple>

#include "LoadedSession.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "formats/ElfHeader.h"
#include "formats/LeInfo.h"
#include "formats/W3Container.h"
#include "resources/Resource.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Put16;
using test::Put32;
using test::PutText;

constexpr size_t kHdr = 0x80;

// A virtual device driver: two objects, two import names (the first 9 characters
// long), resident names behind the module name (one with a tab and a NUL), a
// description and one non-resident name, three resources and a version resource.
Bytes LeDriver(std::string_view sig = "LE") {
    Bytes b = test::Mz(kHdr, sig, 0x600);
    Put16(b, kHdr + 0x08, 2);
    Put16(b, kHdr + 0x0A, 4);
    Put32(b, kHdr + 0x0C, 400);
    Put32(b, kHdr + 0x10, 0x38000);
    Put32(b, kHdr + 0x40, 0xD0), Put32(b, kHdr + 0x44, 2);
    Put32(b, kHdr + 0x50, 0x100), Put32(b, kHdr + 0x54, 3);
    Put32(b, kHdr + 0x58, 0x180);
    Put32(b, kHdr + 0x70, 0x140), Put32(b, kHdr + 0x74, 2), Put32(b, kHdr + 0x78, 0x150);
    Put32(b, kHdr + 0x88, 0x300), Put32(b, kHdr + 0x8C, 0x30);
    Put32(b, kHdr + 0xB8, 0x400);
    Put16(b, kHdr + 0xC0, 0x27), Put16(b, kHdr + 0xC2, 0x30A);
    // Objects: page table index 5 with 3 entries, then 1 with 2.
    size_t o = kHdr + 0xD0;
    Put32(b, o, 0x2000), Put32(b, o + 4, 0x10000), Put32(b, o + 8, 0x5), Put32(b, o + 12, 5),
        Put32(b, o + 16, 3);
    o += 24;
    Put32(b, o, 0x100), Put32(b, o + 4, 0x20000), Put32(b, o + 8, 0xB), Put32(b, o + 12, 1),
        Put32(b, o + 16, 2);
    // Resources: string 1, icon 2, string 3.
    size_t r = kHdr + 0x100;
    Put16(b, r, 6), Put16(b, r + 2, 1), Put32(b, r + 4, 0x40), Put16(b, r + 8, 2),
        Put32(b, r + 10, 0x10);
    r += 14;
    Put16(b, r, 3), Put16(b, r + 2, 2), Put32(b, r + 4, 0x2E8);
    r += 14;
    Put16(b, r, 6), Put16(b, r + 2, 3), Put32(b, r + 4, 0x20);
    // Import module names: 9 characters (shown empty), then VMM.
    PutText(b, kHdr + 0x140,
            "\x09"
            "TOOLONG_9"
            "\x03"
            "VMM");
    // Resident names: the module name, then two entries.
    size_t n = kHdr + 0x180;
    PutText(b, n,
            "\x04"
            "DEMO");
    n += 5 + 2;
    PutText(b, n,
            "\x04"
            "zeta");
    Put16(b, n + 5, 26);
    n += 7;
    PutText(b, n, std::string_view("\x07Go\tOn\0!", 8));
    Put16(b, n + 8, 2);
    b[n + 10] = 0;
    // Non-resident names: the description with tabs, then an entry.
    PutText(b, 0x300, std::string_view("\x0CMy\tVxD\tDrv\0!", 13));
    Put16(b, 0x30D, 0);
    PutText(b, 0x30F,
            "\x07"
            "VXD_DDB"),
        Put16(b, 0x317, 1);
    b[0x319] = 0;
    // Version resource: a 12-byte header, then the 16-bit version block.
    PutText(b, 0x400 + 16, "VS_VERSION_INFO");
    Put32(b, 0x400 + 32, 0xFEEF04BD), Put32(b, 0x400 + 36, 0x00010000);
    Put32(b, 0x400 + 40, 0x00040000), Put32(b, 0x400 + 44, 0x000003B6);
    Put32(b, 0x400 + 68, 5), Put32(b, 0x400 + 72, 0x27);  // virtual device, ID 0x27
    return b;
}

struct Session : test::LoadedSession {
    const TreeNode* Node(std::string_view key) {
        const int h = ctx.tree.GetKeyNode(key);
        return h ? &ctx.tree.Node(h) : nullptr;
    }
    std::vector<std::string> Rows(std::string_view key) {
        const auto view = ViewOfNode(ctx, ctx.tree.GetKeyNode(key));
        std::vector<std::string> rows;
        if (view.list)
            for (size_t i = 0; i < view.list->Count(); ++i)
                rows.push_back(view.list->RowText(i));
        return rows;
    }
};

TEST(LeFormat, DriverTreeAndViews) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.vxd", LeDriver()));
    ASSERT_EQ(s.ctx.file.GetFileType(), fmt::kLE);
    EXPECT_EQ(s.Node("le")->image, 8);
    // Objects sorted by caption, not expanded.
    EXPECT_EQ(s.Children("objects"),
              (std::vector<std::string>{"obj2=1 (2 Entries)", "obj1=5 (3 Entries)"}));
    EXPECT_FALSE(s.Node("objects")->expanded);
    EXPECT_EQ(s.Children("imp"), (std::vector<std::string>{"imp1=", "imp2=VMM"}));
    EXPECT_EQ(s.Node("exp")->caption, "Exports (3)");
    // Types in order of first appearance, the version type added by the search.
    EXPECT_EQ(s.Children("res"), (std::vector<std::string>{"n6=String", "n3=Icon", "n16=Version"}));
    EXPECT_EQ(s.Children("n6"), (std::vector<std::string>{"n6r1=1", "n6r3=3"}));
    EXPECT_TRUE(s.Children("n16").empty());
    EXPECT_EQ(s.Node("n3r2")->tag, "1");

    EXPECT_EQ(s.Rows("le"),
              (std::vector<std::string>{
                  "OS Version\tWindows 386", "Word Order\tLittle Endian Word Ordering",
                  "Byte Order\tLittle Endian Byte Ordering",
                  "Flags\tLibrary module \\ Protected Memory Library module \\ Physical Device "
                  "Driver module \\ Virtual Device Driver module",
                  "Version\t400", "DDK Version\t778", "Device ID\t39",
                  "Resource Info\tOffset: 0x180; Entries: 3",
                  "Import Info\tOffset: 0x1C0; Entries: 2; Procedures: 1D0",
                  "File Version\t4.0.0.950", "Product Version\t0.0.0.0", "Struct Version\t1.0",
                  "File OS\t" + s.ctx.le->FileOS_LE(), "File Type\tVirtual Device Driver",
                  "File Subtype\tDevice ID: 39", "File Flags\t", "File Is Driver\tTrue"}));
    // Resident and non-resident names without the module name and description,
    // tabs turned into blanks, NULs dropped, sorted by name.
    EXPECT_EQ(s.Rows("exp"),
              (std::vector<std::string>{"Go On!\t2 (0x2)", "VXD_DDB\t1 (0x1)", "zeta\t26 (0x1A)"}));
    const auto imp = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("imp"));
    ASSERT_TRUE(imp.list);
    EXPECT_EQ(imp.list->Tag(), "imp_modules");
    EXPECT_EQ(imp.list->Count(), 0u);
    EXPECT_EQ(s.Rows("obj2"), (std::vector<std::string>{
                                  "Relocation Base Address\t0x20000", "Virtual Size\t256.0 Bytes",
                                  "Flags\tReadable / Writedable / Resource", "Page Table Index\t1",
                                  "Page Table Entries\t2"}));
    EXPECT_EQ(s.ctx.le->CPUType(), "80386  or  upwardly  compatible");
}

TEST(LeFormat, RowsNameTheStoredFieldsTheyShow) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.vxd", LeDriver()));
    // Header fields at the new-header offset, object fields in their record of the
    // object table, an export's whole stored entry (its name as stored, with the tab
    // and the NUL the row does not show).
    const int64_t le = kHdr;
    const struct {
        const char* key;
        const char* row;
        std::vector<ByteRange> ranges;
    } cases[] = {
        {"le", "Device ID", {{le + 0xC0, 2}}},
        {"le", "Import Info", {{le + 0x70, 12}}},
        {"le", "File Version", {{0x400 + 40, 8}}},
        {"obj2", "Page Table Index", {{le + 0xD0 + 24 + 12, 4}}},
        {"obj1", "Relocation Base Address", {{le + 0xD0 + 4, 4}}},
        {"exp", "Go On!", {{le + 0x180 + 14, 10}}},
        {"exp", "VXD_DDB", {{0x30F, 10}}},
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

TEST(LeFormat, FieldViewsOfTheHeaderAndObjectTable) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.vxd", LeDriver()));
    // Key, field, offset, size, value, meaning (the header at 0x80, the object
    // table at 0x150).
    const std::tuple<const char*, const char*, const char*, const char*, const char*, const char*>
        cases[] = {
            {"le", "ObjectTableOffset", "0x000000C0", "4", "0x000000D0", "file offset 0x150"},
            {"le", "ModuleFlags", "0x00000090", "4", "0x00038000", "WINDOWS_DEVICE_DRIVER"},
            {"le", "DeviceId", "0x00000140", "2", "0x0027", ""},
            {"obj1", "ObjectFlags", "0x00000158", "4", "0x00000005", "READABLE | EXECUTABLE"},
            {"objects", "[2] RelocationBaseAddress", "0x0000016C", "4", "0x00020000", ""},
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
        EXPECT_EQ(row[3], value);
        EXPECT_EQ(row[4], meaning);
    }
    // An LX module has no device-driver fields.
    Session lx;
    ASSERT_TRUE(LoadBytes(lx.ctx, "demo.dll", LeDriver("LX")));
    const auto view = ViewOfNode(lx.ctx, lx.ctx.tree.GetKeyNode("le"));
    ASSERT_TRUE(view.fields);
    EXPECT_EQ(view.fields->Row(view.fields->Count() - 1).at(0), "StackSize");
}

TEST(LeFormat, ResourcesHaveNoFileOffset) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.vxd", LeDriver()));
    const ResourceLocator* locator = ResourceLocatorOf(s.ctx);
    ASSERT_EQ(locator, s.ctx.le.get());
    const auto icon = locator->LocateResource(2);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, 3);
    EXPECT_EQ(icon->name, "2");
    EXPECT_EQ(icon->size, 0x2E8);
    EXPECT_EQ(icon->offset, 0);
    EXPECT_EQ(s.ctx.le->ResourceOffset(1), 0x10u) << "the reader keeps the offset in the object";
    EXPECT_EQ(s.ctx.le->ResourceObject(1), 2);
    EXPECT_EQ(s.ctx.le->ResourceType_EntrieCount(1), 2u);
    EXPECT_EQ(s.ctx.le->ResourceType_EntrieCount(9), 0u);
    EXPECT_EQ(s.ctx.le->ResourceTypeName(9), "n/a ERROR");
}

TEST(LeFormat, LxModuleSearchesTheVersionFromTheStart) {
    Session s;
    Bytes b = LeDriver("LX");
    Put32(b, kHdr + 0xB8, 0);   // no version offset: search from the start
    Put32(b, kHdr + 0x54, 0);   // no resource table
    PutText(b, 0x401, "VS_V");  // not on a 4-byte position: skipped
    PutText(b, 0x410, "XXXX");  // the driver's version block is gone
    PutText(b, 0x500, "VS_VERSION_INFO");
    Put32(b, 0x514, 0x00020000);  // structure version at +4 of the block
    ASSERT_TRUE(LoadBytes(s.ctx, "demo.dll", b));
    ASSERT_EQ(s.ctx.file.GetFileType(), fmt::kLX);
    EXPECT_NE(s.Node("le"), nullptr);
    EXPECT_TRUE(s.ctx.le->VersionInfoFound());
    EXPECT_EQ(s.ctx.le->StructVersion(), "2.0");
    EXPECT_EQ(s.Children("res"), (std::vector<std::string>{"n16=Version"}));
}

TEST(LeFormat, HostileCountsAreCutAtTheEndOfTheFile) {
    Session s;
    Bytes b = LeDriver();
    Put32(b, kHdr + 0x44, 0xFFFFFFFF);  // objects
    Put32(b, kHdr + 0x54, 0x7FFFFFFF);  // resources
    Put32(b, kHdr + 0x74, 0xFFFFFFFF);  // imports
    Put32(b, kHdr + 0x8C, 0x7FFFFFFF);  // non-resident table size
    ASSERT_TRUE(LoadBytes(s.ctx, "bad.vxd", b));
    EXPECT_LE(s.ctx.le->ObjectCount(), static_cast<int>(b.size() / 24));
    EXPECT_LE(s.ctx.le->ResourceCount(), static_cast<int>(b.size() / 14));
    EXPECT_LE(s.ctx.le->Import_Count(), static_cast<int>(b.size()));
    // A non-resident table at the version resource's offset is no export table.
    Put32(b, kHdr + 0x88, 0x400);
    ASSERT_TRUE(LoadBytes(s.ctx, "bad.vxd", b));
    EXPECT_EQ(s.ctx.le->Export_Count(), 2) << "the resident names stay";
    // A resident name running off the end of the file ends the table.
    PutText(b, b.size() - 9,
            "\x02"
            "ok\x00\x00\x05"
            "cut");
    Put32(b, kHdr + 0x58, static_cast<uint32_t>(b.size() - 9 - kHdr));
    ASSERT_TRUE(LoadBytes(s.ctx, "bad.vxd", b));
    EXPECT_EQ(s.ctx.le->Export_Count(), 0);
}

TEST(W3Container, ListsThePackedFilesSortedByPaddedName) {
    Session s;
    Bytes b = test::Mz(kHdr, "W3", 0x400);
    Put16(b, kHdr + 4, 3);
    const char* names[] = {"VMM     ", "SHELL   ", "ABC     "};
    for (size_t i = 0; i < 3; ++i) {
        const size_t e = kHdr + 16 + 16 * i;
        PutText(b, e, names[i]);
        Put32(b, e + 8, static_cast<uint32_t>(0x1000 * (i + 1)));
        Put32(b, e + 12, static_cast<uint32_t>(512 << i));
    }
    ASSERT_TRUE(LoadBytes(s.ctx, "vmm32.vxd", b));
    ASSERT_EQ(s.ctx.file.GetFileType(), fmt::kW3);
    EXPECT_EQ(s.Node("w3")->image, 13);
    EXPECT_EQ(s.Rows("w3"),
              (std::vector<std::string>{"ABC     \t0x3000\t2.0 kB", "SHELL   \t0x2000\t1.0 kB",
                                        "VMM     \t0x1000\t512.0 Bytes"}));
    EXPECT_EQ(s.ctx.w3->Filename(4), "unknown file 4");
    EXPECT_EQ(s.ctx.w3->FileOffset(0), "n/a");
    EXPECT_EQ(s.ctx.w3->FileSize(4), "n/a");

    // A directory past the end of the file reads as zeros; no files, no rows.
    Put16(b, kHdr + 4, 0xFFFF);
    ASSERT_TRUE(LoadBytes(s.ctx, "vmm32.vxd", b));
    EXPECT_EQ(s.ctx.w3->FileCount(), 0xFFFF);
    EXPECT_EQ(s.ctx.w3->Filename(1), std::string(8, '\0'));
    EXPECT_EQ(s.ctx.w3->FileOffset(1), "0x0");
    Put16(b, kHdr + 4, 0);
    ASSERT_TRUE(LoadBytes(s.ctx, "vmm32.vxd", b));
    const auto view = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("w3"));
    ASSERT_TRUE(view.list);
    EXPECT_EQ(view.list->ColumnCount(), 3);
    EXPECT_EQ(view.list->Count(), 0u);
}

TEST(ElfHeader, IdentificationTexts) {
    Session s;
    ASSERT_TRUE(
        LoadBytes(s.ctx, "a.out", Bytes{0x7F, 'E', 'L', 'F', 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.Node("elf")->image, 16);
    EXPECT_EQ(s.Rows("elf"),
              (std::vector<std::string>{"Architecture\t64 bit", "Format Version\t1 (Current)",
                                        "Data Format\tbig-endian", "File OS\tUNIX System V ABI"}));
    struct Case {
        uint8_t cls, data, version, abi;
        const char *arch, *format, *ver, *os;
    };
    const Case cases[] = {
        {1, 1, 0, 1, "32 bit", "little-endian", "None", "HP-UX operating system"},
        {0, 3, 2, 2, "unknown", "unknown", "unknown", "NetBSD"},
        {3, 0, 1, 3, "unknown", "unknown", "1 (Current)", "unknown (0x3)"},
        {2, 1, 1, 97, "64 bit", "little-endian", "1 (Current)", "unknown (0x61)"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LoadBytes(
            s.ctx, "a.out",
            Bytes{0x7F, 'E', 'L', 'F', c.cls, c.data, c.version, c.abi, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(s.ctx.elf->Architecture(), c.arch);
        EXPECT_EQ(s.ctx.elf->ELFDataFormat(), c.format);
        EXPECT_EQ(s.ctx.elf->ELFFormatVersion(), c.ver);
        EXPECT_EQ(s.ctx.elf->OS(), c.os);
    }
    // Fewer than 16 bytes: nothing read, every field unknown but the version (0).
    ASSERT_TRUE(LoadBytes(s.ctx, "a.out", Bytes{0x7F, 'E', 'L', 'F', 2}));
    EXPECT_EQ(s.ctx.elf->Architecture(), "unknown");
    EXPECT_EQ(s.ctx.elf->ELFFormatVersion(), "None");
}

}  // namespace
}  // namespace ostrel
