#include <gtest/gtest.h>

#include <chrono>

#include "PeBuilder.h"
#include "Report.h"
#include "ResourceBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/ResourceLocation.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/PeInfo.h"
#include "resources/Pictures.h"
#include "resources/Resource.h"
#include "resources/ResourceText.h"
#include "resources/ResourceView.h"
#include "resources/VersionText.h"

#include <filesystem>
#include <sstream>

namespace ostrel {
namespace {

using test::Bytes;
using test::PeResource;
using test::Put16;
using test::Put32;

Bytes PeWithResources(const std::vector<PeResource>& resources) {
    test::PeBuilder pe;
    const uint32_t rva = pe.NextRva();
    const Bytes blob = test::BuildResourceDirectory(resources, rva);
    pe.SetDir(2, pe.Add(blob), static_cast<uint32_t>(blob.size()));
    return pe.Build();
}

struct Viewer {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx{host, settings};

    explicit Viewer(const Bytes& bytes, const std::string& name = "test.exe") {
        EXPECT_TRUE(LoadBytes(ctx, name, bytes));
    }
    const ResourceViewModel& Show(const std::string& key) {
        EXPECT_NE(ctx.tree.GetKeyNode(key), 0) << "no node " << key;
        NodeClickKey(ctx, key);
        return *ctx.resource_view;
    }
    std::vector<std::string> Children(const std::string& key) const {
        std::vector<std::string> keys;
        for (int h : ctx.tree.Node(ctx.tree.GetKeyNode(key)).children)
            keys.push_back(ctx.tree.Node(h).key + " " + ctx.tree.Node(h).caption);
        return keys;
    }
};

Bytes Text8(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A 32-by-32 icon, 4 bits per pixel: index 1 (red) on the left half, index 2
// (green) on the right; the top row transparent by its mask.
Bytes Icon4() {
    return test::MakeDib(
        32, 32, 4,
        std::vector<uint32_t>{0x000000, 0xFF0000, 0x00FF00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        [](int x, int) { return x < 16 ? 1u : 2u; }, true, [](int, int y) { return y == 0; });
}

Bytes PngOf(int w, int h, uint32_t rgba) {
    RgbaImage image{w, h, {}};
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k)
            image.pixels.push_back(static_cast<uint8_t>(rgba >> (24 - 8 * k)));
    Bytes png;
    EXPECT_TRUE(EncodePng(image, png));
    return png;
}

// ---- Resource directory and tree -------------------------------------------------

TEST(PeResources, TreeTypesNamesAndLanguages) {
    Viewer s(PeWithResources({
        {uint32_t{24}, uint32_t{1}, 0x409, Text8("<assembly/>")},
        {std::u16string(u"  MYTYPE "), std::u16string(u"  First "), 0x407, Text8("ab")},
        {uint32_t{25}, uint32_t{7}, 0x409, Text8("cd")},
        {uint32_t{19}, uint32_t{1}, 0, Text8("ef")},
        {uint32_t{20}, uint32_t{1}, 0, Text8("gh")},
        {std::u16string(u"ZED"), uint32_t{3}, 0x409, Text8("ij")},
        {uint32_t{24}, uint32_t{1}, 0x407, Text8("<other/>")},
    }));
    const clsPE_Info& pe = *s.ctx.pe;
    ASSERT_EQ(pe.ResourceTypeCount(), 6);
    // Named types first, in entry order, then the ids.
    EXPECT_EQ(s.Children("res"), (std::vector<std::string>{"n1 MYTYPE", "n2 ZED", "n3 Manifest",
                                                           "n4 Other (25)", "n5 VXD", "n6 VXD"}));
    EXPECT_EQ(s.Children("n1"), std::vector<std::string>{"n1r1 First"});
    EXPECT_EQ(s.Children("n3"), std::vector<std::string>{"n3r3 1"});
    EXPECT_EQ(s.ctx.tree.NodeTag(s.ctx.tree.GetKeyNode("n3r3")), "1");

    // Two languages of one manifest: both listed, the second described on choice.
    const ResourceViewModel& m = s.Show("n3r3");
    ASSERT_EQ(m.languages.size(), 2u);
    EXPECT_EQ(m.languages[0].text, "English (United States)");
    EXPECT_EQ(m.languages[1].text, "German (Germany)");
    EXPECT_EQ(m.languages[1].item_data, 2);
    EXPECT_EQ(m.language_caption, "Language (2):");
    EXPECT_EQ(m.pane, ResourcePane::Text);
    EXPECT_EQ(m.text, "<assembly/>");
    ASSERT_TRUE(SelectResourceLanguage(s.ctx, 1));
    EXPECT_EQ(m.text, "<other/>");
    // The caption stays with the next resource, as long as nothing sets it anew.
    EXPECT_EQ(s.Show("n5r5").language_caption, "Language (1):");
    EXPECT_EQ(s.Show("n5r5").languages[0].text, "Language Neutral");
    EXPECT_EQ(s.Show("n5r5").pane, ResourcePane::Hex);
    const auto hex = s.Show("n5r5").hex;
    EXPECT_EQ(Bytes(hex.begin(), hex.end()), Text8("ef"));
    EXPECT_TRUE(s.host.messages.empty());
}

TEST(PeResources, LocatorAnswersByValue) {
    const Bytes file = PeWithResources({
        {uint32_t{6}, uint32_t{2}, 0x409, Text8("abcd"), 1252},
        {uint32_t{6}, uint32_t{2}, 0x407, Text8("efghij")},
        {uint32_t{6}, std::u16string(u"NAMED"), 0x40C, Text8("kl")},
    });
    Viewer s(file);
    const ResourceLocator* locator = ResourceLocatorOf(s.ctx);
    ASSERT_NE(locator, nullptr);
    ASSERT_EQ(locator->LocatorCount(), 2);  // named entries first: "NAMED", then "2"
    EXPECT_TRUE(locator->NumbersLanguages());
    auto data = [&](const ResourceLocation& l) {
        return Bytes(file.begin() + l.offset, file.begin() + l.offset + l.size);
    };

    // The languages of one name, as often as asked, whatever the viewer shows.
    s.Show("n1r2");
    ASSERT_TRUE(SelectResourceLanguage(s.ctx, 1));
    const auto languages = locator->Languages(2);
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(locator->Languages(2).size(), 2u);
    struct Expected {
        uint16_t language;
        const char* text;
        const char* data;
        uint32_t code_page;
    };
    const Expected expected[] = {{0x409, "English (United States)", "abcd", 1252},
                                 {0x407, "German (Germany)", "efghij", 0}};
    for (size_t i = 0; i < 2; ++i) {
        const ResourceLocation& l = languages[i];
        EXPECT_EQ(l.type, 6);
        EXPECT_EQ(l.item, static_cast<int32_t>(i + 1));
        EXPECT_EQ(l.language, expected[i].language);
        EXPECT_EQ(l.language_text, expected[i].text);
        EXPECT_EQ(l.code_page, expected[i].code_page);
        EXPECT_EQ(data(l), Text8(expected[i].data));
        const auto again = locator->LocateLanguage(2, l.item);
        ASSERT_TRUE(again);
        EXPECT_EQ(std::pair(again->offset, again->size), std::pair(l.offset, l.size));
    }
    EXPECT_EQ(locator->LocateLanguage(2, 3)->size, 0) << "outside the name's languages";
    EXPECT_EQ(s.ctx.resource_view->info.substr(0, 13), "Size: 6 Bytes");
    EXPECT_EQ(locator->StringBlock(2), 2);
    EXPECT_EQ(locator->StringBlock(1), std::nullopt);

    // Look-ups by type and name: the name's first language.
    const std::tuple<int32_t, const char*, const char*> lookups[] = {
        {6, "2", "abcd"}, {6, "NAMED", "kl"}, {6, "3", nullptr}, {5, "2", nullptr}};
    for (const auto& [type, name, bytes] : lookups) {
        const auto found = locator->LocateResourceByTypeAndName(type, name);
        ASSERT_EQ(found.has_value(), bytes != nullptr) << type << " " << name;
        if (found) {
            EXPECT_EQ(data(*found), Text8(bytes)) << name;
        }
    }

    // A name whose language table is empty: located, without data or languages.
    test::PeBuilder builder;
    Bytes r(0x60, 0);
    Put16(r, 14, 1);
    Put32(r, 16, 6);
    Put32(r, 20, 0x80000020u);
    Put16(r, 0x20 + 14, 1);
    Put32(r, 0x30, 1);
    Put32(r, 0x34, 0x80000040u);
    builder.SetDir(2, builder.Add(r), static_cast<uint32_t>(r.size()));
    Viewer t(builder.Build());
    const ResourceLocator* empty = ResourceLocatorOf(t.ctx);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->LocatorCount(), 1);
    const auto name = empty->LocateResource(1);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::tuple(name->type, name->name, name->size, name->offset),
              std::tuple(6, std::string("1"), int64_t{0}, int64_t{0}));
    EXPECT_TRUE(empty->Languages(1).empty());
    EXPECT_FALSE(empty->LocateResourceByTypeAndName(6, "1"));
    EXPECT_TRUE(t.Show("n1r1").languages.empty());
    EXPECT_TRUE(t.host.messages.empty());
}

TEST(PeResources, DamagedDirectories) {
    // A type whose string count is 0 keeps the offset text. Tables pointing back
    // at the root, shared by two entries or with absurd entry counts are read
    // once at most, and only as far as the file holds them.
    test::PeBuilder builder;
    const uint32_t base = builder.NextRva();
    Bytes r(0x100, 0);
    Put16(r, 12, 1);  // root: one named type and three id types
    Put16(r, 14, 3);
    const uint32_t root[8] = {0x80000080u, 0x80000000u,   // string with count 0; names: the root
                              5,           0x80000040u,   // two names at 0x40
                              6,           0x80000040u,   // the same table again
                              7,           0x800000A0u};  // absurd counts at 0xA0
    for (int i = 0; i < 8; ++i)
        Put32(r, 16 + 4 * static_cast<size_t>(i), root[i]);
    Put16(r, 0x40 + 14, 2);  // two names sharing one language table at 0x60
    Put32(r, 0x50, 1);
    Put32(r, 0x54, 0x80000060u);
    Put32(r, 0x58, 2);
    Put32(r, 0x5C, 0x80000060u);
    Put16(r, 0x60 + 14, 1);
    Put32(r, 0x70, 0x409);
    Put32(r, 0x74, 0x88);
    Put32(r, 0x88, base + 0xF0);  // data entry: 4 bytes at 0xF0
    Put32(r, 0x8C, 4);
    Put16(r, 0xA0 + 12, 0xFFFF);
    Put16(r, 0xA0 + 14, 0xFFFF);
    builder.SetDir(2, builder.Add(r), static_cast<uint32_t>(r.size()));
    const Bytes file = builder.Build();
    const auto start = std::chrono::steady_clock::now();
    Viewer s(file);
    const clsPE_Info& pe = *s.ctx.pe;
    ASSERT_EQ(pe.ResourceTypeCount(), 4);
    EXPECT_EQ(pe.ResourceTypeName(1), "Offset 0x80000080");
    EXPECT_EQ(pe.ResourceTypeName(2), "Dialog");
    EXPECT_EQ(pe.ResourceTypeName(5), "Other (0)");
    EXPECT_EQ(s.Children("n1").size(), 0u);
    EXPECT_EQ(s.Children("n2"), (std::vector<std::string>{"n2r1 1", "n2r2 2"}));
    EXPECT_EQ(s.Children("n3").size(), 0u);
    EXPECT_LE(pe.ResourceNameCount(), static_cast<int>(file.size() / 8));
    EXPECT_EQ(s.Show("n2r1").languages.size(), 1u);
    EXPECT_EQ(s.Show("n2r1").info.substr(0, 13), "Size: 4 Bytes");
    // The second name's languages are the first one's table: not read again.
    EXPECT_EQ(s.Show("n2r2").languages.size(), 0u);
    EXPECT_EQ(s.Show("n2r2").pane, ResourcePane::None);
    for (int h : s.ctx.tree.Node(s.ctx.tree.GetKeyNode("n4")).children)
        EXPECT_EQ(ViewOfNode(s.ctx, h).resource, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PeResources, InfoLineBufferOverflowAndEmptyData) {
    PeResource icon{uint32_t{3}, uint32_t{1}, 0x409, Icon4()};
    const Bytes file = PeWithResources({icon, {uint32_t{10}, uint32_t{2}, 0x409, Bytes{7}}});
    Viewer s(file);
    const ResourceViewModel& m = s.Show("n1r1");
    const int64_t offset = s.ctx.resource->Res_Offset();
    EXPECT_EQ(m.info, "Size: " + std::to_string(icon.data.size()) + " Bytes, Offset 0x" +
                          Hex(static_cast<uint64_t>(offset)));
    EXPECT_EQ(m.description,
              "Windows V3 Bitmap\r\n\r\nBits per Pixel: 4\r\nSize: 32 x 64\r\nCompression: no "
              "compression\r\nBytes: 512");
    std::vector<uint8_t> copy;
    EXPECT_EQ(s.ctx.resource->ResourceArrayCopy(copy), static_cast<int32_t>(icon.data.size()));
    // A resource of one byte: info line only, an empty buffer.
    EXPECT_EQ(s.Show("n2r2").description, "");
    EXPECT_EQ(s.ctx.resource->ResourceArrayCopy(copy), 0);

    // The same icon cut off by the end of the file: one message, zeros described,
    // no picture (the viewer's picture error is kept, but the resource has had its box).
    Bytes cut(file.begin(), file.begin() + offset + 100);
    Viewer t(cut);
    const ResourceViewModel& c = t.Show("n1r1");
    ASSERT_EQ(t.host.messages.size(), 1u);
    EXPECT_EQ(t.host.messages[0].text, "bufferoverflow");
    EXPECT_EQ(c.errors, std::vector<std::string>{"Error 481 (Invalid picture) in procedure "
                                                 "cmbLang_Click of Benutzersteuerelement "
                                                 "ResourceControl"});
    EXPECT_TRUE(c.overflow);
    EXPECT_EQ(c.description.substr(0, 4), "\r\n\r\n");
    EXPECT_TRUE(c.pictures.empty());
}

TEST(PeResources, AnUnreadableResourceIsReportedOncePerLoad) {
    // Two icons and a data resource, all cut off by the end of the file.
    const Bytes file = PeWithResources({{uint32_t{3}, uint32_t{1}, 0x409, Icon4()},
                                        {uint32_t{3}, uint32_t{2}, 0x409, Icon4()},
                                        {uint32_t{10}, uint32_t{3}, 0x409, Bytes(64, 7)}});
    Viewer full(file);
    int64_t first = static_cast<int64_t>(file.size());
    for (const char* key : {"n1r1", "n1r2", "n2r3"}) {
        full.Show(key);
        first = std::min(first, full.ctx.resource->Res_Offset());
    }
    ASSERT_TRUE(full.host.messages.empty());
    const Bytes cut(file.begin(), file.begin() + first + 2);

    Viewer s(cut);
    // Stepping up and down the leaves again and again, as the arrow keys do.
    for (int pass = 0; pass < 5; ++pass)
        for (const char* key : {"n1r1", "n1r2", "n2r3", "n1r2"}) {
            const ResourceViewModel& m = s.Show(key);
            EXPECT_TRUE(m.overflow) << key;
        }
    ASSERT_EQ(s.host.messages.size(), 1u) << "one box for the load, however many resources";
    for (const auto& m : s.host.messages)
        EXPECT_EQ(m.text, "bufferoverflow");

    // The memory lasts as long as the file is loaded: loaded again, it reports again.
    ASSERT_TRUE(LoadBytes(s.ctx, "test.exe", cut));
    s.Show("n1r2");
    s.Show("n1r2");
    EXPECT_EQ(s.host.messages.size(), 2u);
}

// ---- Pictures ----------------------------------------------------------------------

TEST(ResourcePictures, IconGroupWithPngMemberAndCursor) {
    Bytes cursor = {3, 0, 5, 0};  // hot spot (3, 5)
    const Bytes image = test::MakeDib(
        16, 16, 1, {0x000000, 0xFFFFFF}, [](int x, int) { return x % 2 ? 1u : 0u; }, true,
        [](int x, int) { return x >= 8; });
    cursor.insert(cursor.end(), image.begin(), image.end());
    const Bytes png = PngOf(256, 256, 0x3366CC80);
    const Bytes group = test::IconGroupData({{32, 32, 4, static_cast<uint32_t>(Icon4().size()), 1},
                                             {0, 0, 32, static_cast<uint32_t>(png.size()), 2},
                                             {16, 16, 1, 0, 9}});
    Viewer s(PeWithResources({
        {uint32_t{3}, uint32_t{1}, 0x409, Icon4()},
        {uint32_t{3}, uint32_t{2}, 0x409, png},
        {uint32_t{14}, uint32_t{100}, 0x409, group},
        {uint32_t{1}, uint32_t{9}, 0x409, cursor},
    }));

    // The group: text on the left, rows with a line, a label and the icon.
    const ResourceViewModel& g = s.Show("n2r3");
    EXPECT_EQ(g.pane, ResourcePane::Group);
    EXPECT_EQ(g.text_width, 200);
    EXPECT_EQ(g.picture_left, 204);
    EXPECT_EQ(g.description.substr(0, 63),
              "Items: 3\r\n\r\nIcon Name = 1\r\n\tSize: 32 x 32\r\n\tBits per Pixel: 4\r\n");
    EXPECT_NE(g.description.find("Icon Name = 2\r\n\tSize: 256 x 256\r\n"), std::string::npos);
    EXPECT_EQ(g.separators, (std::vector<int>{0, 37, 298}));
    ASSERT_EQ(g.labels.size(), 3u);
    EXPECT_EQ(g.labels[2].text, "Icon 9");
    EXPECT_EQ(g.labels[2].y, 298);
    // Member 9 is no icon (it is a cursor): its row has no picture.
    ASSERT_EQ(g.pictures.size(), 2u);
    EXPECT_EQ(g.pictures[0].id, 1);
    EXPECT_EQ(g.pictures[0].x, 200);
    EXPECT_EQ(g.pictures[1].image->width, 256);
    EXPECT_EQ(g.pictures[1].y, 37);
    EXPECT_EQ(s.ctx.resource->GetIconHeight(2), 0);
    EXPECT_EQ(s.ctx.resource->GetIconHeight(1), 32);
    int32_t count = 0;
    std::vector<int32_t> ids;
    EXPECT_TRUE(s.ctx.resource->GetIconCoursorGroup(count, ids));
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 9}));

    // The 4-bit icon: colours from the table, the masked top row transparent.
    const ResourceViewModel& i = s.Show("n1r1");
    ASSERT_EQ(i.pictures.size(), 1u);
    const RgbaImage& icon = *i.pictures[0].image;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    EXPECT_EQ(icon.Pixel(0, 5), 0xFF0000FFu);
    EXPECT_EQ(icon.Pixel(31, 5), 0x00FF00FFu);
    EXPECT_EQ(icon.Pixel(3, 0) & 0xFF, 0u);

    // The PNG icon: described and shown as PNG data.
    const ResourceViewModel& p = s.Show("n1r2");
    EXPECT_EQ(p.type, kPngMarkerType);
    EXPECT_EQ(p.pane, ResourcePane::Picture);
    EXPECT_EQ(p.description, "PNG Icon\r\nSize: 256 x 256\r\nBit Depth: 8");
    EXPECT_EQ(p.picture_lines,
              (std::vector<std::string>{"PNG Icon", "Size: 256 x 256", "Bit Depth: 8"}));
    ASSERT_EQ(p.pictures.size(), 1u);
    EXPECT_EQ(p.pictures[0].image->Pixel(10, 10), 0x3366CC80u);

    // The cursor: the header behind its hot spot; the right half masked out.
    const ResourceViewModel& c = s.Show("n3r4");
    EXPECT_EQ(c.description.substr(0, 40), "Windows V3 Bitmap\r\n\r\nBits per Pixel: 1\r\n");
    ASSERT_EQ(c.pictures.size(), 1u);
    EXPECT_EQ(c.pictures[0].image->Pixel(1, 3), 0xFFFFFFFFu);
    EXPECT_EQ(c.pictures[0].image->Pixel(0, 3), 0x000000FFu);
    EXPECT_EQ(c.pictures[0].image->Pixel(9, 3) & 0xFF, 0u);
    EXPECT_TRUE(s.host.messages.empty());

    // The caption banner's icon: the 32-pixel member of the first group.
    const auto first = FirstIcon(s.ctx);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 32);
}

