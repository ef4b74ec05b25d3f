// The Rich header (entries, key, recomputed checksum), the decoded debug data and
// the toolchain detection rules, on files built in the test.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "core/Text.h"
#include "pe/DebugInfo.h"
#include "pe/RichHeader.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;
using test::Put32;

struct Session : test::LoadedSession {
    explicit Session(const Bytes& bytes) : LoadedSession(bytes, "detect.exe") {}

    // The rows of the node's list; empty without the node.
    std::vector<std::vector<std::string>> Rows(const std::string& key) {
        const int handle = ctx.tree.GetKeyNode(key);
        if (handle == 0) return {};
        const NodeViewResult view = ViewOfNode(ctx, handle);
        std::vector<std::vector<std::string>> rows;
        if (view.list)
            for (size_t r = 0; r < view.list->Count(); ++r)
                rows.push_back(view.list->Row(r));
        return rows;
    }
};

struct Tool {
    uint16_t product, build;
    uint32_t count;
};

constexpr uint32_t kRichAt = 0x80;

// Writes a Rich header at 0x80 (the PE header at 0x100), keyed with the checksum as
// the linker computes it: the bytes before "DanS" rotated by their offset (e_lfanew
// as zero), then each comp id rotated by its count.
void PutRich(Bytes& file, const std::vector<Tool>& tools) {
    uint32_t key = kRichAt;
    for (uint32_t i = 0; i < kRichAt; ++i)
        if (i < 0x3C || i > 0x3F)
            key += std::rotl(static_cast<uint32_t>(file[i]), static_cast<int>(i));
    for (const Tool& t : tools)
        key += std::rotl(uint32_t{t.product} << 16 | t.build, static_cast<int>(t.count % 32));
    uint32_t at = kRichAt;
    Put32(file, at, 0x536E6144 ^ key);
    for (int i = 1; i <= 3; ++i)
        Put32(file, at + 4 * i, key);
    at += 16;
    for (const Tool& t : tools) {
        Put32(file, at, (uint32_t{t.product} << 16 | t.build) ^ key);
        Put32(file, at + 4, t.count ^ key);
        at += 8;
    }
    test::PutText(file, at, "Rich");
    Put32(file, at + 4, key);
}

Bytes PeWithRich(const std::vector<Tool>& tools) {
    PeBuilder b;
    b.lfanew = 0x100;
    Bytes file = b.Build();
    PutRich(file, tools);
    return file;
}

const std::vector<Tool> kTools = {
    {0x0104, 30795, 12},  // Utc1900_C
    {0x0105, 24215, 40},  // Utc1900_CPP, an older build
    {0x0102, 30795, 1},   // Linker1400
    {0x0001, 0, 77},      // Import0
    {0x00ff, 27412, 1},   // Cvtres1400
};

TEST(RichHeader, EntriesKeyAndChecksumOfABuiltHeader) {
    const Bytes file = PeWithRich(kTools);
    const RichHeader rich = ReadRichHeader(ByteView(file), 0x100);
    ASSERT_TRUE(rich.Decoded());
    EXPECT_EQ(rich.start, kRichAt);
    EXPECT_TRUE(rich.Matches()) << std::hex << rich.checksum << " vs " << rich.key;
    ASSERT_EQ(rich.entries.size(), kTools.size());
    for (size_t i = 0; i < kTools.size(); ++i) {
        EXPECT_EQ(rich.entries[i].product, kTools[i].product);
        EXPECT_EQ(rich.entries[i].build, kTools[i].build);
        EXPECT_EQ(rich.entries[i].count, kTools[i].count);
        EXPECT_EQ(rich.entries[i].offset, kRichAt + 16 + 8 * i);
    }

    Session s(file);
    const auto rows = s.Rows("rich");
    ASSERT_EQ(rows.size(), 2 + kTools.size());
    EXPECT_EQ(rows[0][0], "Key");
    EXPECT_EQ(rows[1][1], "0x" + Hex(rich.key) + " (matches)");
    const std::vector<std::string> linker = {
        "3", "0x102", "30795", "1", "Linker1400", "Linker", "Visual Studio 2022 (14.3x)"};
    EXPECT_EQ(rows[4], linker);
    EXPECT_EQ(rows[3][6], "Visual Studio 2015 (14.0)");  // build 24215 of the same tools
    // The linker and the compiler of the highest build name the toolchain.
    const auto found = s.Rows("detection");
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0][0], "Linker");
    EXPECT_EQ(found[0][2], "Visual Studio 2022 (14.3x), build 30795");
    EXPECT_EQ(found[1][0], "Compiler");
    EXPECT_EQ(found[1][1], "Microsoft C compiler");
}

