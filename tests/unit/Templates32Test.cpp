// The 32-bit menu and dialog templates (standard and extended), the 16-bit ones
// widened into their shape, the control kinds the preview draws, and the resource
// viewer's model of a compiled resource file's menu and dialog.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "LoadedSession.h"
#include "TemplateBuilder.h"
#include "Templates.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "resources/ResourceView.h"
#include "resources/Templates32.h"

namespace ostrel {
namespace {

using test::BuildDialogTemplate;
using test::BuildMenuExTemplate;
using test::BuildMenuTemplate;
using test::Bytes;
using test::TemplateControl;
using test::TemplateDialog;

// A dialog whose caption and control texts have odd lengths, so every control
// after the first needs padding to start on a multiple of four.
TemplateDialog SampleDialog(bool extended) {
    TemplateDialog d;
    d.extended = extended;
    d.x = 10, d.y = 20, d.cx = 180, d.cy = 90;
    d.menu = uint16_t{7};
    d.caption = u"Odd";
    d.help_id = 77;
    d.ex_style = 0x100;
    d.weight = 700, d.italic = 1, d.charset = 0xEE;
    using test::Control;
    d.controls = {
        Control(0x50010001, 120, 70, 50, 14, 1, uint16_t{0x80}, u"OK"),
        // An icon given by number, with an ID wider than a word.
        Control(0x50000003, 5, 5, 20, 20, 70000, uint16_t{0x82}, uint16_t{101}),
        Control(0x40000000, 5, 30, 100, 40, 12, u"SysListView32", u"", {0xAA, 0xBB}, 0x200, 9),
        Control(0x58010080, 5, 75, 60, 12, 13, uint16_t{0x81}, u"edit"),  // disabled
    };
    return d;
}

TEST(Templates32, StandardAndExtendedDialogs) {
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "standard");
        const Bytes bytes = BuildDialogTemplate(SampleDialog(extended));
        const DialogTemplate d = DecodeDialog32(bytes);
        EXPECT_TRUE(d.complete) << d.problem;
        EXPECT_EQ(d.layout, extended ? TemplateLayout::Extended : TemplateLayout::Standard);
        EXPECT_EQ(d.style, 0x80C80040u);
        EXPECT_EQ(d.ex_style, 0x100u);
        EXPECT_EQ(d.help_id, extended ? 77u : 0u);
        EXPECT_EQ(d.declared, 4);
        EXPECT_EQ(std::make_tuple(d.x, d.y, d.cx, d.cy), std::make_tuple(10, 20, 180, 90));
        EXPECT_EQ(d.menu, "#7");
        EXPECT_EQ(d.caption, "Odd");
        EXPECT_TRUE(d.has_font);
        EXPECT_EQ(d.point_size, 8);
        EXPECT_EQ(d.font, "MS Shell Dlg");
        EXPECT_EQ(d.weight, extended ? 700 : 0);
        EXPECT_EQ(d.italic, extended);
        EXPECT_EQ(d.charset, extended ? 0xEE : 0);
        ASSERT_EQ(d.controls.size(), 4u);
        for (const DialogControl& c : d.controls)
            EXPECT_EQ(c.offset % 4, 0u) << c.offset;
        EXPECT_EQ(d.controls.back().offset + d.controls.back().length, bytes.size());

