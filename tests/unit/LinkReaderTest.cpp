// The shell-link structures read in depth: the header's values by name, shell
// items with their extension blocks, LinkInfo, string data and extra blocks; and
// the hostile links whose sizes run past the end or lead nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "core/AnsiText.h"
#include "formats/LinkReader.h"
#include "formats/ShellLink.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Put16;
using test::Put32;
using test::PutText;

constexpr uint32_t kIdList = 0x01, kLinkInfo = 0x02, kName = 0x04, kWorkDir = 0x10, kUnicode = 0x80;

void Put64(Bytes& b, size_t at, uint64_t v) {
    Put32(b, at, static_cast<uint32_t>(v));
    Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}
void PutUtf16(Bytes& b, size_t at, std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        Put16(b, at + 2 * i, text[i]);
    Put16(b, at + 2 * text.size(), 0);
}
void PutHex(Bytes& b, size_t at, std::string_view hex) {
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        PutText(b, at + i / 2,
                std::string(
                    1, static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16))));
}

// The stored form of {20D04FE0-3AEA-1069-A2D8-08002B30309D} (My Computer).
constexpr std::string_view kMyComputer = "e04fd020ea3a6910a2d808002b30309d";
// A version-1 UUID: node 00:13:72:16:87:4a, time 2008-09-10 10:23:17.3649132 UTC.
constexpr std::string_view kDroid = "ec46cd7b227fdd11949900137216874a";

Bytes Header(uint32_t flags) {
    Bytes b(76, 0);
    Put32(b, 0, 0x4C);
    PutHex(b, 4, "0114020000000000c000000000000046");
    Put32(b, 20, flags);
    Put32(b, 24, 0x21);
    Put64(b, 28, 128657248371010000);  // 2008-09-12 20:27:17.101 UTC
    Put32(b, 52, 4096);
    Put32(b, 56, static_cast<uint32_t>(-3));
    Put32(b, 60, 3);
    Put16(b, 64, 0x0674);  // Ctrl+Alt, F5
    return b;
}

// A file entry with a version-9 0xBEEF0004 extension (long name, NTFS reference).
void AppendFileEntry(Bytes& b, std::string_view short_name, std::u16string_view long_name) {
    const size_t at = b.size();
    Put16(b, at + 2, 0x32);
    Put32(b, at + 4, 1234);
    Put16(b, at + 8, 0x392C);   // 2008-09-12
    Put16(b, at + 10, 0xA369);  // 20:27:18
    Put16(b, at + 12, 0x20);
    PutText(b, at + 14, short_name);
    size_t ext = at + 14 + short_name.size() + 1;
    ext += ext % 2 ? 1 : 0;
    Put16(b, ext + 2, 9);
    Put32(b, ext + 4, 0xBEEF0004);
    Put16(b, ext + 8, 0x392C);
    Put16(b, ext + 10, 0xA365);
    Put64(b, ext + 20, (uint64_t{7925} << 48) | 7683);
    PutUtf16(b, ext + 46, long_name);
    // The block's last two bytes, the item's last two, give the first block's offset.
    const size_t end = ext + 46 + 2 * (long_name.size() + 1) + 2;
    Put16(b, ext, static_cast<uint16_t>(end - ext));
    Put16(b, end - 2, static_cast<uint16_t>(ext - at));
    Put16(b, at, static_cast<uint16_t>(end - at));
}

void AppendIdList(Bytes& b) {
    const size_t list = b.size();
    Put16(b, list + 2, 20);
    Put16(b, list + 4, 0x501F);  // class 0x1F, sort index 0x50
    PutHex(b, list + 6, kMyComputer);
    Put16(b, list + 22, 8);
    PutText(b, list + 24, std::string("/C:\\\0\0", 6));
    AppendFileEntry(b, "LONGNA~1.TXT", u"long name.txt");
    Put16(b, b.size(), 0);
    Put16(b, list, static_cast<uint16_t>(b.size() - list - 2));
}

