#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/Diagnostics.h"

namespace ostrel {
namespace {

TEST(Diagnostics, TheSinkSeesEveryEntryAsItIsRecorded) {
    Diagnostics d;
    std::vector<std::string> seen;
    d.SetSink([&](const Diagnostic& e) {
        seen.push_back(e.text);
        EXPECT_EQ(d.Entries().back().text, e.text) << "kept before the sink sees it";
    });
    d.Add(Diagnostic::Note(DiagnosticKind::Damage, "cut", 0x40));
    d.Add(Diagnostic::Message(DiagnosticKind::Failure, "box", "Title", MsgIcon::Warning));
    EXPECT_EQ(seen, (std::vector<std::string>{"cut", "box"}));
    EXPECT_FALSE(d.Entries()[0].message);
    EXPECT_EQ(d.Entries()[0].place, 0x40);
    EXPECT_TRUE(d.Entries()[1].message);
    EXPECT_EQ(d.Entries()[1].place, -1);

    // A damaged file may record without end: the list keeps the first entries, the
    // sink still sees every one.
    for (size_t i = d.Entries().size(); i < Diagnostics::kMaxEntries + 3; ++i)
        d.Add(Diagnostic::Note(DiagnosticKind::Damage, "again", static_cast<int64_t>(i)));
    EXPECT_EQ(d.Entries().size(), Diagnostics::kMaxEntries);
    EXPECT_EQ(d.Dropped(), 3u);
    EXPECT_EQ(seen.size(), Diagnostics::kMaxEntries + 3);
    d.Clear();
    EXPECT_TRUE(d.Entries().empty());
    EXPECT_EQ(d.Dropped(), 0u);
}

TEST(Diagnostics, TheSessionShowsMessageEntriesThereAndThen) {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ctx.diagnostics.Add(Diagnostic::Note(DiagnosticKind::Damage, "recorded only"));
    EXPECT_TRUE(host.messages.empty());
    ctx.diagnostics.Add(Diagnostic::Message(DiagnosticKind::Failure, "53 = File not found",
                                            "Fehler ReadFile", MsgIcon::Warning));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "53 = File not found");
    EXPECT_EQ(host.messages[0].title, "Fehler ReadFile");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ctx.diagnostics.Entries().size(), 2u);
}

TEST(Diagnostics, AnEntryRecordedAgainIsKeptOnceAndNamesItsStructure) {
    Diagnostics d;
    int seen = 0;
    d.SetSink([&](const Diagnostic&) { ++seen; });
    {
        const Diagnostics::Scope scope(d, "Segments \u203A CODE");
        d.Add(Diagnostic::Note(DiagnosticKind::Damage, "cut", 0x40));
        d.Add(Diagnostic::Note(DiagnosticKind::Damage, "cut", 0x40));
        d.Add(Diagnostic::Note(DiagnosticKind::Damage, "cut", 0x40).About("Imports", 20));
    }
    d.Add(Diagnostic::Note(DiagnosticKind::Damage, "cut", 0x80));
    EXPECT_EQ(seen, 4) << "the sink sees every entry";
    ASSERT_EQ(d.Entries().size(), 3u);
    EXPECT_EQ(d.Entries()[0].structure, "Segments \u203A CODE");
    EXPECT_EQ(d.Entries()[1].structure, "Imports");
    EXPECT_EQ(d.Entries()[1].length, 20);
    EXPECT_EQ(d.Entries()[2].structure, "") << "the scope ends with its block";
}

TEST(Diagnostics, AReportOfDamageIsShownOncePerLoad) {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    auto add = [&](Diagnostic d) { ctx.diagnostics.Add(std::move(d)); };
    for (int i = 0; i < 3; ++i) {
        add(Diagnostic::Message(DiagnosticKind::Damage, "bufferoverflow", kDefaultTitle,
                                MsgIcon::None, 0x100 * i));
        add(Diagnostic::Message(DiagnosticKind::Failure, "Error 9", kDefaultTitle));
        // What answers the user's action comes every time, and so does a notice.
        add(Diagnostic::Message(DiagnosticKind::Damage, "No Sections Loaded", kDefaultTitle,
                                MsgIcon::Information)
                .EachTime());
        add(Diagnostic::Message(DiagnosticKind::Notice, "C:\\target.exe"));
    }
    std::vector<std::string> texts;
    for (const auto& m : host.messages)
        texts.push_back(m.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"bufferoverflow", "Error 9", "No Sections Loaded",
                                        "C:\\target.exe", "No Sections Loaded", "C:\\target.exe",
                                        "No Sections Loaded", "C:\\target.exe"}));
    // Each report stays in the list with the place it is about.
    EXPECT_EQ(ctx.diagnostics.Entries().size(), 6u);
    // A new load shows the report again.
    host.messages.clear();
    ctx.diagnostics.Clear();
    add(Diagnostic::Message(DiagnosticKind::Damage, "bufferoverflow"));
    EXPECT_EQ(host.messages.size(), 1u);
}

// Stepping through every node of a damaged NE file, as the arrow keys do: each report
// comes in one box, and the diagnostics node lists every one with its structure and
// bytes.
TEST(Diagnostics, SteppingThroughADamagedFileShowsEachReportOnce) {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadBytes(ctx, "damaged.exe", test::DamagedNe(30, 39)));
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text;
    EXPECT_EQ(ctx.tree.GetKeyNode("diagnostics"), 0) << "the load itself found nothing";
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
    for (const int h : handles)
        NodeClick(ctx, h);
    std::vector<std::string> texts;
    for (const auto& m : host.messages)
        texts.push_back(m.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Buffer overlow, over Filesize", "bufferoverflow"}));

    // The node comes after the others and stays when clicked.
    const int node = ctx.tree.GetKeyNode("diagnostics");
    ASSERT_NE(node, 0);
    EXPECT_EQ(ctx.tree.Roots().back(), node);
    EXPECT_EQ(ctx.tree.Node(node).caption, "Diagnostics");
    const NodeViewResult view = ViewOfNode(ctx, node);
    ASSERT_TRUE(view.list);
    const DetailList& list = *view.list;
    ASSERT_EQ(list.Count(), 30u + 39u);
    EXPECT_EQ(list.Row(0),
              (std::vector<std::string>{"Damage", "Buffer overlow, over Filesize",
                                        "Segments (30) \u203A code", "0x1000", "64.0 Bytes"}));
    EXPECT_EQ(list.Field(29, 3), "0x11D0");
    EXPECT_EQ(list.Field(30, 1), "bufferoverflow");
    EXPECT_EQ(list.Field(30, 3), "0x2000");
    EXPECT_EQ(list.Field(68, 3), "0x2980");
    EXPECT_EQ(host.messages.size(), 2u) << "showing the node reports nothing again";
}

}  // namespace
}  // namespace ostrel