        const DialogControl& ok = d.controls[0];
        EXPECT_EQ(ok.class_name, "BUTTON");
        EXPECT_EQ(ok.text, "OK");
        EXPECT_EQ(ok.Kind(), ControlKind::DefaultPushButton);
        EXPECT_EQ(std::make_tuple(ok.x, ok.y, ok.cx, ok.cy), std::make_tuple(120, 70, 50, 14));
        const DialogControl& icon = d.controls[1];
        EXPECT_EQ(icon.text_id, 101);
        EXPECT_EQ(icon.text, "");
        EXPECT_EQ(icon.Kind(), ControlKind::StaticImage);
        // Only the extended template stores a control ID wider than a word.
        EXPECT_EQ(icon.id, extended ? 70000u : 70000u & 0xFFFF);
        const DialogControl& list = d.controls[2];
        EXPECT_EQ(list.class_atom, 0);
        EXPECT_EQ(list.class_name, "SysListView32");
        EXPECT_EQ(list.Kind(), ControlKind::ListView);
        EXPECT_EQ(list.extra_size, 2u);
        EXPECT_EQ(list.ex_style, 0x200u);
        EXPECT_EQ(list.help_id, extended ? 9u : 0u);
        EXPECT_FALSE(list.Visible());
        const DialogControl& edit = d.controls[3];
        EXPECT_EQ(edit.text, "edit");
        EXPECT_TRUE(edit.Visible());
        EXPECT_TRUE(edit.Disabled());
    }
}