void AppendLinkInfo(Bytes& b) {
    const size_t li = b.size();
    Put32(b, li + 4, 0x1C);
    Put32(b, li + 8, 3);
    Put32(b, li + 12, 0x1C);
    Put32(b, li + 0x1C, 0x11);  // VolumeID: size, type, serial, label offset
    Put32(b, li + 0x20, 3);
    Put32(b, li + 0x24, 0x307A8A81);
    Put32(b, li + 0x28, 0x10);
    PutText(b, li + 0x2C, std::string("\0", 1));
    Put32(b, li + 16, 0x2D);
    PutText(b, li + 0x2D, std::string("C:\\test\\a.txt\0", 14));
    Put32(b, li + 20, 0x3B);  // network link: size, flags, name offset, device, provider
    Put32(b, li + 0x3B, 0x14 + 15);
    Put32(b, li + 0x3F, 2);
    Put32(b, li + 0x43, 0x14);
    Put32(b, li + 0x4B, 0x20000);
    PutText(b, li + 0x4F, std::string("\\\\server\\share\0", 15));
    Put32(b, li + 24, 0x5E);
    PutText(b, li + 0x5E, std::string("\0", 1));
    Put32(b, li, static_cast<uint32_t>(b.size() - li));
}

void AppendBlock(Bytes& b, uint32_t signature, const Bytes& body) {
    const size_t at = b.size();
    Put32(b, at, static_cast<uint32_t>(8 + body.size()));
    Put32(b, at + 4, signature);
    b.insert(b.end(), body.begin(), body.end());
}

Bytes TrackerBody() {
    Bytes body(88, 0);
    Put32(body, 0, 0x58);
    PutText(body, 8, "chris-xps");
    for (size_t at : {24, 40, 56, 72})
        PutHex(body, at, kDroid);
    return body;
}

// A property storage of `values`, each given as (property ID, type, value bytes).
Bytes PropertyStore(const std::vector<std::tuple<uint32_t, uint16_t, Bytes>>& values) {
    Bytes s(24, 0);
    Put32(s, 4, 0x53505331);
    PutHex(s, 8, "30f125b7ef471a10a5f102608c9eebac");  // {B725F130-...} System.Storage
    for (const auto& [id, type, data] : values) {
        const size_t at = s.size();
        Put32(s, at + 4, id);
        Put16(s, at + 9, type);
        s.resize(at + 13, 0);
        s.insert(s.end(), data.begin(), data.end());
        Put32(s, at, static_cast<uint32_t>(s.size() - at));
    }
    Put32(s, s.size(), 0);  // the end of the values
    Put32(s, 0, static_cast<uint32_t>(s.size()));
    Put32(s, s.size(), 0);  // the end of the storage list
    return s;
}

Bytes FullLink() {
    Bytes b = Header(kIdList | kLinkInfo | kName | kWorkDir | kUnicode);
    AppendIdList(b);
    AppendLinkInfo(b);
    Put16(b, b.size(), 5);
    PutUtf16(b, b.size(), u"Notes");
    b.resize(b.size() - 2);
    Put16(b, b.size(), 7);
    PutUtf16(b, b.size(), u"C:\\test");
    b.resize(b.size() - 2);
    AppendBlock(b, 0xA0000003, TrackerBody());
    Bytes known(20, 0);
    PutHex(known, 0, "3accbfb42cdb4c42b0297fe99a87c641");  // Desktop
    Put32(known, 16, 0x1F);
    AppendBlock(b, 0xA000000B, known);
    Bytes special(8, 0);
    Put32(special, 0, 0x25);
    Put32(special, 4, 0x1F);
    AppendBlock(b, 0xA0000005, special);
    Bytes text(4, 0);
    Put32(text, 0, 4);
    PutUtf16(text, 4, u"abc");
    Bytes size(8, 0);
    Put64(size, 0, 1234567);
    Bytes when(8, 0);
    Put64(when, 0, 128657248371010000);
    AppendBlock(b, 0xA0000009,
                PropertyStore({{10, 0x1F, text}, {12, 0x15, size}, {14, 0x40, when}}));
    Bytes code_page(4, 0);
    Put32(code_page, 0, 1252);
    AppendBlock(b, 0xA0000004, code_page);
    Put32(b, b.size(), 0);
    return b;
}

LinkModel Read(const Bytes& b) {
    return ReadLink(b, AnsiCodec::Default());
}

// The value of the first row named `name`, or "<none>".
std::string Value(const LinkPart& part, std::string_view name) {
    for (const LinkRow& row : part.rows)
        if (row.name == name) return row.value;
    return "<none>";
}

bool HasRow(const LinkPart& part, std::string_view name) {
    return Value(part, name) != "<none>";
}