TEST(RichHeader, DamagedHeaders) {
    // A byte of the DOS stub changed after the linker summed it: entries still
    // decode, the checksum differs.
    Bytes changed = PeWithRich(kTools);
    changed[0x50] ^= 0x01;
    Session differs(changed);
    const auto rows = differs.Rows("rich");
    ASSERT_EQ(rows.size(), 2 + kTools.size());
    EXPECT_NE(rows[1][1].find("(differs)"), std::string::npos) << rows[1][1];

    // A "Rich" marker whose "DanS" is gone: the node shows what can be said and the
    // damage is recorded.
    Bytes lost = PeWithRich(kTools);
    Put32(lost, kRichAt, 0);
    Session missing(lost);
    const auto left = missing.Rows("rich");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1][0], "Checksum");
    EXPECT_NE(left[1][1].find("not found"), std::string::npos);
    bool recorded = false;
    for (const Diagnostic& d : missing.ctx.diagnostics.Entries())
        recorded = recorded || d.text.find("DanS") != std::string::npos;
    EXPECT_TRUE(recorded);

    // No marker: no node.
    PeBuilder plain;
    Session none(plain.Build());
    EXPECT_EQ(none.ctx.tree.GetKeyNode("rich"), 0);
}

Bytes Le(std::initializer_list<uint32_t> dwords, std::string_view tail = {}) {
    Bytes b;
    for (uint32_t d : dwords)
        Put32(b, b.size(), d);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(DebugInfo, CodeViewRecords) {
    // RSDS: GUID {00112233-4455-6677-8899-AABBCCDDEEFF}, age 3.
    const Bytes rsds = Le({0x53445352, 0x00112233, 0x66774455, 0xBBAA9988, 0xFFEEDDCC, 3},
                          std::string_view("C:\\src\\app.pdb\0", 15));
    const auto a = DecodeCodeView(ByteView(rsds));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->signature, "RSDS");
    EXPECT_EQ(GuidText(a->guid), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    EXPECT_EQ(a->age, 3u);
    EXPECT_EQ(a->pdb, "C:\\src\\app.pdb");

    const Bytes nb10 = Le({0x3031424E, 0, 0x3A2B1C0D, 7}, std::string_view("old.pdb\0", 8));
    const auto b = DecodeCodeView(ByteView(nb10));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->signature, "NB10");
    EXPECT_EQ(b->time_stamp, 0x3A2B1C0Du);
    EXPECT_EQ(b->age, 7u);
    EXPECT_EQ(b->pdb, "old.pdb");

    // Cut before the path, or another signature: nothing.
    EXPECT_FALSE(DecodeCodeView(ByteView(rsds).Sub(0, 20)));
    EXPECT_FALSE(DecodeCodeView(ByteView(Le({0x3131424E, 0, 0, 0}))));
    // A path without its NUL stops at the end of the data.
    const auto c = DecodeCodeView(ByteView(nb10).Sub(0, 19));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pdb, "old");
}