TEST(Templates32, DamagedDialogsKeepWhatWasRead) {
    const Bytes whole = BuildDialogTemplate(SampleDialog(false));
    const DialogTemplate full = DecodeDialog32(whole);
    ASSERT_EQ(full.controls.size(), 4u);
    TemplateDialog huge = SampleDialog(true);
    huge.declared = 0xFFFF;
    TemplateDialog no_font = SampleDialog(false);
    no_font.style &= ~0x40u;  // without DS_SETFONT no font fields are read
    no_font.controls.clear();
    Bytes long_extra = whole;
    long_extra[full.controls[2].offset + full.controls[2].length - 4] = 0x40;  // 0x40 bytes
    // The last control ends on a word boundary; a fifth one declared must first
    // pad to four bytes, which the data do not hold.
    Bytes padding_past_end = whole;
    padding_past_end[8] = 5;

    struct Case {
        const char* name;
        Bytes bytes;
        size_t controls;
        const char* problem;
    };
    const Case cases[] = {
        {"header cut in the caption", Bytes(whole.begin(), whole.begin() + 24), 0,
         "the header passes the end of the data"},
        {"empty", Bytes{}, 0, "the header passes the end of the data"},
        {"last control cut", Bytes(whole.begin(), whole.end() - 1), 3,
         "control 4 of 4 passes the end of the data"},
        {"a count of 65535 over four controls", BuildDialogTemplate(huge), 4,
         "control 5 of 65535 passes the end of the data"},
        {"creation data longer than the rest", long_extra, 2,
         "control 3 of 4 passes the end of the data"},
        {"alignment padding past the end", padding_past_end, 4,
         "control 5 of 5 passes the end of the data"},
        {"no font", BuildDialogTemplate(no_font), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogTemplate d = DecodeDialog32(c.bytes);
        EXPECT_EQ(d.controls.size(), c.controls);
        EXPECT_EQ(d.problem, c.problem);
        EXPECT_EQ(d.complete, std::string(c.problem).empty());
        for (const DialogControl& control : d.controls)
            EXPECT_LE(control.offset + control.length, c.bytes.size());
    }
    const DialogTemplate bare = DecodeDialog32(BuildDialogTemplate(no_font));
    EXPECT_FALSE(bare.has_font);
    EXPECT_EQ(bare.font, "");
    EXPECT_EQ(bare.header_length, BuildDialogTemplate(no_font).size());
}

TEST(Templates32, ControlKindsByClassAndStyle) {
    struct Case {
        test::NameOrNumber cls;
        uint32_t style;
        ControlKind kind;
    };
    const Case cases[] = {
        {uint16_t{0x80}, 0x0, ControlKind::PushButton},
        {uint16_t{0x80}, 0x1, ControlKind::DefaultPushButton},
        {uint16_t{0x80}, 0x3, ControlKind::CheckBox},
        {uint16_t{0x80}, 0x6, ControlKind::CheckBox},
        {uint16_t{0x80}, 0x9, ControlKind::RadioButton},
        {uint16_t{0x80}, 0x7, ControlKind::GroupBox},
        {uint16_t{0x80}, 0xB, ControlKind::PushButton},  // owner-drawn
        {uint16_t{0x81}, 0x0, ControlKind::Edit},
        {uint16_t{0x81}, 0x4, ControlKind::MultiLineEdit},
        {uint16_t{0x82}, 0x1, ControlKind::StaticText},
        {uint16_t{0x82}, 0x7, ControlKind::StaticFrame},
        {uint16_t{0x82}, 0x10, ControlKind::StaticFrame},
        {uint16_t{0x82}, 0xE, ControlKind::StaticImage},
        {uint16_t{0x83}, 0x0, ControlKind::ListBox},
        {uint16_t{0x84}, 0x1, ControlKind::ScrollBar},
        {uint16_t{0x85}, 0x3, ControlKind::ComboBox},
        {uint16_t{0x99}, 0x0, ControlKind::Unknown},  // another atom
        // Predefined classes given by name, in any case.
        {u"button", 0x2, ControlKind::CheckBox},
        {u"STATIC", 0x3, ControlKind::StaticImage},
        {u"SysTreeView32", 0x0, ControlKind::TreeView},
        {u"msctls_progress32", 0x0, ControlKind::Progress},
        {u"msctls_trackbar32", 0x0, ControlKind::Trackbar},
        {u"SysTabControl32", 0x0, ControlKind::Tab},
        {u"msctls_updown32", 0x0, ControlKind::UpDown},
        {u"RichEdit20W", 0x0, ControlKind::RichEdit},
        {u"MyOwnClass", 0x0, ControlKind::Unknown},
    };
    TemplateDialog d;
    d.style = 0;
    for (const Case& c : cases) {
        TemplateControl control;
        control.style = c.style;
        control.cls = c.cls;
        d.controls.push_back(control);
    }
    const DialogTemplate decoded = DecodeDialog32(BuildDialogTemplate(d));
    ASSERT_EQ(decoded.controls.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(decoded.controls[i].Kind(), cases[i].kind)
            << i << " " << decoded.controls[i].class_name;
    EXPECT_EQ(decoded.controls[16].class_name, "#153");
}

TEST(Templates32, StandardMenuNestsAndStopsOnDamage) {
    using namespace menu32;
    const auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v); };
    const Bytes good = BuildMenuTemplate({{u16(kPopup), 0, u"&File"},
                                          {0, 100, u"&Open\tCtrl+O"},
                                          {0, 0, u""},
                                          {u16(kPopup | kEnd), 0, u"&Recent"},
                                          {u16(kGrayed | kEnd), 101, u"None"},
                                          {u16(kPopup | kEnd), 0, u"&Help"},
                                          {u16(kEnd | kChecked), 102, u"&About"}});
    const MenuTemplate menu = DecodeMenu32(good);
    EXPECT_TRUE(menu.complete) << menu.problem;
    EXPECT_EQ(menu.layout, TemplateLayout::Standard);
    ASSERT_EQ(menu.items.size(), 7u);
    std::vector<int> depths;
    for (const MenuItem& item : menu.items)
        depths.push_back(item.depth);
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 1, 1, 2, 0, 1}));
    EXPECT_EQ(menu.items[1].text, "&Open\tCtrl+O");
    EXPECT_EQ(menu.items[1].id, 100u);
    EXPECT_TRUE(menu.items[2].Separator());
    EXPECT_TRUE(menu.items[4].Grayed());
    EXPECT_TRUE(menu.items[6].Checked());
    EXPECT_EQ(MenuItemFlagsText(menu.items[4], menu.layout), "GRAYED / END");
    EXPECT_EQ(menu.items.back().offset + menu.items.back().length, good.size());

    std::vector<test::TemplateMenuItem> deep(100, {u16(kPopup), 0, u"x"});
    std::vector<test::TemplateMenuItem> endless(70000, {0, 1, u""});
    struct Case {
        const char* name;
        Bytes bytes;
        size_t items;
        const char* problem;
    };
    const Case cases[] = {
        {"cut in a text", Bytes(good.begin(), good.end() - 3), 6,
         "the item at offset 100 passes the end of the data"},
        {"no end flag", BuildMenuTemplate({{u16(kPopup), 0, u"File"}, {0, 1, u"Open"}}), 2,
         "no end flag closes the menu"},
        {"popups nested past any menu", BuildMenuTemplate(deep), 65, "popups nest deeper than 64"},
        {"more items than any menu", BuildMenuTemplate(endless), 65536, "more than 65536 items"},
        {"a header only", Bytes{0, 0}, 0, "the header passes the end of the data"},
        {"another version", Bytes{2, 0, 0, 0}, 0, "unknown menu template version 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuTemplate m = DecodeMenu32(c.bytes);
        EXPECT_EQ(m.items.size(), c.items);
        EXPECT_EQ(m.problem, c.problem);
        EXPECT_FALSE(m.complete);
    }
}