TEST(LinkReader, HeaderValuesByName) {
    const LinkModel m = Read(FullLink());
    EXPECT_TRUE(m.problems.empty()) << m.problems.front().text;
    EXPECT_EQ(Value(m.header, "Link flags"),
              "0x00000097 HasLinkTargetIDList | HasLinkInfo | HasName | HasWorkingDir | IsUnicode");
    EXPECT_EQ(Value(m.header, "File attributes"),
              "0x00000021 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE");
    EXPECT_EQ(Value(m.header, "Creation time"), "2008-09-12T20:27:17.1010000Z");
    EXPECT_EQ(Value(m.header, "Access time"), "(not set)");
    EXPECT_EQ(Value(m.header, "File size"), "4096");
    EXPECT_EQ(Value(m.header, "Icon index"), "-3");
    EXPECT_EQ(Value(m.header, "Show command"), "3 SW_SHOWMAXIMIZED");
    EXPECT_EQ(Value(m.header, "Hot key"), "Ctrl+Alt+F5");
    // Each row names the bytes it was read from.
    const auto hot = std::find_if(m.header.rows.begin(), m.header.rows.end(),
                                  [](const LinkRow& r) { return r.name == "Hot key"; });
    EXPECT_EQ(hot->offset, 64);
    EXPECT_EQ(hot->length, 2);
}

TEST(LinkReader, HotKeysAndTimesAsText) {
    const std::pair<uint16_t, std::string> keys[] = {{0, "(none)"},
                                                     {0x0141, "Shift+A"},
                                                     {0x0230, "Ctrl+0"},
                                                     {0x0787, "Ctrl+Alt+Shift+F24"},
                                                     {0x0490, "Alt+Num Lock"},
                                                     {0x02BA, "Ctrl+0xBA"}};
    for (const auto& [key, text] : keys)
        EXPECT_EQ(HotKeyText(key), text);
    EXPECT_EQ(FatTimeText(0x392C, 0xA369), "2008-09-12T20:27:18Z");
    EXPECT_EQ(FileTimeText(1), "1601-01-01T00:00:00.0000001Z");
    Bytes droid;
    PutHex(droid, 0, kDroid);
    std::string mac, time;
    ASSERT_TRUE(UuidV1Facts(droid, mac, time));
    EXPECT_EQ(mac, "00:13:72:16:87:4a");
    EXPECT_EQ(time, "2008-09-10T10:23:17.3649132Z");
    EXPECT_EQ(GuidText(droid), "{7BCD46EC-7F22-11DD-9499-00137216874A}");
    droid[7] = 0x41;  // version 4: random, nothing encoded
    EXPECT_FALSE(UuidV1Facts(droid, mac, time));
}

TEST(LinkReader, ShellItemsOfTheIdList) {
    const LinkModel m = Read(FullLink());
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(m.items[0].summary, "Root folder: My Computer");
    EXPECT_EQ(Value(m.items[0].part, "Shell folder"),
              "{20D04FE0-3AEA-1069-A2D8-08002B30309D} My Computer");
    EXPECT_EQ(m.items[1].summary, "Volume: C:\\");
    EXPECT_EQ(m.items[2].summary, "File: long name.txt");
    const LinkPart& file = m.items[2].part;
    EXPECT_EQ(Value(file, "Class type"), "0x32 (File entry: File)");
    EXPECT_EQ(Value(file, "File size"), "1234");
    EXPECT_EQ(Value(file, "Modification time"), "2008-09-12T20:27:18Z");
    EXPECT_EQ(Value(file, "Short name"), "LONGNA~1.TXT");
    EXPECT_EQ(Value(file, "Extension 1: Signature"), "0xBEEF0004 (File entry extension)");
    EXPECT_EQ(Value(file, "Extension 1: Creation time"), "2008-09-12T20:27:10Z");
    EXPECT_EQ(Value(file, "Extension 1: NTFS file reference"), "MFT entry 7683, sequence 7925");
    EXPECT_EQ(Value(file, "Extension 1: Long name"), "long name.txt");
    EXPECT_EQ(Value(m.id_list, "Item 3"), "File: long name.txt");
}

