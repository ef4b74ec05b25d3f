// The field views of PE headers and tables: each stored field with its file
// offset, size, value as stored and meaning, and its bytes as the row's range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/FieldList.h"
#include "core/Text.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;
using test::Put32;

struct Session : test::LoadedSession {
    explicit Session(const Bytes& bytes) : LoadedSession(bytes, "fields.exe") {}
};

// A PE32 file with a code section, the tables' section and a section named "/4",
// whose long name lies in the COFF string table behind the sections; it imports a
// function by name and one by ordinal and exports one function and a forwarder.
constexpr uint32_t kStamp = 1551962096;  // 2019-03-07T12:34:56Z
constexpr const char* kForwarder = "NTDLL.RtlExitUserThread";

Bytes FieldsPe() {
    PeBuilder b;
    b.time_date_stamp = kStamp;
    b.characteristics = 0x0122;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess"), uint16_t{0x10}}}});
    b.AddExports(1, {PeBuilder::kCodeRva, 0}, {{"Run", 0}, {"Leave", 1}});
    // The second slot forwards: its address points at a text inside the directory's
    // range, which is widened to cover the text placed right behind it.
    const uint32_t directory = b.dirs[0].first;
    const uint32_t forwarder = b.AddString(kForwarder);
    const size_t at = directory - PeBuilder::kDataRva + 28;  // AddressOfFunctions
    const uint32_t functions = static_cast<uint32_t>(b.data[at] | b.data[at + 1] << 8 |
                                                     b.data[at + 2] << 16 | b.data[at + 3] << 24);
    Put32(b.data, functions - PeBuilder::kDataRva + 4, forwarder);
    b.SetDir(0, directory,
             forwarder + static_cast<uint32_t>(std::string(kForwarder).size()) + 1 - directory);
    b.extra.push_back({"/4", 0x3000, 0x10, Bytes(0x10, 0xCC), 0x42000040});
    Bytes file = b.Build();
    // The string table: its size, then the names; "/4" names the first one.
    const uint32_t strings = static_cast<uint32_t>(file.size());
    Put32(file, b.lfanew + 4 + 8, strings);  // PointerToSymbolTable (no symbols)
    Put32(file, strings, 4 + 12);
    test::PutText(file, strings + 4, std::string_view(".debug_info\0", 12));
    return file;
}

// The row of field `name`: offset, size, value, meaning; and its range.
struct FieldRow {
    std::string offset, size, value, meaning;
    std::vector<ByteRange> ranges;
};
FieldRow Field(Session& s, const std::string& key, const std::string& name) {
    const NodeViewResult view = ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode(key));
    if (!view.fields) return {"<no field view>", "", "", "", {}};
    for (size_t r = 0; r < view.fields->Count(); ++r) {
        const auto& row = view.fields->Row(r);
        if (row.at(0) == name) return {row[1], row[2], row[3], row[4], view.fields->Ranges(r)};
    }
    return {"<no field " + name + ">", "", "", "", {}};
}