TEST(Templates32, ExtendedMenuAlignsItemsAndCarriesHelpIds) {
    using namespace menu32;
    const Bytes good = BuildMenuExTemplate({{0, 0, 0, kExPopup | kExLast, u"&Edit", 500},
                                            {0, kStateChecked, 70001, 0, u"Cu&t"},
                                            {kSeparator, 0, 0, 0, u""},
                                            {0, 0, 0, kExPopup, u"Su&b", 501},
                                            {0, kStateGrayed, 70002, kExLast, u"Deep"},
                                            {kRadioCheck, 0, 70003, kExLast, u"Last"}},
                                           42);
    const MenuTemplate menu = DecodeMenu32(good);
    EXPECT_TRUE(menu.complete) << menu.problem;
    EXPECT_EQ(menu.layout, TemplateLayout::Extended);
    EXPECT_EQ(menu.help_id, 42u);
    ASSERT_EQ(menu.items.size(), 6u);
    std::vector<int> depths;
    for (const MenuItem& item : menu.items) {
        depths.push_back(item.depth);
        EXPECT_EQ(item.offset % 4, 0u);
    }
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 1, 1, 2, 1}));
    EXPECT_TRUE(menu.items[0].popup);
    EXPECT_EQ(menu.items[0].help_id, 500u);
    EXPECT_EQ(menu.items[3].help_id, 501u);
    EXPECT_EQ(menu.items[1].id, 70001u);
    EXPECT_TRUE(menu.items[1].Checked());
    EXPECT_TRUE(menu.items[2].Separator());
    EXPECT_TRUE(menu.items[4].Grayed());
    EXPECT_EQ(menu.items[5].text, "Last");
    EXPECT_EQ(MenuItemFlagsText(menu.items[0], menu.layout), "POPUP / END");
    EXPECT_EQ(MenuItemFlagsText(menu.items[3], menu.layout), "POPUP");
    EXPECT_EQ(MenuItemFlagsText(menu.items[4], menu.layout), "MFS_GRAYED / END");

    // Cut inside the last item, and a header whose offset points past the data.
    const MenuTemplate cut = DecodeMenu32(Bytes(good.begin(), good.end() - 2));
    EXPECT_EQ(cut.items.size(), 5u);
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.problem, "the item at offset " + std::to_string(menu.items[5].offset) +
                               " passes the end of the data");
    const MenuTemplate far = DecodeMenu32(Bytes{1, 0, 0xFF, 0xFF, 0, 0, 0, 0});
    EXPECT_TRUE(far.items.empty());
    EXPECT_EQ(far.problem, "the header passes the end of the data");
}