// A cursor group's record holds a width word and a height word counting both masks.
TEST(ResourcePictures, CursorGroupSizes) {
    Bytes cursor = {3, 0, 5, 0};
    const Bytes image = test::MakeDib(
        16, 16, 1, {0x000000, 0xFFFFFF}, [](int, int) { return 1u; }, true,
        [](int, int) { return false; });
    cursor.insert(cursor.end(), image.begin(), image.end());
    // Compilers store the height of both masks (32) or the cursor's own (16); the
    // cursor's bitmap settles it. A member without its cursor is taken as both
    // masks when its height is twice its width.
    const struct {
        uint16_t stored;
        uint16_t member;
        const char* size;
    } cases[] = {{32, 9, "16 x 16"}, {16, 9, "16 x 16"}, {32, 7, "16 x 16"}, {16, 7, "16 x 16"}};
    for (const auto& c : cases) {
        Bytes group(6, 0);
        Put16(group, 2, 2);
        Put16(group, 4, 1);
        Put16(group, 6, 16);  // width
        Put16(group, 8, c.stored);
        Put16(group, 10, 1);  // planes
        Put16(group, 12, 1);  // bits
        Put32(group, 14, static_cast<uint32_t>(cursor.size()));
        Put16(group, 18, c.member);
        Viewer s(PeWithResources({{uint32_t{1}, uint32_t{9}, 0x409, cursor},
                                  {uint32_t{12}, uint32_t{200}, 0x409, group}}));
        const ResourceViewModel& g = s.Show("n2r2");
        EXPECT_EQ(g.pane, ResourcePane::Group);
        EXPECT_EQ(g.description, "Items: 1\r\n\r\nIcon Name = " + std::to_string(c.member) +
                                     "\r\n\tSize: " + c.size +
                                     "\r\n\tBits per Pixel: 1\r\n\tColors: 1 Bits\r\n\tBytes: " +
                                     std::to_string(cursor.size()) + "\r\n\tColor Planes: 1\r\n")
            << c.stored << " " << c.member;
        if (c.member != 9) continue;
        EXPECT_EQ(s.ctx.resource->GetIconHeight(9), 16);
        ASSERT_EQ(g.pictures.size(), 1u);
        EXPECT_EQ(g.pictures[0].image->height, 16);
    }
}

