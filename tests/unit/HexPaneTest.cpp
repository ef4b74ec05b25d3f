// What the hex view pane is handed: a node whose view shows the pane brings its
// own bytes or none, never those of the node clicked before; a load drops them.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "resources/HexDump.h"

namespace ostrel {
namespace {

TEST(HexPane, ARangeLeftUnsetShowsNothingAndEveryShowCounts) {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    // A plain DOS program: no format of its own claims the "sections" group.
    ASSERT_TRUE(LoadBytes(ctx, "a.exe", test::Mz(0x80)));
    // Like a section or directory view: the range is set only when it has bytes.
    ctx.views.AddChildren("sections", HexMode::Shown,
                          [](Context&, const TreeNode& node, NodeView& out) {
                              out.list.SetInfoValueColumns();
                              if (node.position == 1)
                                  out.hex_content = HexContent{true, 0x10, 0x20, {}};
                          });
    ctx.tree.AddNode(0, 0, "sections", "Sections", 3, 7);
    ctx.tree.AddNumberedNode("sections", "sec", 1, ".text");
    ctx.tree.AddNumberedNode("sections", "sec", 2, ".bss");

    const uint64_t shows = ctx.view.hex_shows;
    NodeClickKey(ctx, "sec1");
    EXPECT_TRUE(ctx.view.hex_visible);
    EXPECT_EQ(HexBytes(ctx).size(), 0x20u);
    EXPECT_EQ(ctx.view.hex_shows, shows + 1);

    NodeClickKey(ctx, "sec2");
    EXPECT_TRUE(ctx.view.hex_visible);
    EXPECT_TRUE(HexBytes(ctx).empty()) << "the bytes of .text must not stay on show";
    EXPECT_EQ(ctx.view.hex_shows, shows + 2);

    // Clicking the same node again is a new show (the pane goes back to its top);
    // a group node leaves the pane as it is.
    NodeClickKey(ctx, "sec1");
    EXPECT_EQ(ctx.view.hex_shows, shows + 3);
    NodeClickKey(ctx, "sections");
    EXPECT_EQ(ctx.view.hex_shows, shows + 3);
    EXPECT_EQ(HexBytes(ctx).size(), 0x20u);

    // A new file drops the range of the old one.
    ASSERT_TRUE(LoadBytes(ctx, "b.exe", test::Mz(0x80)));
    EXPECT_TRUE(ctx.view.hex.Empty());
    EXPECT_GT(ctx.view.hex_shows, shows + 3);
}

TEST(HexPane, CharacterColumnShowsDotsForWhatCannotBeDrawn) {
    struct Case {
        uint8_t byte;
        const char* text;
    };
    const Case cases[] = {
        {0x00, "."},
        {0x09, "."},
        {0x7F, "."},
        {0x41, "A"},
        {0x20, " "},
        {0xE9, "\xC3\xA9"},
        {0x80, "\xE2\x82\xAC"},  // the euro sign
        {0x81, "."},
        {0x8D, "."},
        {0x9D, "."},  // undefined in Windows-1252
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexCharText(c.byte), c.text) << "byte " << int(c.byte);
}

}  // namespace
}  // namespace ostrel