TEST(Templates32, SixteenBitTemplatesWiden) {
    Bytes menu16 = {0, 0, 0, 0};
    menu16.insert(menu16.end(), {0x10, 0, 'F', 0, 0x80, 0, 5, 0, 'Q', 0});
    const MenuTemplate menu = WidenMenu(DecodeMenu16(menu16));
    EXPECT_EQ(menu.layout, TemplateLayout::Narrow);
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_FALSE(menu.complete);  // the popup's level is still open
    EXPECT_TRUE(menu.items[0].popup);
    EXPECT_TRUE(menu.items[1].last);
    EXPECT_EQ(menu.items[1].id, 5u);
    EXPECT_EQ(menu.items[1].depth, 1);

    Bytes d = {0x40, 0, 0xC8, 0x80, 1, 1, 0, 2, 0, 100, 0, 50, 0};
    d.insert(d.end(), {0, 0, 'T', 0, 8, 0, 'H', 0});
    d.insert(d.end(), {3, 0, 4, 0, 40, 0, 12, 0, 1, 0, 1, 0, 0, 0x50, 0x80, 'O', 'K', 0, 0});
    const DialogTemplate dialog = WidenDialog(DecodeDialog16(d));
    EXPECT_TRUE(dialog.complete) << dialog.problem;
    EXPECT_EQ(dialog.layout, TemplateLayout::Narrow);
    EXPECT_EQ(dialog.caption, "T");
    EXPECT_EQ(dialog.font, "H");
    EXPECT_EQ(dialog.cx, 100);
    ASSERT_EQ(dialog.controls.size(), 1u);
    EXPECT_EQ(dialog.controls[0].Kind(), ControlKind::DefaultPushButton);
    EXPECT_EQ(dialog.controls[0].text, "OK");
    EXPECT_EQ(dialog.controls[0].cx, 40);
}

// A compiled resource file: the opening record, then one record per resource.
Bytes ResFile(const std::vector<std::pair<uint16_t, Bytes>>& resources) {
    Bytes b(32, 0);
    test::Put32(b, 4, 32), test::Put32(b, 8, 0xFFFF), test::Put32(b, 12, 0xFFFF);
    uint16_t name = 0;
    for (const auto& [type, data] : resources) {
        while (b.size() % 4)
            b.push_back(0);
        const size_t h = b.size();
        b.resize(h + 32, 0);
        test::Put32(b, h, static_cast<uint32_t>(data.size()));
        test::Put32(b, h + 4, 32);
        test::Put16(b, h + 8, 0xFFFF), test::Put16(b, h + 10, type);
        test::Put16(b, h + 12, 0xFFFF), test::Put16(b, h + 14, ++name);
        test::Put16(b, h + 20, 0x1030), test::Put16(b, h + 22, 0x409);
        b.insert(b.end(), data.begin(), data.end());
    }
    return b;
}

using Session = test::LoadedSession;

// A compiled resource file with a dialog and a menu: the viewer's model carries
// both decoded, beside the hex view and the text pane it showed before.
TEST(Templates32, ResourceViewModelDecodesMenusAndDialogs) {
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "ui.res",
                          ResFile({{5, BuildDialogTemplate(SampleDialog(true))},
                                   {4, BuildMenuTemplate({{0x80, 9, u"Quit"}})}})));
    ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("nDialogr1"));
    const ResourceViewModel& model = *s.ctx.resource_view;
    EXPECT_EQ(model.pane, ResourcePane::Hex);
    ASSERT_TRUE(model.dialog);
    EXPECT_FALSE(model.menu);
    EXPECT_EQ(model.dialog->caption, "Odd");
    EXPECT_EQ(model.dialog->controls.size(), 4u);

    ViewOfNode(s.ctx, s.ctx.tree.GetKeyNode("nMenur2"));
    EXPECT_EQ(model.pane, ResourcePane::Text);
    EXPECT_FALSE(model.dialog);
    ASSERT_TRUE(model.menu);
    ASSERT_EQ(model.menu->items.size(), 1u);
    EXPECT_EQ(model.menu->items[0].text, "Quit");
}