TEST(ResourcePictures, BitmapDepthsAndCompressions) {
    const std::vector<uint32_t> gray{0x000000, 0x808080, 0xFFFFFF, 0x0000FF};
    struct Case {
        const char* name;
        Bytes dib;
        uint32_t at_0_0, at_2_1;  // 0xRRGGBBAA
    };
    auto checker = [](int x, int y) { return static_cast<uint32_t>((x + y) % 2 ? 2 : 1); };
    Bytes rle8 = test::MakeDib(4, 2, 8, gray, [](int, int) { return 0u; });
    rle8.resize(40 + 16);
    Put32(rle8, 16, 1);
    // Bottom row: 4 × index 3; end of line; top row: index 1, 2 absolute run of
    // three (1, 2, 1) padded; end of bitmap.
    for (uint8_t b : {4, 3, 0, 0, 0, 3, 1, 2, 1, 0, 0, 1})
        rle8.push_back(b);
    Bytes rle4 = test::MakeDib(4, 2, 4, gray, [](int, int) { return 0u; });
    rle4.resize(40 + 16);
    Put32(rle4, 16, 2);
    for (uint8_t b : {4, 0x33, 0, 0, 4, 0x12, 0, 1})
        rle4.push_back(b);
    Bytes top_down = test::MakeDib(
        4, 2, 24, {}, [](int x, int y) { return y == 0 && x == 0 ? 0x112233u : 0x445566u; });
    // Top-down: the same rows with a negative height and the row order swapped.
    {
        Bytes rows(top_down.begin() + 40, top_down.end());
        Put32(top_down, 8, static_cast<uint32_t>(-2));
        std::copy(rows.begin() + 12, rows.end(), top_down.begin() + 40);
        std::copy(rows.begin(), rows.begin() + 12, top_down.begin() + 52);
    }
    Bytes bitfields = test::MakeDib(4, 2, 16, {}, [](int, int) { return 0xF800u; });
    Put32(bitfields, 16, 3);
    Bytes masks;
    Put32(masks, 0, 0xF800);
    Put32(masks, 4, 0x07E0);
    Put32(masks, 8, 0x001F);
    bitfields.insert(bitfields.begin() + 40, masks.begin(), masks.end());
    const std::vector<Case> cases = {
        {"1 bit",
         test::MakeDib(4, 2, 1, {0x000000, 0xFFFFFF}, [](int x, int) { return x % 2 ? 1u : 0u; }),
         0x000000FF, 0x000000FF},
        {"4 bits", test::MakeDib(4, 2, 4, gray, checker), 0x808080FF, 0xFFFFFFFF},
        {"8 bits", test::MakeDib(4, 2, 8, gray, [](int x, int) { return x == 2 ? 3u : 0u; }),
         0x000000FF, 0x0000FFFF},
        {"24 bits", test::MakeDib(4, 2, 24, {}, [](int, int) { return 0x102030u; }), 0x102030FF,
         0x102030FF},
        {"32 bits, no alpha", test::MakeDib(4, 2, 32, {}, [](int, int) { return 0x00102030u; }),
         0x102030FF, 0x102030FF},
        {"32 bits with alpha",
         test::MakeDib(4, 2, 32, {}, [](int x, int) { return x == 0 ? 0x80102030u : 0x00102030u; }),
         0x10203080, 0x10203000},
        {"RLE8", rle8, 0x808080FF, 0x0000FFFF},
        {"RLE4", rle4, 0x808080FF, 0x0000FFFF},
        {"top-down", top_down, 0x112233FF, 0x445566FF},
        {"bit fields 565", bitfields, 0xFF0000FF, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = DecodeBitmapResource(c.dib);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 4);
        EXPECT_EQ(image->height, 2);
        EXPECT_EQ(image->Pixel(0, 0), c.at_0_0);
        EXPECT_EQ(image->Pixel(2, 1), c.at_2_1);
    }
    // RLE8: the absolute run and the pixel it does not reach.
    EXPECT_EQ(DecodeBitmapResource(rle8)->Pixel(3, 0), 0x000000FFu);

    // A bitmap resource in a PE file: drawn at x = 200 below its description.
    Viewer s(PeWithResources({{uint32_t{2}, std::u16string(u"LOGO"), 0x409, cases[3].dib}}));
    const ResourceViewModel& m = s.Show("n1r1");
    EXPECT_EQ(m.pane, ResourcePane::Picture);
    EXPECT_EQ(m.picture_lines[2], "Bits per Pixel: 24");
    ASSERT_EQ(m.pictures.size(), 1u);
    EXPECT_EQ(m.pictures[0].x, 200);
}

