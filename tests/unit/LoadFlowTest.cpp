#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/Errors.h"

namespace ostrel {
namespace {

std::vector<std::string> TopKeys(const Context& ctx) {
    std::vector<std::string> keys;
    for (int h : ctx.tree.Roots())
        keys.push_back(ctx.tree.Node(h).key);
    return keys;
}

TEST(LoadFlow, GenericNodesAndFileProperties) {
    test::TempDir dir;
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadData(ctx, dir.Write("a.exe", test::Mz(0x80, "PE\0\0")), true));
    const auto keys = TopKeys(ctx);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "file");
    EXPECT_EQ(keys[1], "ads");
    EXPECT_EQ(keys[2], "dos");
    EXPECT_EQ(ctx.tree.Node(ctx.tree.GetKeyNode("ads1")).caption, "::DATA$ ");
    EXPECT_TRUE(ctx.tree.Node(ctx.tree.GetKeyNode("ads")).expanded);

    // The load ends by showing the file's properties, sorted.
    std::vector<std::string> labels;
    for (size_t i = 0; i < ctx.list.Count(); ++i)
        labels.push_back(ctx.list.ItemText(i));
    EXPECT_EQ(labels, (std::vector<std::string>{"Attributes", "Date Create", "Date Last Access",
                                                "Date Last Write", "Filesize", "Number Of Links"}));
    EXPECT_EQ(ctx.list.Field(4, 1), "512.0 Bytes");
    EXPECT_TRUE(host.messages.empty());
}

TEST(LoadFlow, NoHeaderNodeForElfAndResFiles) {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadBytes(ctx, "a.so", test::Bytes{0x7F, 'E', 'L', 'F', 1, 1, 1}));
    EXPECT_EQ(ctx.tree.GetKeyNode("dos"), 0);
    ASSERT_TRUE(LoadBytes(ctx, "a.lnk", test::Bytes{0x4C, 0, 0, 0}));
    EXPECT_NE(ctx.tree.GetKeyNode("dos"), 0);
    EXPECT_FALSE(ctx.file.HasImage()) << "a shell link's image is discarded";
}

TEST(LoadFlow, FailuresLeaveAnEmptyTreeButStillEnterTheRecentList) {
    test::TempDir dir;
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    const std::string good = dir.Write("good.exe", test::Mz(0x40));
    ASSERT_TRUE(LoadData(ctx, good, true));
    const std::string missing = (dir.Path() / "missing.exe").string();
    EXPECT_FALSE(LoadData(ctx, missing, true));
    EXPECT_EQ(ctx.tree.Count(), 0u);
    EXPECT_EQ(ctx.current_file, missing);
    EXPECT_EQ(host.messages.back().text, "File not found!");
    EXPECT_EQ(ctx.recent.Caption(1), missing);
    EXPECT_EQ(ctx.recent.Caption(2), good);
    EXPECT_EQ(settings.Get("Settings/file1"), missing);
}

TEST(LoadFlow, TheLoadAsksAndTellsWhyAFileWasNotLoaded) {
    test::TempDir dir;
    const std::string big = dir.Write("big.bin", {});
    ASSERT_EQ(::truncate(big.c_str(), kMaxImageSize + 1), 0);
    const struct {
        std::string path;
        MsgAnswer answer;
        bool loaded;
        const char* text;
        const char* title;
        MsgIcon icon;
        MsgButtons buttons;
    } cases[] = {
        {(dir.Path() / "missing.exe").string(), MsgAnswer::Yes, false, "File not found!",
         "Quarn Ostrel", MsgIcon::Warning, MsgButtons::Ok},
        {dir.Path().string(), MsgAnswer::Yes, false, "File not found!", "Quarn Ostrel",
         MsgIcon::Warning, MsgButtons::Ok},
        {dir.Write("empty.exe", {}), MsgAnswer::Yes, false, "Filesize = 0 Bytes!", "Quarn Ostrel",
         MsgIcon::Warning, MsgButtons::Ok},
        {big, MsgAnswer::No, false, "File ist bigger then 40MB!\r\nLoad first 40MB?", "Ostrel",
         MsgIcon::Question, MsgButtons::YesNo},
        {big, MsgAnswer::Yes, true, "File ist bigger then 40MB!\r\nLoad first 40MB?", "Ostrel",
         MsgIcon::Question, MsgButtons::YesNo},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        host.answer = c.answer;
        MemorySettings settings;
        Context ctx(host, settings);
        EXPECT_EQ(LoadData(ctx, c.path, false), c.loaded) << c.path;
        ASSERT_EQ(host.messages.size(), 1u) << c.path;
        EXPECT_EQ(host.messages[0].text, c.text);
        EXPECT_EQ(host.messages[0].title, c.title);
        EXPECT_EQ(host.messages[0].icon, c.icon);
        EXPECT_EQ(host.messages[0].buttons, c.buttons);
    }
}