// ostrel-dump --template: the text lines and the JSON object of a dialog and an
// extended menu, and the statuses of keys that name no template.
TEST(Templates32, DumpPrintsTemplatesAsTextAndJson) {
    using namespace menu32;
    Session s;
    ASSERT_TRUE(
        LoadBytes(s.ctx, "ui.res",
                  ResFile({{5, BuildDialogTemplate(SampleDialog(true))},
                           {4, BuildMenuExTemplate({{0, 0, 0, kExPopup | kExLast, u"&Edit", 500},
                                                    {0, 0, 70001, 0, u"Cu&t\tCtrl+X"},
                                                    {0, 0, 0, kExPopup | kExLast, u"More", 501},
                                                    {0, kStateGrayed, 70002, kExLast, u"Deep"}})},
                           {10, Bytes{1, 2, 3}}})));
    std::ostringstream text;
    std::string error;
    ASSERT_EQ(dump::PrintTemplate(s.ctx, "nDialogr1", false, text, error), 0) << error;
    const std::string dialog = text.str();
    for (const char* line : {
             "Language\tEnglish (United States)\n",
             "Template\tdialog, extended\n",
             "Help ID\t77\n",
             "Menu\t#7\n",
             "Font\t8 pt \"MS Shell Dlg\", weight 700, italic, charset 238\n",
             "Controls\t4 of 4\n",
             "1\tdefault push button\tBUTTON\tOK\t1\t120, 70\t50 x 14\t0x50010001\t0x00000000\t0\t"
             "visible\n",
             "2\timage\tSTATIC\t#101\t70000\t",
             "\t0x00000200\t9\thidden\n",
             "4\tedit\tEDIT\tedit\t13\t5, 75\t60 x 12\t0x58010080\t0x00000000\t0\tvisible, "
             "disabled\n",
         })
        EXPECT_NE(dialog.find(line), std::string::npos) << line << "\n" << dialog;

    std::ostringstream menu_text;
    ASSERT_EQ(dump::PrintTemplate(s.ctx, "nMenur2", false, menu_text, error), 0) << error;
    EXPECT_NE(menu_text.str().find("Item\tID\tFlags\tHelp ID\n&Edit\t\tPOPUP / END\t500\n"
                                   "    Cu&t\\tCtrl+X\t70001\t\t\n"
                                   "    More\t\tPOPUP / END\t501\n"
                                   "        Deep\t70002\tMFS_GRAYED / END\t\n"),
              std::string::npos)
        << menu_text.str();

    std::ostringstream json_text;
    ASSERT_EQ(dump::PrintTemplate(s.ctx, "nMenur2", true, json_text, error), 0) << error;
    const auto json = nlohmann::json::parse(json_text.str());
    EXPECT_EQ(json["key"], "nMenur2");
    const auto& menu = json["languages"][0]["menu"];
    EXPECT_EQ(menu["layout"], "extended");
    EXPECT_EQ(menu["complete"], true);
    ASSERT_EQ(menu["items"].size(), 1u);
    EXPECT_EQ(menu["items"][0]["helpId"], 500);
    ASSERT_EQ(menu["items"][0]["items"].size(), 2u);
    EXPECT_EQ(menu["items"][0]["items"][1]["items"][0]["text"], "Deep");
    EXPECT_EQ(menu["items"][0]["items"][1]["items"][0]["id"], 70002);

    std::ostringstream dialog_json;
    ASSERT_EQ(dump::PrintTemplate(s.ctx, "nDialogr1", true, dialog_json, error), 0);
    const auto d = nlohmann::json::parse(dialog_json.str())["languages"][0]["dialog"];
    EXPECT_EQ(d["controls"].size(), 4u);
    EXPECT_EQ(d["controls"][1]["textId"], 101);
    EXPECT_EQ(d["controls"][2]["kind"], "list view");
    EXPECT_EQ(d["font"]["weight"], 700);

    std::ostringstream none;
    EXPECT_EQ(dump::PrintTemplate(s.ctx, "nothere", false, none, error), 2);
    EXPECT_EQ(dump::PrintTemplate(s.ctx, "res", false, none, error), 1);
    EXPECT_EQ(error, "the node \"res\" is not a resource");
    EXPECT_EQ(dump::PrintTemplate(s.ctx, "nRC Datar3", false, none, error), 1);
    EXPECT_EQ(error, "the resource \"nRC Datar3\" is neither a menu nor a dialog held in the file");
    EXPECT_TRUE(none.str().empty());
}

}  // namespace
}  // namespace ostrel