TEST(ResourcePictures, DecodersStayInsideTheirData) {
    // Dimensions the data cannot hold, truncated pixels and colour tables, huge
    // RLE canvases: no picture, nothing allocated for them.
    Bytes big = test::MakeDib(4, 2, 24, {}, [](int, int) { return 0u; });
    Put32(big, 4, 100000);
    Put32(big, 8, 100000);
    EXPECT_FALSE(DecodeBitmapResource(big));
    Bytes cut = test::MakeDib(64, 64, 32, {}, [](int, int) { return 0u; });
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(DecodeBitmapResource(cut));
    Bytes table = test::MakeDib(2, 2, 8, {}, [](int, int) { return 0u; });
    Put32(table, 32, 200);  // 200 colours announced, none there
    EXPECT_FALSE(DecodeBitmapResource(table));
    Bytes rle = test::MakeDib(1, 1, 8, {}, [](int, int) { return 0u; });
    Put32(rle, 16, 1);
    Put32(rle, 4, 30000);
    Put32(rle, 8, 30000);
    EXPECT_FALSE(DecodeBitmapResource(rle));
    EXPECT_FALSE(DecodeIconImage(Bytes{1, 2, 3}, true));
    EXPECT_FALSE(DecodeIconImage(Bytes(40, 0), false));
    Bytes png = PngOf(8, 8, 0xFF0000FF);
    png.resize(png.size() / 2);
    std::string why;
    EXPECT_FALSE(DecodePng(png, nullptr, &why));
    EXPECT_FALSE(why.empty());
    // Icons with their mask cut off stay opaque.
    Bytes icon = Icon4();
    icon.resize(icon.size() - 64);
    const auto opaque = DecodeIconImage(icon, false);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->Pixel(0, 0) & 0xFF, 0xFFu);
}