TEST(RecentFiles, ShiftsWithoutDeduplicationAndKeepsEmptySlots) {
    MemorySettings settings;
    RecentFiles recent;
    recent.Load(settings);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(recent.Caption(i), "") << "an empty entry has no caption of its own";
        EXPECT_FALSE(recent.Holds(i));
    }
    recent.Add(settings, "/a");
    recent.Add(settings, "/b");
    recent.Add(settings, "/b");
    EXPECT_EQ(recent.Caption(1), "/b");
    EXPECT_EQ(recent.Caption(2), "/b");
    EXPECT_EQ(recent.Caption(3), "/a");
    EXPECT_FALSE(recent.Holds(4));
    for (const char* p : {"/c", "/d", "/e", "/f"})
        recent.Add(settings, p);
    EXPECT_EQ(recent.Caption(1), "/f");
    EXPECT_EQ(recent.Caption(5), "/b");
    EXPECT_EQ(settings.Get("Settings/file5"), "/b");

    RecentFiles reloaded;
    reloaded.Load(settings);
    EXPECT_EQ(reloaded.Caption(3), "/d");
}

TEST(RecentFiles, EntriesFollowTheSettingsAfterEveryChange) {
    // The store changed behind the list's back (another window, a cleaned store):
    // the next reading or entry shows the settings as they are, with no name left over.
    MemorySettings settings;
    RecentFiles recent;
    for (const char* p : {"/a", "/b", "/c"})
        recent.Add(settings, p);
    settings.Set("Settings/file2", "");
    settings.Set("Settings/file3", "/z");
    recent.Load(settings);
    EXPECT_EQ(recent.Caption(1), "/c");
    EXPECT_FALSE(recent.Holds(2));
    EXPECT_EQ(recent.Caption(3), "/z");

    settings.Set("Settings/file1", "");
    recent.Add(settings, "/d");
    // The empty second entry is not moved, so the third keeps its name.
    for (int i = 1; i <= RecentFiles::kCount; ++i)
        EXPECT_EQ(recent.Caption(i), settings.Get("Settings/file" + std::to_string(i))) << i;
    EXPECT_EQ(recent.Caption(1), "/d");
    EXPECT_EQ(recent.Caption(4), "/z");
}