TEST(LinkReader, LinkInfoAndStrings) {
    const LinkModel m = Read(FullLink());
    EXPECT_EQ(Value(m.info, "Flags"),
              "0x00000003 VolumeIDAndLocalBasePath | CommonNetworkRelativeLinkAndPathSuffix");
    EXPECT_EQ(Value(m.info, "Drive type"), "3 DRIVE_FIXED");
    EXPECT_EQ(Value(m.info, "Drive serial number"), "0x307A8A81");
    EXPECT_EQ(Value(m.info, "Volume label"), "");
    EXPECT_EQ(Value(m.info, "Local base path"), "C:\\test\\a.txt");
    EXPECT_EQ(Value(m.info, "Network share name"), "\\\\server\\share");
    EXPECT_EQ(Value(m.info, "Network provider type"), "0x00020000 WNNC_NET_LANMAN");
    EXPECT_EQ(Value(m.info, "Common path suffix"), "");
    EXPECT_EQ(Value(m.strings, "Name"), "Notes");
    EXPECT_EQ(Value(m.strings, "Working directory"), "C:\\test");
    EXPECT_FALSE(HasRow(m.strings, "Arguments"));
}

TEST(LinkReader, ExtraBlocks) {
    const LinkModel m = Read(FullLink());
    ASSERT_EQ(m.blocks.size(), 5u);
    const LinkPart& tracker = m.blocks[0].part;
    EXPECT_EQ(m.blocks[0].summary, "0xA0000003 Tracker");
    EXPECT_EQ(Value(tracker, "Machine ID"), "chris-xps");
    EXPECT_EQ(Value(tracker, "Droid file ID"), "{7BCD46EC-7F22-11DD-9499-00137216874A}");
    EXPECT_EQ(Value(tracker, "Droid file ID: MAC address"), "00:13:72:16:87:4a");
    EXPECT_EQ(Value(tracker, "Birth droid volume ID: time"), "2008-09-10T10:23:17.3649132Z");
    EXPECT_EQ(Value(m.blocks[1].part, "Known folder ID"),
              "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641} Desktop");
    EXPECT_EQ(Value(m.blocks[2].part, "Special folder ID"), "0x25 CSIDL_SYSTEM");
    const LinkPart& store = m.blocks[3].part;
    EXPECT_EQ(Value(store, "Storage 1: Format ID"), "{B725F130-47EF-101A-A5F1-02608C9EEBAC}");
    EXPECT_EQ(Value(store, "Storage 1: 10 System.ItemNameDisplay"), "abc");
    EXPECT_EQ(Value(store, "Storage 1: 12 System.Size"), "1234567");
    EXPECT_EQ(Value(store, "Storage 1: 14 System.DateModified"), "2008-09-12T20:27:17.1010000Z");
    EXPECT_EQ(Value(m.blocks[4].part, "Code page"), "1252");

    // A storage of the string-named format names each value by its stored name.
    Bytes named(24, 0);
    Put32(named, 4, 0x53505331);
    PutHex(named, 8, "05d5cdd59c2e1b10939708002b2cf9ae");
    const size_t v = named.size();
    Put32(named, v + 4, 8);  // "key" with its NUL
    PutUtf16(named, v + 9, u"key");
    Put16(named, v + 17, 0x13);
    Put32(named, v + 21, 42);
    Put32(named, v, 25);
    Put32(named, named.size(), 0);
    Put32(named, 0, static_cast<uint32_t>(named.size()));
    LinkPart part;
    std::vector<LinkProblem> problems;
    ReadPropertyStore(LinkData(named, AnsiCodec::Default()), 0, static_cast<int64_t>(named.size()),
                      part, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(Value(part, "Storage 1: key"), "42");
}

// A LinkInfo header of 0x24 bytes adds Unicode forms of the local base path and the
// suffix; a label offset of 0x14 says the label is stored as Unicode.
TEST(LinkReader, UnicodeLinkInfo) {
    Bytes b = Header(kLinkInfo);
    const size_t li = b.size();
    Put32(b, li + 4, 0x24);
    Put32(b, li + 8, 1);
    Put32(b, li + 12, 0x24);
    Put32(b, li + 0x24, 0x20);  // VolumeID of 0x20 bytes: Unicode label at 0x14
    Put32(b, li + 0x28, 2);
    Put32(b, li + 0x30, 0x14);
    Put32(b, li + 0x34, 0x18);
    PutUtf16(b, li + 0x3C, u"USB");
    Put32(b, li + 16, 0x44);
    PutText(b, li + 0x44, std::string("E:\\?\0", 5));
    Put32(b, li + 24, 0x4A);
    PutText(b, li + 0x4A, std::string("\0", 1));
    Put32(b, li + 28, 0x4C);
    PutUtf16(b, li + 0x4C, u"E:\\\u00E9t\u00E9");
    Put32(b, li + 32, 0x5A);
    PutUtf16(b, li + 0x5A, u"r\u00E9sum\u00E9.txt");
    Put32(b, li, static_cast<uint32_t>(b.size() - li));
    Put32(b, b.size(), 0);
    const LinkModel m = Read(b);
    EXPECT_TRUE(m.problems.empty()) << m.problems.front().text;
    EXPECT_EQ(Value(m.info, "Drive type"), "2 DRIVE_REMOVABLE");
    EXPECT_EQ(Value(m.info, "Volume label (Unicode)"), "USB");
    EXPECT_EQ(Value(m.info, "Local base path"), "E:\\?");
    EXPECT_EQ(Value(m.info, "Local base path (Unicode)"), "E:\\\u00E9t\u00E9");
    EXPECT_EQ(Value(m.info, "Common path suffix (Unicode)"), "r\u00E9sum\u00E9.txt");
}

// Hostile sizes end the walk of their structure with a problem; what came before
// stays, and no read leaves the bytes.
TEST(LinkReader, HostileSizesEndTheirWalkWithAProblem) {
    const Bytes good = FullLink();
    const LinkModel base = Read(good);
    const size_t list = 76, item1 = 78, item2 = 98;
    const size_t info = list + 2 + (good[list] | good[list + 1] << 8);
    const size_t blocks = base.blocks[0].part.offset;
    const size_t store = base.blocks[3].part.offset;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        size_t items, blocks;
        std::string problem;
    };
    const Case cases[] = {
        {"ID list past the end", [&](Bytes& b) { Put16(b, list, 0xFFF0); }, 3, 0,
         "runs past the end of the file"},
        {"item of size 1", [&](Bytes& b) { Put16(b, item2, 1); }, 1, 5,
         "size 1 is smaller than the item's header"},
        {"item past its list", [&](Bytes& b) { Put16(b, item2, 0x7000); }, 1, 5,
         "runs past the end of the list"},
        {"LinkInfo cut by the end", [&](Bytes& b) { Put32(b, info, 0x7FFFFFF0); }, 3, 0,
         "runs past the end of the file"},
        {"LinkInfo offset outside", [&](Bytes& b) { Put32(b, info + 16, 0x7000); }, 3, 5,
         "lies outside the LinkInfo"},
        {"block past the end", [&](Bytes& b) { Put32(b, blocks, 0xFFFFFFF0); }, 3, 0,
         "runs past the end of the file"},
        {"block smaller than its header", [&](Bytes& b) { Put32(b, blocks, 5); }, 3, 0,
         "smaller than the block header"},
        {"property value of size 4", [&](Bytes& b) { Put32(b, store + 8 + 24, 4); }, 3, 5,
         "value size 4 does not fit"},
        {"property storage past its block", [&](Bytes& b) { Put32(b, store + 8, 0xFFFFFFFF); }, 3,
         5, "storage size 4294967295 does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.damage(b);
        const LinkModel m = Read(b);
        EXPECT_EQ(m.items.size(), c.items);
        EXPECT_EQ(m.blocks.size(), c.blocks);
        ASSERT_FALSE(m.problems.empty());
        EXPECT_NE(m.problems.front().text.find(c.problem), std::string::npos)
            << m.problems.front().text;
    }
    // An item of size 0 ends the list without a problem.
    Bytes b = good;
    Put16(b, item1 + 20, 0);
    const LinkModel ended = Read(b);
    EXPECT_EQ(ended.items.size(), 1u);
    EXPECT_TRUE(ended.problems.empty());
    // Every cut of the link reads what lies before the cut.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const LinkModel m = Read(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)));
        for (const LinkPart* part : {&m.header, &m.id_list, &m.info, &m.strings, &m.extra})
            for (const LinkRow& row : part->rows) {
                if (row.offset >= 0) {
                    EXPECT_LE(row.offset + row.length, static_cast<int64_t>(cut)) << row.name;
                }
            }
    }
}