// ---- Text describers ------------------------------------------------------------------

Bytes Menu(const std::vector<std::tuple<uint16_t, int, std::u16string>>& items) {
    Bytes b(4, 0);
    for (const auto& [flags, id, text] : items) {
        Put16(b, b.size(), flags);
        if (!(flags & 0x10)) Put16(b, b.size(), static_cast<uint16_t>(id));
        for (char16_t c : text)
            Put16(b, b.size(), c);
        Put16(b, b.size(), 0);
    }
    return b;
}

TEST(ResourceTexts, Menus) {
    const Bytes menu = Menu({{0x10, 0, u"&File"},
                             {0, 100, u"&Open..."},
                             {0, 0, u""},
                             {0x0001 | 0x0008 | 0x0080, 101, u"E&xit"},
                             {0x90, 0, u"&Help"}});
    EXPECT_EQ(MenuText(menu),
              "Header Version: 0\r\n\r\n\r\n&File (Flags: POPUP)\r\n&Open..., ID: 100 (Flags: )\r\n"
              "--- , ID: 0 (Flags: )\r\nE&xit, ID: 101 (Flags: GRAYED / CHECKED / ENDMENU)\r\n"
              "&Help (Flags: POPUP / ENDMENU)");
    // IDs are unsigned 16-bit.
    EXPECT_EQ(MenuText(Menu({{0x80, 0xF120, u"Close"}})),
              "Header Version: 0\r\n\r\n\r\nClose, ID: 61728 (Flags: ENDMENU)");
    Bytes extended(16, 0);
    Put16(extended, 0, 1);
    EXPECT_EQ(MenuText(extended), "Header Version: 1\r\n\r\n");
    Bytes cut = menu;
    cut.resize(cut.size() - 2);  // the last text without its zero character
    EXPECT_EQ(MenuText(cut).substr(MenuText(cut).size() - 32),
              "\r\n\r\nError parsing Menu-Resource!");
}