TEST(NodeClick, DispatchByKeyAndParent) {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadBytes(ctx, "a.exe", test::Mz(0x40)));
    int seen = 0;
    ctx.views.AddChildren("grp", HexMode::Shown,
                          [&](Context&, const TreeNode& node, NodeView& out) {
                              seen = node.position;
                              out.list.SetInfoValueColumns();
                              out.hex_content = HexContent{true, 2, 4, {}};
                          });
    ctx.tree.AddNode(0, 0, "grp", "Group", 3, 7);
    const int section = ctx.tree.AddNumberedNode("grp", "sec", 12, ".text");
    EXPECT_EQ(ctx.tree.GetNodeKey(section), "sec12");
    ctx.tree.AddNumberedNode("grp", "n", 3, "resource type");
    ctx.tree.AddResourceLeaf("n3", 1, "resource leaf");
    ctx.tree.AddNode(0, 0, "odd", "unknown group");
    ctx.tree.AddNodeEx("odd", "odd1", "unknown child");
    // A key is never read back for a position.
    EXPECT_EQ(ctx.tree.Node(ctx.tree.GetKeyNode("odd1")).position, 0);

    // The view as a value leaves the session as it was.
    const uint64_t list_generation = ctx.list.Generation();
    const bool hex_visible = ctx.view.hex_visible;
    const NodeView view = ViewOf(ctx, section);
    EXPECT_EQ(seen, 12);
    EXPECT_EQ(view.key, "sec12");
    EXPECT_EQ(view.hex, HexMode::Shown);
    EXPECT_EQ(view.hex_content.size, 4);
    EXPECT_EQ(view.list.ColumnCount(), 2);
    EXPECT_EQ(ctx.list.Generation(), list_generation);
    EXPECT_EQ(ctx.view.hex_visible, hex_visible);
    seen = 0;

    NodeClickKey(ctx, "sec12");
    EXPECT_EQ(seen, 12);
    EXPECT_TRUE(ctx.view.hex_visible);
    EXPECT_EQ(HexBytes(ctx).size(), 4u);

    NodeClickKey(ctx, "odd1");
    EXPECT_TRUE(ctx.view.hex_visible) << "unknown children leave the hex view as it is";
    EXPECT_EQ(ctx.list.ColumnCount(), 0);
    NodeClickKey(ctx, "odd");
    EXPECT_TRUE(ctx.view.hex_visible) << "unknown top-level keys leave the hex view as it is";

    NodeClickKey(ctx, "n3r1");
    EXPECT_TRUE(ctx.view.resource_visible);
    EXPECT_FALSE(ctx.view.list_visible);
    EXPECT_FALSE(ctx.view.hex_visible);
    EXPECT_EQ(ctx.view.resource_key, "n3r1");

    NodeClickKey(ctx, "file");
    EXPECT_FALSE(ctx.view.resource_visible);
    EXPECT_TRUE(ctx.view.list_visible);
    EXPECT_EQ(ctx.list.Count(), 6u);
}

TEST(NodeClick, AFailingViewIsReportedAndTheWindowGoesOn) {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadBytes(ctx, "a.exe", test::Mz(0x40)));
    ctx.views.AddTopLevel("dos",
                          [](Context&, const TreeNode&, NodeView&) { throw std::bad_alloc(); });
    NodeClickKey(ctx, "dos");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Error 7 (Out of memory) in procedure Tree_NodeClick of Formular frmMain");
}

TEST(DataStreams, MainStreamAndUserAttributes) {
    test::TempDir dir;
    const std::string path = dir.Write("a.exe", test::Mz(0x40, {}, 100));
    const bool has_xattr =
        ::setxattr(path.c_str(), "user.Zone.Identifier", "[ZoneTransfer]", 14, 0) == 0;
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadData(ctx, path, false));
    ASSERT_FALSE(ctx.streams.empty());
    auto view = ViewOfNode(ctx, ctx.tree.GetKeyNode("ads1"));
    ASSERT_TRUE(view.list);
    EXPECT_EQ(view.list->RowText(0), "Attributes\tNormal Attribute");
    EXPECT_EQ(view.list->RowText(1), "ID\t::DATA$");
    EXPECT_EQ(view.list->RowText(3), "Size\t100.0 Bytes");
    ASSERT_TRUE(view.hex);
    EXPECT_EQ(view.hex->size(), 100u);
    if (!has_xattr) GTEST_SKIP() << "this file system keeps no user attributes";
    ASSERT_EQ(ctx.streams.size(), 2u);
    EXPECT_EQ(ctx.tree.Node(ctx.tree.GetKeyNode("ads2")).caption,
              "Alternate Data :Zone.Identifier");
    view = ViewOfNode(ctx, ctx.tree.GetKeyNode("ads2"));
    ASSERT_TRUE(view.hex);
    EXPECT_EQ(std::string(view.hex->begin(), view.hex->end()), "[ZoneTransfer]");
}

}  // namespace
}  // namespace ostrel