TEST(DebugInfo, EveryDecodedEntryInTheView) {
    PeBuilder b;
    const Bytes rsds = Le({0x53445352, 0x00112233, 0x66774455, 0xBBAA9988, 0xFFEEDDCC, 2},
                          std::string_view("a.pdb\0", 6));
    const Bytes pogo = Le({0x4C544347, 0x1000, 0x20}, std::string_view(".text$mn\0\0\0\0", 12));
    const Bytes pogo2 = Le({0x1020, 0x8}, std::string_view(".CRT\0\0\0\0", 8));
    Bytes pogo_all = pogo;
    pogo_all.insert(pogo_all.end(), pogo2.begin(), pogo2.end());
    const Bytes feature = Le({1, 20, 18, 0, 5});
    const Bytes repro = Le({4, 0xDDCCBBAA});
    const Bytes ex = Le({0x41});
    b.AddDebug({b.DebugEntry(2, rsds), b.DebugEntry(13, pogo_all), b.DebugEntry(12, feature),
                b.DebugEntry(16, repro), b.DebugEntry(20, ex)});
    Session s(b.Build());
    const auto rows = s.Rows("debuginfo");
    std::vector<std::string> seen;
    for (const auto& r : rows)
        seen.push_back(r[0] + " " + r[1] + " " + r[2] + " = " + r[3]);
    const std::vector<std::string> want = {
        "1 CodeView Signature = RSDS",
        "1 CodeView GUID = {00112233-4455-6677-8899-AABBCCDDEEFF}",
        "1 CodeView Age = 2",
        "1 CodeView PDB Path = a.pdb",
        "2 POGO Signature = LTCG (0x4C544347)",
        "2 POGO .text$mn = RVA 0x1000, size 0x20",
        "2 POGO .CRT = RVA 0x1020, size 0x8",
        "3 VC Feature Pre-VC++ 11.00 = 1",
        "3 VC Feature C/C++ = 20",
        "3 VC Feature /GS = 18",
        "3 VC Feature /sdl = 0",
        "3 VC Feature guardN = 5",
        "4 Repro Hash Length = 4",
        "4 Repro Hash = AA BB CC DD",
        "5 Ex DLL Characteristics Characteristics = 0x41 (CET_COMPAT | FORWARD_CFI_COMPAT)",
    };
    EXPECT_EQ(seen, want);
    // The existing debug nodes stay as they were.
    EXPECT_NE(s.ctx.tree.GetKeyNode("deb1"), 0);
}

