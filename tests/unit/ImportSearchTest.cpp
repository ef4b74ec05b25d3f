// Jumping to imported modules: the questions of the two double-clicks and what they
// load, and the two-level walk of the side-by-side store.
#include <gtest/gtest.h>

#include <filesystem>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/ImportSearch.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PeBuilder;

using Session = test::LoadedSession;

Bytes PeImporting(const std::vector<std::string>& modules) {
    PeBuilder b;
    std::vector<PeBuilder::Import> imports;
    for (const std::string& m : modules)
        imports.push_back({m, {std::string("F")}});
    b.AddImports(imports);
    return b.Build();
}

TEST(ImportSearch, NodeDoubleClickOffersToLoadOrToSearch) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / "win" / "winsxs");
    dir.Write("local.dll", Bytes{1});
    Session s;
    s.ctx.windows_folder = (dir.Path() / "win").string();
    s.ctx.module_search.SetSystemFolder((dir.Path() / "nosys").string());
    ASSERT_TRUE(
        LoadData(s.ctx, dir.Write("app.exe", PeImporting({"LOCAL.DLL", "gone.dll"})), false));
    const int local = s.ctx.tree.GetKeyNode("imp1");
    const int gone = s.ctx.tree.GetKeyNode("imp2");
    ASSERT_NE(local, 0);
    ASSERT_NE(gone, 0);

    // Beside the file (found without regard to case): load it.
    ModuleRequest r = ImportNodeDblClick(s.ctx, local);
    EXPECT_EQ(r.kind, ModuleRequest::Kind::Load);
    EXPECT_EQ(r.path, (dir.Path() / "local.dll").string());
    ASSERT_EQ(s.host.messages.size(), 1u);
    EXPECT_EQ(s.host.messages[0].text, "Load LOCAL.DLL?");
    EXPECT_EQ(s.host.messages[0].title, "Ostrel");
    EXPECT_EQ(s.host.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(s.host.messages[0].buttons, MsgButtons::YesNo);

    // Nowhere: search the side-by-side store, whose folder Wine spells in lower case.
    r = ImportNodeDblClick(s.ctx, gone);
    EXPECT_EQ(r.kind, ModuleRequest::Kind::Search);
    EXPECT_EQ(r.name, "gone.dll");
    EXPECT_EQ(r.search_root, (dir.Path() / "win" / "winsxs").string() + "/");
    EXPECT_EQ(s.host.messages.back().text, "Module gone.dll not found. Search for it?");
    EXPECT_EQ(s.host.messages.back().title, "");

    // No: nothing happens. Other nodes ask nothing.
    s.host.answer = MsgAnswer::No;
    EXPECT_EQ(ImportNodeDblClick(s.ctx, local).kind, ModuleRequest::Kind::None);
    EXPECT_EQ(ImportNodeDblClick(s.ctx, gone).kind, ModuleRequest::Kind::None);
    const size_t asked = s.host.messages.size();
    for (const char* key : {"imp", "pe", "file"})
        EXPECT_EQ(ImportNodeDblClick(s.ctx, s.ctx.tree.GetKeyNode(key)).kind,
                  ModuleRequest::Kind::None);
    EXPECT_EQ(ImportNodeDblClick(s.ctx, 0).kind, ModuleRequest::Kind::None);
    EXPECT_EQ(ImportNodeDblClick(s.ctx, 100000).kind, ModuleRequest::Kind::None);
    EXPECT_EQ(s.host.messages.size(), asked);
}

TEST(ImportSearch, NodeDoubleClickIsForPeFilesOnly) {
    // A tree with an "imp" node whose children look like imported modules, in a file
    // that is no PE file.
    Session s;
    ASSERT_TRUE(LoadBytes(s.ctx, "plain.exe", test::Mz(0x40, "", 0x200)));
    s.ctx.tree.AddNodeEx("", "imp", "Imports");
    const int node = s.ctx.tree.AddNodeEx("imp", "imp1", "KERNEL.EXE");
    EXPECT_EQ(ImportNodeDblClick(s.ctx, node).kind, ModuleRequest::Kind::None);
    EXPECT_TRUE(s.host.messages.empty());
}