TEST(ResourceTexts, StringTables) {
    Bytes block;
    auto slot = [&](const std::u16string& s) {
        Put16(block, block.size(), static_cast<uint16_t>(s.size()));
        for (char16_t c : s)
            Put16(block, block.size(), c);
    };
    slot(u"Open");
    slot(u"");
    slot(u"Two\nlines  ");
    EXPECT_EQ(StringTableText(block, StringLayout::Wide, 7),
              "Resource Data:\r\n\r\nID 96:\tOpen\r\nID 98:\tTwo\r\n\tlines\r\n");
    Bytes cut = block;
    cut.resize(cut.size() - 2);
    EXPECT_EQ(StringTableText(cut, StringLayout::Wide, 7),
              "Resource Data: (not all, ERROR)\r\n\r\nID 96:\tOpen\r\n");
    // 8-bit layout: lengths and characters of one byte, numbered as the wide one.
    const Bytes narrow = {3, 'A', 'b', 'c', 0, 2, 0xE4, 0};
    EXPECT_EQ(StringTableText(narrow, StringLayout::Narrow, 17),
              "Resource Data:\r\n\r\nID 256:\tAbc\r\nID 258:\t\xC3\xA4\r\n");
}

TEST(ResourceTexts, Accelerators) {
    Bytes table;
    auto entry = [&](uint16_t flags, uint16_t key, uint16_t id) {
        const size_t at = table.size();
        Put16(table, at, flags);
        Put16(table, at + 2, key);
        Put16(table, at + 4, id);
        Put16(table, at + 6, 0);
    };
    entry(0x09, 79, 57601);
    entry(0x02 | 0x04 | 0x10, 97, 0xFFFF);
    EXPECT_EQ(AcceleratorText(table),
              "Ctrl+O   (cmdID = 57601) , VIRTKEY\r\n"
              "Shift+Alt+Virtual Key 97   (cmdID = 65535) , NOINVERT\r\n");
    EXPECT_EQ(AcceleratorText(Bytes(7, 0)), "");
    const std::vector<std::pair<int, std::string>> keys = {
        {13, "ENTER"}, {46, "DEL"},  {48, "0"},         {90, "Z"},
        {112, "F1"},   {127, "F16"}, {144, "NUM LOCK"}, {-3, "Virtual Key -3"}};
    for (const auto& [key, name] : keys)
        EXPECT_EQ(AcceleratorKeyName(key), name) << key;
}

