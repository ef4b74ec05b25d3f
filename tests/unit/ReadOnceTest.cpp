// Each reader runs once per load: the tree and every view of a full report ask
// the records read at load time, and asking a node's view again reads nothing and
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DumpHost.h"
#include "PeBuilder.h"
#include "Report.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "core/ReadOnce.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;
using test::Put32;

std::map<std::string, uint64_t> RunsByReader() {
    std::map<std::string, uint64_t> runs;
    for (const ReaderRuns* r : ReaderRuns::All())
        runs[r->Name()] = r->Runs();
    return runs;
}

// A PE32 file with a TLS directory, a load configuration whose last field lies
// outside the file's directory size, delay-load imports and a relocation block.
Bytes DirectoriesPe() {
    PeBuilder b;
    b.AddTls({0x401000, 0x401004});
    Bytes lc(0x48, 0);
    Put32(lc, 0, 0x48);
    b.SetDir(10, b.Add(lc, 8), 0x48);
    b.AddDelayImports({{"late.dll", {std::string("Later"), uint16_t{7}}}});
    Bytes block(12, 0);
    Put32(block, 0, 0x1000);
    Put32(block, 4, 12);
    block[8] = 0x10;
    block[9] = 0x30;  // HIGHLOW at 0x1010
    b.SetDir(5, b.Add(block), 12);
    return b.Build();
}

TEST(ReadOnce, EachReaderRunsOnceForALoadAndAFullReport) {
    using namespace dump;
    DumpHost host(MsgAnswer::Yes);
    MemorySettings settings;
    Context ctx(host, settings);
    const std::map<std::string, uint64_t> before = RunsByReader();
    ASSERT_TRUE(LoadBytes(ctx, "dirs.exe", DirectoriesPe()));
    JsonParts report;
    EXPECT_EQ(WriteJsonReport(ctx, host, report, ReportViewLimit(ctx.file.FileSize())), 0u);
    for (const char* key : {"tls", "loadconfig", "delayimp", "relocs"})
        EXPECT_NE(ctx.tree.GetKeyNode(key), 0) << key;

    const std::map<std::string, uint64_t> after = RunsByReader();
    for (const auto& [name, runs] : after) {
        const uint64_t delta = runs - before.at(name);
        EXPECT_LE(delta, 1u) << name;
        // The readers of what this file holds ran once.
        for (const char* read : {"PE headers, sections, imports, exports and resources",
                                 "TLS directory", "load configuration", "delay-load imports",
                                 "base relocation blocks", "export forwarders"})
            if (name == read) {
                EXPECT_EQ(delta, 1u) << name;
            }
    }
}

// The rows of a list as text with their ranges, for comparing two views.
std::vector<std::string> Rows(const std::optional<DetailList>& list) {
    std::vector<std::string> rows;
    if (!list) return rows;
    for (const ListColumn& c : list->Columns())
        rows.push_back("column " + c.caption);
    for (size_t r = 0; r < list->Count(); ++r) {
        rows.push_back(list->RowText(r));
        for (const ByteRange& range : list->Ranges(r))
            rows.back() += " @" + std::to_string(range.offset) + "+" + std::to_string(range.length);
    }
    return rows;
}

TEST(ReadOnce, ViewOfTheSameNodeTwiceIsTheSameAndChangesNothing) {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadBytes(ctx, "dirs.exe", DirectoriesPe()));
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
    ASSERT_GT(handles.size(), 5u);
    for (const int h : handles) {
        const NodeViewResult first = ViewOfNode(ctx, h);
        const size_t notes = ctx.diagnostics.Entries().size();
        const size_t nodes = handles.size();
        const std::map<std::string, uint64_t> runs = RunsByReader();
        const NodeViewResult second = ViewOfNode(ctx, h);
        SCOPED_TRACE(first.key);
        EXPECT_EQ(second.key, first.key);
        EXPECT_EQ(Rows(second.list), Rows(first.list));
        EXPECT_EQ(Rows(second.fields), Rows(first.fields));
        EXPECT_EQ(second.hex.has_value(), first.hex.has_value());
        if (first.hex && second.hex) {
            EXPECT_TRUE(std::equal(first.hex->begin(), first.hex->end(), second.hex->begin(),
                                   second.hex->end()));
        }
        EXPECT_EQ(ctx.diagnostics.Entries().size(), notes);
        size_t now = 0;
        ctx.tree.Walk([&](int, int) { ++now; });
        EXPECT_EQ(now, nodes);
        EXPECT_EQ(RunsByReader(), runs);
    }
}

TEST(ReadOnce, ReadsOnceAndGivesItsNotesToTheFirstListOnly) {
    ReadOnce<int> slot;
    int reads = 0;
    auto read = [&reads](Diagnostics* found) {
        ++reads;
        found->Add(Diagnostic::Note(DiagnosticKind::Damage, "cut short", 12));
        return 42;
    };
    // A view asks first, without a list; the tree builder's list still gets the note.
    EXPECT_EQ(slot.Get(nullptr, read), 42);
    Diagnostics tree, view;
    EXPECT_EQ(slot.Get(&tree, read), 42);
    EXPECT_EQ(slot.Get(&view, read), 42);
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(tree.Entries().size(), 1u);
    EXPECT_EQ(tree.Entries()[0].text, "cut short");
    EXPECT_EQ(tree.Entries()[0].place, 12);
    EXPECT_TRUE(view.Entries().empty());

    // Asked from several threads at once, it still reads once.
    ReadOnce<std::vector<int>> shared;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            const std::vector<int>& v = shared.Get(nullptr, [&](Diagnostics*) {
                ++runs;
                return std::vector<int>(1000, 7);
            });
            EXPECT_EQ(v.size(), 1000u);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace ostrel
