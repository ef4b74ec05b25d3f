#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Context.h"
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
        d.Add(Diagnostic::Note(DiagnosticKind::Damage, "again"));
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

}  // namespace
}  // namespace ostrel
