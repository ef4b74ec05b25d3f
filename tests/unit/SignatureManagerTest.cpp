// The signature manager's lists and its "Compact" command.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/DetailList.h"
#include "signatures/SignatureManager.h"

namespace ostrel {
namespace {

// Builds a database by adding the pairs in the order given, so positions 1, 2, 3 follow the list.
clsPESignature Db(const std::vector<std::pair<std::string, std::string>>& entries) {
    clsPESignature db;
    for (const auto& [name, sig] : entries)
        db.AddSignature(name, sig);
    return db;
}

// Reads every name back through GetInfo, whose positions run from 1 to Count inclusive, so the
// result shows database order after any removal.
std::vector<std::string> Names(const clsPESignature& db) {
    std::vector<std::string> names;
    std::string name, sig;
    for (int i = 1; i <= db.Count(); ++i) {
        db.GetInfo(i, name, sig);
        names.push_back(name);
    }
    return names;
}

// CompactSignatures visits odd positions only; at each position it keeps, it removes at most one
// other entry whose signature is the same character for character, so "8b?" and "8B?" both stay.
// Each case checks the count it returns, the names left, one status text per removal and that
// every reported position is odd.
TEST(SignatureCompact, RemovesOneDuplicatePerKeptOddPosition) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        int removed;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"pair at 1 and 2", {{"A", "55"}, {"B", "55"}, {"C", "56"}}, 1, {"A", "C"}},
        {"duplicates only at 2 and 4 stay",
         {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "2"}},
         0,
         {"A", "B", "C", "D"}},
        {"exact comparison", {{"A", "8b?"}, {"B", "8B?"}, {"C", "8b? "}}, 0, {"A", "B", "C"}},
        // p = 1 drops the 2nd; p = 3 then keeps the 4th and drops the 1st; the scan ends.
        {"four alike", {{"A", "x"}, {"B", "x"}, {"C", "x"}, {"D", "x"}}, 2, {"C", "D"}},
        // After the first removal only two entries are left: position 3 lies beyond
        // the end and must not take the entry without a signature for a duplicate.
        {"kept position past the end", {{"A", "x"}, {"B", "x"}, {"E", ""}}, 1, {"A", "E"}},
        {"empty database", {}, 0, {}},
    };
    for (const Case& c : cases) {
        clsPESignature db = Db(c.entries);
        std::vector<int> positions;
        std::vector<std::string> status;
        CompactHooks hooks;
        hooks.position = [&](int p) { positions.push_back(p); };
        hooks.status = [&](const std::string& text) { status.push_back(text); };
        EXPECT_EQ(CompactSignatures(db, hooks), c.removed) << c.what;
        EXPECT_EQ(Names(db), c.left) << c.what;
        EXPECT_EQ(status.size(), static_cast<size_t>(c.removed)) << c.what;
        for (int p : positions)
            EXPECT_EQ(p % 2, 1) << c.what;
    }

    clsPESignature db = Db({{"A", "55"}, {"B", "55"}});
    std::vector<std::string> status;
    // The hooks are given as three values, position, status and finished, with null for the two
    // not used; a single pair gives this fixed status text.
    CompactSignatures(db, {nullptr, [&](const std::string& t) { status.push_back(t); }, nullptr});
    EXPECT_EQ(status, std::vector<std::string>{"double match 2 1 1"});
}

// A pass removes at most one duplicate per kept odd position: A to D alike give 2, leaving C, D, E
// as in the four-alike case; then C and D give 1; then nothing is removed and two entries remain.
TEST(SignatureCompact, RunningAgainRemovesMore) {
    clsPESignature db = Db({{"A", "x"}, {"B", "x"}, {"C", "x"}, {"D", "x"}, {"E", "y"}});
    EXPECT_EQ(CompactSignatures(db), 2);
    EXPECT_EQ(CompactSignatures(db), 1);
    EXPECT_EQ(CompactSignatures(db), 0);
    EXPECT_EQ(db.Count(), 2);
}

// CompactCommand compacts, saves to the path and reports the count to the host; the finished hook
// runs after the status texts but before the host message, as the message count 0 recorded inside
// it shows.
TEST(SignatureCompact, CommandReportsSavesAndEndsTheProgress) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "sigs.dat").string();
    test::RecordingHost host;
    clsPESignature db = Db({{"A", "55"}, {"B", "55"}, {"C", "56"}});
    std::vector<std::string> order;
    CompactHooks hooks;
    hooks.status = [&](const std::string&) { order.push_back("status"); };
    hooks.finished = [&] { order.push_back("finished:" + std::to_string(host.messages.size())); };
    EXPECT_EQ(CompactCommand(host, db, path, hooks), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"status", "finished:0"}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "1 double Signatures removed");

    clsPESignature saved;
    ASSERT_TRUE(saved.Load(path));
    EXPECT_EQ(Names(saved), (std::vector<std::string>{"A", "C"}));

    // Nothing to remove still saves and reports.
    std::filesystem::remove(path);
    // The hooks may be left out; a database without duplicates is still saved, recreating the
    // removed file, and 0 is still reported.
    EXPECT_EQ(CompactCommand(host, db, path), 0);
    EXPECT_EQ(host.messages.back().text, "0 double Signatures removed");
    EXPECT_TRUE(std::filesystem::exists(path));
}

// FillExtensionList drops the old column and row, sets two captioned columns of fixed width, asks
// the callback once per known extension from .exe to .res, and lists "*.ext" rows sorted rather
// than in asked order.
TEST(SignatureManagerLists, ExtensionsAndEntries) {
    DetailList list;
    list.ColumnAdd(0, "old", 10);
    list.AddRow({"old row"});
    std::vector<std::string> asked;
    FillExtensionList(list, [&](const std::string& ext) {
        asked.push_back(ext);
        return ext == ".exe" ? std::string("Program") : std::string();
    });
    ASSERT_EQ(list.ColumnCount(), 2);
    EXPECT_EQ(list.Columns()[0].caption, "Extensions: (49)");
    EXPECT_EQ(list.Columns()[0].width, 200);
    EXPECT_EQ(list.Columns()[1].caption, "Description");
    EXPECT_EQ(list.Columns()[1].width, 500);
    ASSERT_EQ(list.Count(), 49u);
    EXPECT_EQ(asked.front(), ".exe");
    EXPECT_EQ(asked.back(), ".res");
    EXPECT_EQ(list.Row(0), (std::vector<std::string>{"*.1", ""}));  // sorted
    // The rows are sorted, so the .exe row is found by searching rather than at a fixed index.
    size_t exe = 0;
    while (exe < list.Count() && list.Field(exe, 0) != "*.exe")
        ++exe;
    ASSERT_LT(exe, list.Count());
    EXPECT_EQ(list.Field(exe, 1), "Program");

    // FillSignatureList reuses the same list with compiler and signature columns and keeps
    // database order, so Zeta stays before Alpha.
    clsPESignature db = Db({{"Zeta", "55"}, {"Alpha", "8B"}});
    FillSignatureList(list, db);
    ASSERT_EQ(list.ColumnCount(), 2);
    EXPECT_EQ(list.Columns()[0].caption, "Compiler");
    EXPECT_EQ(list.Columns()[0].width, 400);
    EXPECT_EQ(list.Columns()[1].caption, "Signature");
    EXPECT_EQ(list.Columns()[1].width, 200);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Row(0), (std::vector<std::string>{"Zeta", "55"}));  // database order
    EXPECT_EQ(CompilerCountText(db), "Compiler (2)");
    EXPECT_EQ(ImportProgressText(3, "UPX"), "3 - UPX");
}

}  // namespace
}  // namespace ostrel
