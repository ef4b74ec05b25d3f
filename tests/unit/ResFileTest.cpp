// Compiled resource files built byte by byte: padding, named types and names,
// languages, and walks that must end.
#include <gtest/gtest.h>

#include "LoadedSession.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "resources/ResFile.h"
#include "resources/Resource.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Put16;
using test::Put32;

Bytes Opening() {
    Bytes b(32, 0);
    Put32(b, 4, 32);
    Put32(b, 8, 0xFFFF);
    Put32(b, 12, 0xFFFF);
    return b;
}

void Pad(Bytes& b) {
    while (b.size() % 4)
        b.push_back(0);
}

// One record; a type or name of 0 is given by `type_name` / `name_text` instead.
void Record(Bytes& b, uint16_t type, uint16_t name, uint32_t data_size, uint16_t language = 0x409,
            std::u16string_view type_name = {}, std::u16string_view name_text = {}) {
    Pad(b);
    Bytes h(8, 0);
    auto put_id = [&](uint16_t id, std::u16string_view text) {
        if (text.empty()) {
            Put16(h, h.size(), 0xFFFF);
            Put16(h, h.size(), id);
        } else {
            for (char16_t c : text)
                Put16(h, h.size(), c);
            Put16(h, h.size(), 0);
        }
    };
    put_id(type, type_name);
    put_id(name, name_text);
    while (h.size() % 4)
        h.push_back(0);
    const size_t fixed = h.size();
    h.resize(fixed + 16, 0);
    Put16(h, fixed + 4, 0x1030);
    Put16(h, fixed + 6, language);
    Put32(h, 0, data_size);
    Put32(h, 4, static_cast<uint32_t>(h.size()));
    b.insert(b.end(), h.begin(), h.end());
    for (uint32_t i = 0; i < data_size; ++i)
        b.push_back(static_cast<uint8_t>(0xA0 + i % 16));
}

struct Session : test::LoadedSession {};

TEST(ResFile, RecordsGroupedByTypeAcrossPadding) {
    Bytes b = Opening();
    Record(b, 3, 1, 5);                           // icon, 3 bytes of padding behind it
    Record(b, 14, 1, 0x100);                      // group icon whose size has a zero low byte
    Record(b, 3, 2, 7, 0x407);                    // a second icon
    Record(b, 0, 7, 4, 0x407, u"MYTYPE");         // a type given by name
    Record(b, 240, 2, 1);                         // a type without a name
    Record(b, 10, 0, 3, 0x409, {}, u"TGIFVIEW");  // a resource named by text
    Pad(b);
    b.resize(b.size() + 40, 0);  // zero padding up to the end: no extra record
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "app.res", b));
    ASSERT_EQ(s.ctx.file.GetFileType(), fmt::kRes);
    EXPECT_EQ(s.ctx.tree.Node(s.ctx.tree.GetKeyNode("rfile")).image, 15);
    EXPECT_EQ(s.Children("res"),
              (std::vector<std::string>{"nIcon=Icon", "nGroup Icon=Group Icon", "nMYTYPE=MYTYPE",
                                        "nOther (240)=Other (240)", "nRC Data=RC Data"}));
    EXPECT_FALSE(s.ctx.tree.Node(s.ctx.tree.GetKeyNode("res")).expanded);
    EXPECT_EQ(s.Children("nIcon"), (std::vector<std::string>{"nIconr1=1", "nIconr3=2"}));
    EXPECT_EQ(s.Children("nRC Data"), (std::vector<std::string>{"nRC Datar6=TGIFVIEW"}));
    EXPECT_EQ(s.ctx.tree.Node(s.ctx.tree.GetKeyNode("nIconr1")).tag, "1");

    const clsRes_Info& res = *s.ctx.res;
    ASSERT_EQ(res.ResourceCount(), 6);
    EXPECT_EQ(res.ResourceOffset(1), 64);
    EXPECT_EQ(res.ResourceSize(2), 0x100u);
    EXPECT_EQ(res.ResourceTypeID(4), 0u) << "a type given by name has number 0";
    EXPECT_EQ(res.ResourceLanguage(3), "German (Germany)");
    EXPECT_EQ(res.ResourceLanguageID(4), 0x407) << "fields behind a named type are aligned";
    EXPECT_EQ(res.ResourceType(9), "n/a ERROR");

    const ResourceLocator* locator = ResourceLocatorOf(s.ctx);
    ASSERT_EQ(locator, s.ctx.res.get());
    const auto group = locator->LocateResourceByTypeAndName(14, "1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->offset, res.ResourceOffset(2));
    EXPECT_EQ(group->language, 0x409);
    EXPECT_EQ(b[static_cast<size_t>(group->offset)], 0xA0);
    EXPECT_EQ(locator->LocateResourceByTypeAndName(10, "TGIFVIEW")->size, 3);
    // Resource leaves hand over to the resource viewer, type nodes show nothing.
    EXPECT_TRUE(ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("nIconr1")).resource);
    EXPECT_FALSE(ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("nIcon")).list);
}

TEST(ResFile, OnlyTheOpeningRecord) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "empty.res", Opening()));
    ASSERT_NE(s.ctx.tree.GetKeyNode("res"), 0);
    EXPECT_TRUE(s.Children("res").empty());
}

TEST(ResFile, WalksEndOnHeadersThatCannotMoveOn) {
    // Header sizes of 0 (and data size 0) would never move the walk on.
    Bytes b = Opening();
    Record(b, 6, 1, 8);
    Bytes stuck(32, 0);
    stuck[0] = 1;
    Put32(stuck, 8, 0xFFFF);
    b.insert(b.end(), stuck.begin(), stuck.end());
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "bad.res", b));
    EXPECT_EQ(s.ctx.res->ResourceCount(), 1);

    // A type name that runs to the end of the file, and sizes past the end.
    Bytes tail = Opening();
    Put32(tail, 32, 0xFFFFFFFF), Put32(tail, 36, 0xFFFFFF00);
    Put16(tail, 40, 'A'), Put16(tail, 42, 0x4E2D);
    ASSERT_TRUE(LoadBytes(s.ctx, "tail.res", tail));
    ASSERT_EQ(s.ctx.res->ResourceCount(), 1);
    EXPECT_EQ(s.ctx.res->ResourceType(1), "A\u4E2D") << "characters above 255 are kept";
}

}  // namespace
}  // namespace ostrel