TEST(ImportSearch, ListDoubleClickLoadsTheRowsPathOrSearchesForAMissingModule) {
    test::TempDir dir;
    dir.Write("here.dll", Bytes{1});
    Session s;
    s.ctx.module_search.SetSystemFolder((dir.Path() / "nosys").string());
    ASSERT_TRUE(
        LoadData(s.ctx, dir.Write("app.exe", PeImporting({"here.dll", "away.dll"})), false));
    NodeClickKey(s.ctx, "imp");
    ASSERT_EQ(s.ctx.list.Tag(), "imp_modules");
    ASSERT_EQ(s.ctx.list.Count(), 2u);  // sorted: away.dll, here.dll

    ModuleRequest r = ImportListDblClick(s.ctx, 1);
    EXPECT_EQ(r.kind, ModuleRequest::Kind::Load);
    EXPECT_EQ(r.path, (dir.Path() / "here.dll").string());
    ASSERT_EQ(s.host.messages.size(), 1u);
    EXPECT_EQ(s.host.messages[0].text, "Try to load 'here.dll' ?");
    EXPECT_EQ(s.host.messages[0].title, "Quarn Ostrel");
    EXPECT_EQ(s.host.messages[0].buttons, MsgButtons::YesNoCancel);

    // A module that was not found: its row's path text is never taken for a file
    // name; the row asks as the module's tree node does.
    ASSERT_EQ(s.ctx.list.Field(0, 1), "File not found!");
    r = ImportListDblClick(s.ctx, 0);
    EXPECT_EQ(r.kind, ModuleRequest::Kind::Search);
    EXPECT_EQ(r.name, "away.dll");
    EXPECT_TRUE(r.path.empty());
    EXPECT_EQ(s.host.messages.back().text, "Module away.dll not found. Search for it?");
    s.host.answer = MsgAnswer::No;
    EXPECT_EQ(ImportListDblClick(s.ctx, 0).kind, ModuleRequest::Kind::None);

    for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Cancel}) {
        s.host.answer = answer;
        EXPECT_EQ(ImportListDblClick(s.ctx, 1).kind, ModuleRequest::Kind::None);
    }
    s.host.answer = MsgAnswer::Yes;
    EXPECT_EQ(ImportListDblClick(s.ctx, 2).kind, ModuleRequest::Kind::None) << "no such row";
    NodeClickKey(s.ctx, "pe");
    const size_t asked = s.host.messages.size();
    EXPECT_EQ(ImportListDblClick(s.ctx, 0).kind, ModuleRequest::Kind::None);
    EXPECT_EQ(s.host.messages.size(), asked) << "other lists ask nothing";
}

TEST(ImportSearch, NameMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"kernel32.dll", "KERNEL32.DLL", true},
        {"KERNEL32", "kernel32.dll", false},  // the bare name only
        {"KERNEL32", "kernel32", true},
        {"*.dll", "a.dll", true},
        {"*.dll", "a.dll.bak", false},
        {"k*32.d?l", "Kernel32.DLL", true},
        {"k*32.d?l", "kernel32.dl", false},
        {"*a*b*c", "xxaxxbxxbxxc", true},
        {"?", "", false},
        {"*", "", true},
        {"a**", "A", true},
        {"msvcr[7].dll", "msvcr7.dll", false},  // brackets are plain characters
        {"msvcr[7].dll", "MSVCR[7].DLL", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleNameMatches(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
    // Many stars against a long name stay quick.
    EXPECT_FALSE(ModuleNameMatches(std::string(200, '*') + "b", std::string(5000, 'a')));
}

class SideBySideWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_.Path() / "WinSxS";
        PeBuilder versioned;
        versioned.AddVersion(2, 0, 0, 0x00050001, 0x0A280002);
        Put("x86_b_1.0/COMCTL32.DLL", versioned.Build());
        Put("x86_a_2.0/comctl32.dll", Bytes(1536, 0));
        Put("x86_c_3.0/other.dll", Bytes{1});
        Put("x86_c_3.0/deeper/comctl32.dll", Bytes{1});  // third level
        Put(".hidden/comctl32.dll", Bytes{1});
        Put("comctl32.dll", Bytes{1});                             // in the store itself
        fs::create_directories(root_ / "x86_d" / "comctl32.dll");  // a folder, not a file
        Put("x86_e/.comctl32.dll", Bytes{1});
    }
    void Put(const std::string& relative, const Bytes& bytes) {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        dir_.Write(fs::relative(p, dir_.Path()).string(), bytes);
    }
    std::vector<ModuleLocation> Walk(const std::string& name,
                                     const std::function<bool()>& stop = {},
                                     SearchLimits limits = {}) {
        std::vector<ModuleLocation> out;
        const size_t n = SearchSubfolders(
            root_.string() + "/", name, [&](ModuleLocation l) { out.push_back(std::move(l)); },
            stop, limits);
        EXPECT_EQ(n, out.size());
        return out;
    }

    test::TempDir dir_;
    fs::path root_;
};