// Blocks of many small values stop being read once they hold 100,000: a large
// file cannot make millions of rows.
TEST(LinkReader, ManySmallValuesEndTheBlocks) {
    std::vector<std::tuple<uint32_t, uint16_t, Bytes>> values(4000, {2, 0x02, Bytes(2, 0)});
    const Bytes store = PropertyStore(values);
    Bytes b = Header(0);
    for (int i = 0; i < 30; ++i)
        AppendBlock(b, 0xA0000009, store);
    Put32(b, b.size(), 0);
    const LinkModel m = Read(b);
    EXPECT_EQ(m.blocks.size(), 25u);  // 25 blocks of 4,003 rows pass 100,000
    ASSERT_EQ(m.problems.size(), 1u);
    EXPECT_NE(m.problems[0].text.find("more than 100000 values"), std::string::npos);
}

TEST(LinkReader, LoadFlowAddsTheNodesAfterTheTargetMessage) {
    test::TempDir dir;
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    Bytes b = FullLink();
    Put16(b, 98, 1);  // a damaged item: a note, never a message box
    ASSERT_TRUE(LoadData(ctx, dir.Write("a.lnk", b), false));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "C:\\test\\a.txt");
    // The link's nodes come after every node the window showed for links before.
    std::vector<std::string> keys;
    ctx.tree.Walk([&](int h, int) { keys.push_back(ctx.tree.Node(h).key); });
    const auto first = std::find(keys.begin(), keys.end(), "lnkheader");
    ASSERT_NE(first, keys.end());
    EXPECT_LT(std::find(keys.begin(), keys.end(), "dos"), first);
    const std::vector<std::string> want = {"lnkheader",  "lnkidlist", "lnkitem1",  "lnkinfo",
                                           "lnkstrings", "lnkextra",  "lnkblock1", "lnkblock2",
                                           "lnkblock3",  "lnkblock4", "lnkblock5", "diagnostics"};
    EXPECT_EQ(std::vector<std::string>(first, keys.end()), want);
    const auto& entries = ctx.diagnostics.Entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Diagnostic& d) {
        return !d.message && d.kind == DiagnosticKind::Damage;
    }));
    const NodeViewResult view = ViewOfNode(ctx, ctx.tree.GetKeyNode("lnkblock1"));
    ASSERT_TRUE(view.list.has_value());
    EXPECT_EQ(view.list->Field(0, 0), "Size");
    EXPECT_EQ(view.list->Field(0, 1), "96");
    ASSERT_EQ(view.list->Ranges(0).size(), 1u);
    EXPECT_EQ(view.list->Ranges(0)[0].length, 4);
    // The field view shows the stored fields from the link's own bytes (the load
    // flow has let go of the file image).
    const NodeViewResult header = ViewOfNode(ctx, ctx.tree.GetKeyNode("lnkheader"));
    ASSERT_TRUE(header.fields.has_value());
    const DetailList& fields = *header.fields;
    ASSERT_GT(fields.Count(), 0u);
    const size_t hot = fields.Count() - 1;
    EXPECT_EQ(fields.Row(hot),
              (std::vector<std::string>{"Hot key", "0x00000040", "2", "0x0674", "Ctrl+Alt+F5"}));
}

// A list of thousands of items makes a node for each of the first few only; the
// list's view has a row for every item.
TEST(LinkReader, LongItemListsAreRowsNotNodes) {
    Bytes b = Header(kIdList);
    constexpr int kItems = 3000;
    Put16(b, 76, static_cast<uint16_t>(kItems * 4 + 2));
    for (int i = 0; i < kItems; ++i) {
        Put16(b, b.size(), 4);
        Put16(b, b.size(), 0x0099);  // an item of an unknown type with one data byte
    }
    Put16(b, b.size(), 0);
    Put32(b, b.size(), 0);
    test::TempDir dir;
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadData(ctx, dir.Write("many.lnk", b), false));
    EXPECT_NE(ctx.tree.GetKeyNode("lnkitem64"), 0);
    EXPECT_EQ(ctx.tree.GetKeyNode("lnkitem65"), 0);
    const NodeViewResult view = ViewOfNode(ctx, ctx.tree.GetKeyNode("lnkidlist"));
    ASSERT_TRUE(view.list.has_value());
    EXPECT_EQ(view.list->Count(), size_t{kItems} + 1);  // the size, then the items
    EXPECT_EQ(view.list->Field(kItems, 1), "Unknown (0x99)");
}

}  // namespace
}  // namespace ostrel
