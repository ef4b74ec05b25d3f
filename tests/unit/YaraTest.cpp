// YARA rules over a loaded file: rule sources compiled file by file (one that does
// not compile is left out with the compiler's message, compiled rules are refused),
// the matches with their strings, and the Detection node listing the rules that
// matched.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "app/YaraScan.h"

namespace ostrel {
namespace {

using test::Bytes;

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Yara, EachRulesFileCompilesOnItsOwnAndTheOthersRun) {
    test::TempDir dir;
    WriteText(dir.Path() / "a.yar",
              "rule mz : header exe { strings: $mz = \"MZ\" condition: $mz at 0 }\n"
              "rule nops { strings: $n = { 90 90 90 90 } condition: #n > 10 }\n");
    WriteText(dir.Path() / "b.YARA", "rule broken {\n  condition:\n    $missing }\n");
    WriteText(dir.Path() / "c.yar", std::string("YARA\x01\x02\x03", 7));  // compiled rules
    WriteText(dir.Path() / "notes.txt", "not a rules file");
    const YaraRules rules = YaraRules::Compile(dir.Path().string());
    EXPECT_EQ(rules.Files(), std::vector<std::string>{(dir.Path() / "a.yar").string()});
    EXPECT_TRUE(rules.LeftOut());
    bool broken = false, compiled = false;
    for (const YaraProblem& p : rules.Problems()) {
        if (p.file == (dir.Path() / "b.YARA").string() && !p.warning) {
            broken = true;
            EXPECT_EQ(p.line, 3) << p.Text();
            EXPECT_NE(p.message.find("$missing"), std::string::npos) << p.Text();
        }
        if (p.file == (dir.Path() / "c.yar").string())
            compiled = p.message.find("compiled rules") != std::string::npos;
    }
    EXPECT_TRUE(broken);
    EXPECT_TRUE(compiled);

    test::RecordingHost host;
    MemorySettings settings;
    Context ctx(host, settings);
    ASSERT_TRUE(LoadBytes(ctx, "yara.exe", test::PeBuilder().Build()));
    const YaraScanResult result = ScanWithYara(ctx, rules);
    EXPECT_TRUE(result.errors.empty());
    ASSERT_EQ(result.matches.size(), 2u);
    const YaraMatch& mz = result.matches[0];
    EXPECT_EQ(mz.rule, "mz");
    EXPECT_EQ(mz.tags, (std::vector<std::string>{"header", "exe"}));
    ASSERT_EQ(mz.strings.size(), 1u);
    EXPECT_EQ(mz.strings[0].identifier, "$mz");
    EXPECT_EQ(mz.strings[0].offset, 0);
    EXPECT_EQ(mz.strings[0].length, 2);
    // The code section is 0x200 NOPs: overlapping matches at every offset but the
    // last three.
    EXPECT_EQ(result.matches[1].strings.size(), 0x200u - 3);
    EXPECT_EQ(result.matches[1].strings[0].offset, test::PeBuilder::kCodeRaw);

    // The Detection node lists the rules of the session's last scan, with their
    // strings' bytes as the row's ranges.
    ctx.yara_matches = result.matches;
    const auto view = ViewOfNode(ctx, ctx.tree.GetKeyNode("detection"));
    ASSERT_TRUE(view.list);
    int rows = 0;
    for (size_t r = 0; r < view.list->Count(); ++r) {
        if (view.list->Field(r, 0) != "YARA rule") continue;
        ++rows;
        if (view.list->Field(r, 1) == "mz") {
            EXPECT_EQ(view.list->Field(r, 3), "tags: header, exe; $mz at 0x0");
            EXPECT_EQ(view.list->Ranges(r), (std::vector<ByteRange>{{0, 2}}));
        }
    }
    EXPECT_EQ(rows, 2);
}

TEST(Yara, RulesThatCannotBeFoundOrRead) {
    test::TempDir dir;
    const YaraRules missing = YaraRules::Compile((dir.Path() / "none").string());
    EXPECT_TRUE(missing.Empty());
    ASSERT_EQ(missing.Problems().size(), 1u);
    EXPECT_EQ(missing.Problems()[0].message, "no such file or folder");
    const YaraRules empty = YaraRules::Compile(dir.Path().string());
    EXPECT_TRUE(empty.Empty());
    EXPECT_TRUE(empty.LeftOut());
    // No rules: a scan finds nothing and says nothing.
    const YaraScanResult result = ScanWithYara(empty, std::span<const uint8_t>{});
    EXPECT_TRUE(result.matches.empty());
    EXPECT_TRUE(result.errors.empty());
}

}  // namespace
}  // namespace ostrel