// Detection rules on built files, for the toolchains the corpus has no file of.
TEST(Detection, RulesOnBuiltFiles) {
    struct Case {
        const char* expect;  // the Name column of a row
        std::function<void(PeBuilder&, Bytes& overlay)> make;
        const char* version = "";
    };
    auto section = [](PeBuilder& b, const char* name, uint32_t va, Bytes data) {
        b.extra.push_back({name, va, static_cast<uint32_t>(data.size()), std::move(data)});
    };
    auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    const Case cases[] = {
        {"UPX",
         [&](PeBuilder& b, Bytes&) {
             section(b, "UPX0", 0x3000, Bytes(0x200, 0));
             section(b, "UPX1", 0x4000, Bytes(0x200, 0x5A));
             b.entry = 0x4010;
         }},
        {"ASPack", [&](PeBuilder& b, Bytes&) { section(b, ".aspack", 0x3000, Bytes(0x10, 1)); }},
        {"MPRESS", [&](PeBuilder& b, Bytes&) { section(b, ".MPRESS1", 0x3000, Bytes(0x10, 1)); }},
        {"Themida / WinLicense",
         [&](PeBuilder& b, Bytes&) { section(b, ".themida", 0x3000, Bytes(0x10, 1)); }},
        {"VMProtect", [&](PeBuilder& b, Bytes&) { section(b, ".vmp0", 0x3000, Bytes(0x10, 1)); }},
        {"Enigma Protector",
         [&](PeBuilder& b, Bytes&) { section(b, ".enigma1", 0x3000, Bytes(0x10, 1)); }},
        {"Go",
         [&](PeBuilder& b, Bytes&) {
             b.AddString("Go build ID: \"abc/def\"");
             b.AddString("go1.21.4");
             b.AddString("runtime.gopanic");
         },
         "1.21.4"},
        {"Rust",
         [&](PeBuilder& b, Bytes&) {
             b.AddString("/rustc/90b35a6239c3d8bdabc530a6a0816f7ff89a0aaf/library");
         }},
        {"Nim", [&](PeBuilder& b, Bytes&) { b.AddString("NimMain"); }},
        {"PureBasic",
         [&](PeBuilder& b, Bytes&) {
             b.AddString("PureBasic");
             b.AddString("PB_DEBUGGER");
         }},
        {"Delphi / C++Builder",
         [&](PeBuilder& b, Bytes&) {
             section(b, "CODE", 0x3000, Bytes(0x10, 1));
             section(b, "DATA", 0x4000, text("Embarcadero Delphi"));
         }},
        {"Clang / LLVM",
         [&](PeBuilder& b, Bytes&) { b.AddString("clang version 17.0.6 (https://x)"); }, "17.0.6"},
        {"NSIS",
         [&](PeBuilder&, Bytes& o) {
             o = Bytes(4, 0);
             const Bytes magic = text("\xEF\xBE\xAD\xDENullsoftInst");
             o.insert(o.end(), magic.begin(), magic.end());
         }},
        {"7-Zip SFX", [&](PeBuilder&, Bytes& o) { o = text("7z\xBC\xAF\x27\x1C\x00\x04"); }},
        {"Inno Setup", [&](PeBuilder&, Bytes& o) { o = text("Inno Setup Setup Data (5.5.7)"); }},
        {"PECompact", [&](PeBuilder& b, Bytes&) { section(b, "PEC2TO", 0x3000, Bytes(0x10, 1)); }},
        {"NsPack", [&](PeBuilder& b, Bytes&) { section(b, ".nsp1", 0x3000, Bytes(0x10, 1)); }},
        {"Petite", [&](PeBuilder& b, Bytes&) { section(b, ".petite", 0x3000, Bytes(0x10, 1)); }},
        {"kkrunchy", [&](PeBuilder& b, Bytes&) { section(b, "kkrunchy", 0x3000, Bytes(0x10, 1)); }},
        {"RLPack", [&](PeBuilder& b, Bytes&) { section(b, ".RLPack", 0x3000, Bytes(0x10, 1)); }},
        {"yoda's Crypter", [&](PeBuilder& b, Bytes&) { section(b, "yC", 0x3000, Bytes(0x10, 1)); }},
        {"Visual Basic 5/6",
         [&](PeBuilder& b, Bytes&) {
             b.AddImports({{"MSVBVM60.DLL", {std::string("ThunRTMain")}}});
         }},
        {"InstallShield", [&](PeBuilder& b, Bytes&) { b.AddString("InstallShield Setup Player"); }},
        {"WiX Burn", [&](PeBuilder& b, Bytes&) { section(b, ".wixburn", 0x3000, Bytes(0x38, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        PeBuilder b;
        Bytes overlay;
        c.make(b, overlay);
        Bytes file = b.Build();
        file.insert(file.end(), overlay.begin(), overlay.end());
        Session s(file);
        const auto rows = s.Rows("detection");
        const std::vector<std::string>* hit = nullptr;
        for (const auto& r : rows)
            if (r[1] == c.expect) hit = &r;
        ASSERT_TRUE(hit) << rows.size() << " rows";
        EXPECT_EQ((*hit)[2], c.version);
        EXPECT_FALSE((*hit)[3].empty());
        // Only the rule built for: no other rule fires on these small files.
        EXPECT_EQ(rows.size(), 1u);
    }
}

TEST(Detection, PackerEvidenceNamesTheEntryPointAndEntropy) {
    PeBuilder b;
    Bytes noise(0x400);
    uint32_t x = 12345;
    for (auto& v : noise) {
        x = x * 1103515245 + 12345;
        v = static_cast<uint8_t>(x >> 16);
    }
    b.extra.push_back({"UPX0", 0x3000, 0x1000, Bytes{}, 0xE0000080});
    b.extra.push_back({"UPX1", 0x4000, 0x400, noise, 0xE0000040});
    b.entry = 0x4100;
    Session s(b.Build());
    const auto rows = s.Rows("detection");
    ASSERT_EQ(rows.size(), 1u);
    const std::string& evidence = rows[0][3];
    EXPECT_NE(evidence.find("section UPX0"), std::string::npos) << evidence;
    EXPECT_NE(evidence.find("entry point in section 3 of 3 (UPX1), the last section, outside "
                            "the first code section"),
              std::string::npos)
        << evidence;
    EXPECT_NE(evidence.find("(packed or encrypted)"), std::string::npos) << evidence;
}

}  // namespace
}  // namespace ostrel