TEST(ResourceTexts, MessageTables) {
    Bytes t;
    Put32(t, 0, 2);
    Put32(t, 4, 1000);  // block 1: IDs 1000-1001, 8-bit and UTF-16 entries
    Put32(t, 8, 1001);
    Put32(t, 12, 28);
    Put32(t, 16, 7);  // block 2: ID 7 with a zero length (skipped)
    Put32(t, 20, 9);
    Put32(t, 24, 60);
    Put16(t, 28, 12);  // "Hi\r\n" + NUL + padding
    Put16(t, 30, 0);
    test::PutText(t, 32, std::string("Hi\r\n\0\0\0\0", 8));
    Put16(t, 40, 20);  // UTF-16 "Ok\n" + NUL + padding
    Put16(t, 42, 1);
    const std::u16string ok(u"Ok\n\0\0\0\0\0", 8);
    for (size_t i = 0; i < ok.size(); ++i)
        Put16(t, 44 + 2 * i, ok[i]);
    Put16(t, 60, 0);  // block 2's entry: length 0
    EXPECT_EQ(MessageTableText(t), "Resource Data:\r\n\r\n3E8: Hi\r\n3E9: Ok\r\n");
    Bytes none(4, 0);
    EXPECT_EQ(MessageTableText(none), "");
    Bytes broken = t;
    Put16(broken, 40, 200);  // runs past the end: the table gives nothing
    EXPECT_EQ(MessageTableText(broken), "");
}

TEST(ResourceTexts, VersionAndPlainText) {
    const Bytes block = test::VersionBlock("040904B0",
                                           {{"CompanyName", "Quarn"},
                                            {"FileVersion", "1.2.3.4"},
                                            {"OriginalFilename", "t.exe"},
                                            {"Private", "x"}},
                                           0x409, 1200);
    const VersionStrings strings = ReadVersionStrings(block);
    ASSERT_TRUE(strings.found);
    EXPECT_EQ(strings.block, "040904B0");
    EXPECT_EQ(
        VersionText(strings),
        "VS_VERSION_INFO\r\n\r\nStringFileInfo: English (United States), Unicode (UTF-16)\r\n{"
        "\r\n\tFileVersion: 1.2.3.4\r\n\tCompanyName: Quarn\r\n\tOriginalFilename: t.exe\r\n}");
    // Read from the file's own version resource, whatever entry is selected.
    Viewer s(PeWithResources({{uint32_t{16}, uint32_t{1}, 0x409, block}}));
    const ResourceViewModel& m = s.Show("n1r1");
    EXPECT_EQ(m.pane, ResourcePane::Text);
    EXPECT_EQ(m.text, VersionText(strings));
    EXPECT_EQ(PlainText(Bytes{'a', 0, 0xE9}), std::string("a\0\xC3\xA9", 4));
    EXPECT_FALSE(ReadVersionStrings(Bytes(64, 0)).found);
}

// The translation decides the table only where the block has a table for it.
TEST(ResourceTexts, VersionTableChoice) {
    using test::VersionNode;
    auto table = [](const std::string& key, const std::string& description) {
        return VersionNode(key, {}, true,
                           {VersionNode("FileDescription", test::Utf16z(description), true),
                            VersionNode("FileVersion", test::Utf16z("2.0"), true),
                            VersionNode("LegalCopyright", test::Utf16z("(c) Q"), true)});
    };
    auto block = [&](const std::vector<uint16_t>& pairs) {
        Bytes translation;
        for (uint16_t v : pairs)
            Put16(translation, translation.size(), v);
        return VersionNode("VS_VERSION_INFO", Bytes(52, 0), false,
                           {VersionNode("StringFileInfo", {}, true,
                                        {table("040904B0", "first"), table("040704E4", "second")}),
                            VersionNode("VarFileInfo", {}, true,
                                        {VersionNode("Translation", translation, false)})});
    };
    const struct {
        std::vector<uint16_t> translation;
        const char* block;
        const char* description;
    } cases[] = {
        {{0x407, 1252}, "040704E4", "second"},               // the named table
        {{0x40C, 1252}, "040904B0", "first"},                // no table of its own: the first
        {{0x40C, 1252, 0x407, 1252}, "040704E4", "second"},  // the first pair with a table
        {{}, "040904B0", "first"},                           // an empty translation
    };
    for (const auto& c : cases) {
        const VersionStrings strings = ReadVersionStrings(block(c.translation));
        ASSERT_TRUE(strings.found);
        EXPECT_EQ(strings.block, c.block);
        EXPECT_EQ(strings.Value("FileDescription"), c.description) << c.block;
        EXPECT_EQ(strings.Value("LegalCopyright"), "(c) Q");
    }
    EXPECT_EQ(VersionText(ReadVersionStrings(block({0x40C, 1252}))),
              "VS_VERSION_INFO\r\n\r\nStringFileInfo: English (United States), Unicode (UTF-16)"
              "\r\n{\r\n\tFileVersion: 2.0\r\n\tFileDescription: first\r\n\tLegalCopyright: (c) "
              "Q\r\n}");
    // No VarFileInfo at all: the first table still shows.
    const Bytes bare =
        VersionNode("VS_VERSION_INFO", Bytes(52, 0), false,
                    {VersionNode("StringFileInfo", {}, true, {table("040904B0", "first")})});
    EXPECT_EQ(ReadVersionStrings(bare).Value("FileDescription"), "first");
}

// ---- Other formats -------------------------------------------------------------------------

// A compiled resource file with these entries (numeric type and name).
Bytes ResFile(const std::vector<std::tuple<uint16_t, uint16_t, uint16_t, Bytes>>& entries) {
    Bytes b(32, 0);
    Put32(b, 4, 32);
    Put16(b, 8, 0xFFFF);
    Put16(b, 12, 0xFFFF);
    for (const auto& [type, name, language, data] : entries) {
        const size_t at = b.size();
        b.resize(at + 32, 0);
        Put32(b, at, static_cast<uint32_t>(data.size()));
        Put32(b, at + 4, 32);
        Put16(b, at + 8, 0xFFFF);
        Put16(b, at + 10, type);
        Put16(b, at + 12, 0xFFFF);
        Put16(b, at + 14, name);
        Put16(b, at + 22, language);
        b.insert(b.end(), data.begin(), data.end());
        while (b.size() % 4)
            b.push_back(0);
    }
    return b;
}