TEST(FieldViews, PeFieldsTheirOffsetsValuesAndMeanings) {
    Session pe32(FieldsPe());
    PeBuilder wide;
    wide.pe64 = true;
    wide.machine = 0x8664;
    wide.image_base = 0x140000000;
    Session pe64(wide.Build());

    struct Case {
        Session* session;
        const char* key;
        const char* field;
        int64_t offset, size;
        std::string value, meaning;
    };
    // lfanew 0x80: the file header at 0x84, the optional header at 0x98, the
    // directories at 0xF8 (PE32), the section table at 0x178.
    const Case cases[] = {
        {&pe32, "dos", "e_lfanew", 0x3C, 4, "0x00000080", "file offset 0x80"},
        {&pe32, "pe", "NumberOfSections", 0x86, 2, "0x0003", "3"},
        {&pe32, "pe", "TimeDateStamp", 0x88, 4, "0x5C810FF0", "2019-03-07T12:34:56Z"},
        {&pe32, "pe", "Characteristics", 0x96, 2, "0x0122",
         "EXECUTABLE_IMAGE | LARGE_ADDRESS_AWARE | 32BIT_MACHINE"},
        {&pe32, "pe", "AddressOfEntryPoint", 0xA8, 4, "0x00001000", "file offset 0x400"},
        {&pe32, "pe", "ImageBase", 0xB4, 4, "0x00400000", ""},
        {&pe32, "directories", "Imports RVA", 0x100, 4, "", ""},
        {&pe32, "dir1", "Imports Size", 0x104, 4, "", ""},
        {&pe32, "sec1", "Characteristics", 0x178 + 36, 4, "0x60000020",
         "CNT_CODE | MEM_EXECUTE | MEM_READ"},
        {&pe32, "sec3", "Name", 0x178 + 80, 8, "/4", ".debug_info"},
        {&pe32, "sec3", "Characteristics", 0x178 + 80 + 36, 4, "0x42000040",
         "CNT_INITIALIZED_DATA | MEM_DISCARDABLE | MEM_READ"},
        {&pe32, "imp1", "[1] Name", -1, 12, "ExitProcess", ""},
        {&pe32, "imp1", "[2] Ordinal", -1, 2, "0x0010", "16"},
        {&pe32, "exp", "NumberOfFunctions", -1, 4, "0x00000002", "2"},
        {&pe32, "exp", "[2] Forwarder", -1, 24, kForwarder, ""},
        {&pe64, "pe", "ImageBase", 0xB0, 8, "0x0000000140000000", ""},
        {&pe64, "pe", "Magic", 0x98, 2, "0x020B", "PE32+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.field);
        const FieldRow row = Field(*c.session, c.key, c.field);
        if (c.offset >= 0) {
            EXPECT_EQ(row.offset, FieldOffsetText(c.offset));
        }
        EXPECT_EQ(row.size, std::to_string(c.size));
        if (!c.value.empty()) {
            EXPECT_EQ(row.value, c.value);
        }
        if (!c.meaning.empty()) {
            EXPECT_EQ(row.meaning, c.meaning);
        }
    }
    // The list beside keeps its legacy form of the PE32+ image base.
    const NodeViewResult header = ViewOfNode(pe64.ctx, pe64.ctx.tree.GetKeyNode("pe"));
    ASSERT_TRUE(header.list);
    bool legacy = false;
    for (size_t r = 0; r < header.list->Count(); ++r)
        legacy |= header.list->Row(r) == std::vector<std::string>{"Preferred Base", "1073741824:1"};
    EXPECT_TRUE(legacy);

    // The forwarding slot says where it forwards; the other maps its address.
    EXPECT_EQ(Field(pe32, "exp", "[2] Address").meaning,
              std::string("ordinal 2, Leave, forwarded to ") + kForwarder);
    EXPECT_EQ(Field(pe32, "exp", "[1] Address").meaning, "ordinal 1, Run, file offset 0x400");
}

TEST(FieldViews, EveryRowNamesTheBytesItShows) {
    // Each row's range is its Offset and Size, inside the file, and its Value is
    // what those bytes hold (numbers) or their text (names): checked on every node
    // of the built file.
    const Bytes file = FieldsPe();
    Session s(file);
    int views = 0;
    s.ctx.tree.Walk([&](int handle, int) {
        const NodeViewResult view = ViewOfNode(s.ctx, handle);
        if (!view.fields) return;
        ++views;
        ASSERT_EQ(view.fields->ColumnCount(), 5);
        for (size_t r = 0; r < view.fields->Count(); ++r) {
            const auto& row = view.fields->Row(r);
            SCOPED_TRACE(view.key + " " + row[0]);
            const auto& ranges = view.fields->Ranges(r);
            ASSERT_EQ(ranges.size(), 1u);
            EXPECT_EQ(row[1], FieldOffsetText(ranges[0].offset));
            EXPECT_EQ(row[2], std::to_string(ranges[0].length));
            ASSERT_LE(ranges[0].offset + ranges[0].length, static_cast<int64_t>(file.size()));
            const int64_t n = ranges[0].length;
            if (row[3].starts_with("0x") && (n == 1 || n == 2 || n == 4 || n == 8)) {
                uint64_t stored = 0;
                for (int64_t i = n - 1; i >= 0; --i)
                    stored = stored << 8 | file[static_cast<size_t>(ranges[0].offset + i)];
                EXPECT_EQ(row[3], FieldHexText(stored, n));
            }
        }
    });
    // dos, pe, sections and its three, directories and its entries, imp1, exp.
    EXPECT_GE(views, 10);
    // Reading the field views raised no message.
    EXPECT_TRUE(s.host.messages.empty());
}

TEST(FieldViews, SessionKeepsTheFieldViewOfTheNodeShown) {
    Session s(FieldsPe());
    NodeClickKey(s.ctx, "pe");
    ASSERT_EQ(s.ctx.fields.ColumnCount(), 5);
    EXPECT_EQ(s.ctx.fields.Row(0).at(0), "Signature");
    EXPECT_EQ(s.ctx.list.Columns().at(0).caption, "Info");
    // A node without one leaves none behind, and a load starts without one.
    NodeClickKey(s.ctx, "file");
    EXPECT_EQ(s.ctx.fields.ColumnCount(), 0);
    NodeClickKey(s.ctx, "sec1");
    EXPECT_GT(s.ctx.fields.Count(), 0u);
    ASSERT_TRUE(LoadBytes(s.ctx, "other.exe", FieldsPe()));
    EXPECT_EQ(s.ctx.fields.ColumnCount(), 0);
}

TEST(FieldViews, FlagAndTimeTexts) {
    static constexpr FlagName kNames[] = {{0x1, "A"}, {0x2, "B"}, {0x6, "BC"}};
    const struct {
        uint64_t value;
        const char* text;
    } cases[] = {{0, ""}, {1, "A"}, {3, "A | B"}, {6, "B | BC"}, {0x19, "A | 0x18"}};
    for (const auto& c : cases)
        EXPECT_EQ(FlagNamesText(c.value, kNames), c.text) << c.value;
    EXPECT_EQ(UtcTimeText(kStamp), "2019-03-07T12:34:56Z");
    EXPECT_EQ(FieldHexText(0x80, 4), "0x00000080");
    EXPECT_EQ(FieldHexText(0x140000000, 8), "0x0000000140000000");
    EXPECT_EQ(FieldOffsetText(0x3C), "0x0000003C");
}

}  // namespace
}  // namespace ostrel