TEST_F(SideBySideWalk, FindsCopiesOneLevelDownWithVersionAndSize) {
    const auto found = Walk("comctl32.dll");
    ASSERT_EQ(found.size(), 2u);
    const std::string root = root_.string() + "/";
    EXPECT_EQ(found[0].folder, root + "x86_a_2.0/");
    EXPECT_EQ(found[0].file, "comctl32.dll");
    EXPECT_EQ(found[0].version, "0.0.0.0");
    EXPECT_EQ(found[0].size, 1536u);
    EXPECT_EQ(found[1].folder, root + "x86_b_1.0/");
    EXPECT_EQ(found[1].file, "COMCTL32.DLL");
    EXPECT_EQ(found[1].version, "5.1.2600.2");
    // The row and the path the Load button takes: the file's own spelling.
    EXPECT_EQ(SearchRowFields(found[0], CNumberFormat()),
              (std::vector<std::string>{root + "x86_a_2.0/", "0.0.0.0", "1.5 kB"}));
    EXPECT_EQ(SearchRowPath(found[1]), root + "x86_b_1.0/COMCTL32.DLL");

    EXPECT_EQ(Walk("*.dll").size(), 3u);
    EXPECT_TRUE(Walk("absent.dll").empty());
    EXPECT_TRUE(Walk("../WinSxS/comctl32.dll").empty());
    EXPECT_TRUE(Walk("").empty());
    EXPECT_EQ(SearchSubfolders((dir_.Path() / "none").string(), "comctl32.dll", {}), 0u);
    EXPECT_EQ(LocationsFoundText(2), "2 Locations found");
    EXPECT_EQ(SearchCaptionText("comctl32.dll"), "Search: comctl32.dll");
}

TEST_F(SideBySideWalk, StopsWhenAskedAndAtItsLimits) {
    int asked = 0;
    EXPECT_TRUE(Walk("comctl32.dll", [&] { return ++asked > 1; }).empty());
    // Cancelled once the first copy is in: no second one.
    size_t found = 0;
    EXPECT_EQ(SearchSubfolders(
                  root_.string(), "comctl32.dll", [&](ModuleLocation) { ++found; },
                  [&] { return found > 0; }),
              1u);
    EXPECT_EQ(Walk("*.dll", {}, SearchLimits{1 << 18, 2}).size(), 2u);
    EXPECT_EQ(Walk("*.dll", {}, SearchLimits{1, 100}).size(), 1u) << "only the first subfolder";
}

TEST(ImportSearch, SideBySideFolderSpelling) {
    test::TempDir dir;
    EXPECT_EQ(SideBySideFolder(dir.Path().string()), dir.Path().string() + "/WinSxS");
    fs::create_directories(dir.Path() / "WINSXS");
    EXPECT_EQ(SideBySideFolder(dir.Path().string() + "/"), dir.Path().string() + "/WINSXS");
    fs::create_directories(dir.Path() / "WinSxS");
    EXPECT_EQ(SideBySideFolder(dir.Path().string()), dir.Path().string() + "/WinSxS");
}

}  // namespace
}  // namespace ostrel