TEST(OtherFormatResources, CompiledResourceFile) {
    Bytes strings;
    for (int i = 0; i < 16; ++i) {
        const std::u16string s = i == 3 ? u"Third" : u"";
        Put16(strings, strings.size(), static_cast<uint16_t>(s.size()));
        for (char16_t c : s)
            Put16(strings, strings.size(), c);
    }
    const Bytes block = test::VersionBlock("040904B0", {{"FileVersion", "1"}}, 0x409, 1200);
    Viewer s(ResFile({{6, 2, 0x407, strings}, {16, 1, 0x409, block}, {3, 5, 0x409, Icon4()}}),
             "test.res");
    const ResourceViewModel& m = s.Show("nStringr1");
    ASSERT_EQ(m.languages.size(), 1u);
    EXPECT_EQ(m.languages[0].text, "German (Germany)");
    // Block 2: the string in slot 3 is string 19.
    EXPECT_EQ(m.text, "Resource Data:\r\n\r\nID 19:\tThird\r\n");
    // The version resource is read from the file's own bytes.
    EXPECT_EQ(s.Show("nVersionr2").text, VersionText(ReadVersionStrings(block)));
    EXPECT_NE(s.ctx.resource_view->text.find("\tFileVersion: 1\r\n"), std::string::npos);
    EXPECT_EQ(s.Show("nIconr3").pictures.size(), 1u);
}

TEST(OtherFormatResources, LookupsFollowTheLoadedFile) {
    // Group members and version texts are looked up once per file: the next file
    // of the same session has its own. Of two icons with the member's name, the
    // first counts.
    const Bytes small = test::MakeDib(
        16, 16, 1, {0, 0xFFFFFF}, [](int, int) { return 1u; }, true,
        [](int, int) { return false; });
    const Bytes group = test::IconGroupData({{32, 32, 4, 0, 5}});
    Viewer s(ResFile({{14, 1, 0x409, group}, {3, 5, 0x409, Icon4()}, {3, 5, 0x409, small}}),
             "a.res");
    ASSERT_EQ(s.Show("nGroup Iconr1").pictures.size(), 1u);
    EXPECT_EQ(s.ctx.resource_view->pictures[0].image->width, 32);
    ASSERT_TRUE(LoadBytes(s.ctx, "b.res", ResFile({{14, 1, 0x409, group}, {3, 5, 0x409, small}})));
    ASSERT_EQ(s.Show("nGroup Iconr1").pictures.size(), 1u);
    EXPECT_EQ(s.ctx.resource_view->pictures[0].image->width, 16);

    const auto version = [](const std::string& company) {
        return PeWithResources(
            {{uint32_t{16}, uint32_t{1}, 0x409,
              test::VersionBlock("040904B0", {{"CompanyName", company}}, 0x409, 1200)}});
    };
    ASSERT_TRUE(LoadBytes(s.ctx, "a.exe", version("Quarn")));
    EXPECT_NE(s.Show("n1r1").text.find("CompanyName: Quarn"), std::string::npos);
    ASSERT_TRUE(LoadBytes(s.ctx, "b.exe", version("Brisk")));
    EXPECT_NE(s.Show("n1r1").text.find("CompanyName: Brisk"), std::string::npos);
}

TEST(OtherFormatResources, LeResourcesHaveNoData) {
    // An LE header with a resource table of one icon (type 3) and one string table.
    Bytes b = test::Mz(0x80, "LE", 0x400);
    Put32(b, 0x80 + 0x50, 0x100);  // resource table
    Put32(b, 0x80 + 0x54, 2);      // two resources
    const size_t table = 0x180;
    Put16(b, table, 3);
    Put16(b, table + 2, 1);
    Put32(b, table + 4, 100);
    Put16(b, table + 14, 6);
    Put16(b, table + 16, 2);
    Put32(b, table + 18, 40);
    Viewer s(b);
    const ResourceViewModel& m = s.Show("n6r2");
    EXPECT_EQ(m.languages[0].text, "Standard");
    EXPECT_EQ(m.info, "Size: 40 Bytes, Offset 0x0");
    EXPECT_EQ(m.text, "");
    s.Show("n3r1");
    ASSERT_EQ(s.host.messages.size(), 1u);
    EXPECT_EQ(s.host.messages[0].text,
              "Error 481 (Invalid picture) in procedure cmbLang_Click of Benutzersteuerelement "
              "ResourceControl");
}

TEST(ResourceExtract, WritesBytesAndPictures) {
    Viewer s(PeWithResources({{uint32_t{3}, uint32_t{1}, 0x409, Icon4()},
                              {uint32_t{3}, uint32_t{1}, 0x407, Icon4()},
                              {uint32_t{10}, uint32_t{2}, 0x409, Text8("data")}}));
    test::TempDir dir;
    std::ostringstream listing;
    EXPECT_EQ(dump::ExtractResources(s.ctx, (dir.Path() / "out").string(), listing), 5);
    const auto out = dir.Path() / "out";
    EXPECT_TRUE(std::filesystem::exists(out / "n1r1-2.png"));
    EXPECT_EQ(std::filesystem::file_size(out / "n2r2-1.bin"), 4u);
    EXPECT_EQ(std::filesystem::file_size(out / "n1r1-1.bin"), Icon4().size());
}

}  // namespace
}  // namespace ostrel
