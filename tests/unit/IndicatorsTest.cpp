// The analyst's views of a PE file: the indicators with their evidence and bytes,
// the table of import categories, the section table and the import columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "core/Text.h"
#include "pe/Indicators.h"
#include "pe/PeInfo.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;

constexpr size_t kLfanew = 0x80;
constexpr size_t kChecksumAt = kLfanew + 24 + 64;

struct Loaded {
    test::RecordingHost host;
    MemorySettings settings;
    Context ctx{host, settings};
    explicit Loaded(const Bytes& file) { EXPECT_TRUE(LoadBytes(ctx, "analyst.exe", file)); }
    // The rows of a node's list, with their ranges.
    struct Rows {
        std::vector<std::vector<std::string>> rows;
        std::vector<std::vector<ByteRange>> ranges;
        std::vector<std::string> columns;
    };
    Rows List(const std::string& key) {
        Rows out;
        const int node = ctx.tree.GetKeyNode(key);
        if (node == 0) return out;
        const NodeViewResult view = ViewOfNode(ctx, node);
        if (!view.list) return out;
        for (const ListColumn& c : view.list->Columns())
            out.columns.push_back(c.caption);
        for (size_t i = 0; i < view.list->Count(); ++i) {
            out.rows.push_back(view.list->Row(i));
            out.ranges.push_back(view.list->Ranges(i));
        }
        return out;
    }
    // The indicator rows whose first column is `name`.
    std::vector<size_t> Find(const Rows& rows, const std::string& name) {
        std::vector<size_t> out;
        for (size_t i = 0; i < rows.rows.size(); ++i)
            if (rows.rows[i][0] == name) out.push_back(i);
        return out;
    }
};

// pefile's form of the checksum: dwords summed with their carries, the checksum's
// dword left out, a short last dword padded with zeros.
uint32_t ReferenceChecksum(const Bytes& b, size_t checksum_at) {
    uint64_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
        if (i == checksum_at) continue;
        uint32_t dword = 0;
        for (size_t k = 0; k < 4 && i + k < b.size(); ++k)
            dword |= uint32_t{b[i + k]} << (8 * k);
        sum += dword;
        if (sum >> 32) sum = (sum & 0xFFFFFFFF) + (sum >> 32);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum += sum >> 16;
    return static_cast<uint32_t>((sum & 0xFFFF) + b.size());
}

TEST(Indicators, ChecksumMatchesTheDwordFormOnOddSizes) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    for (size_t extra : {0, 1, 2, 3}) {
        Bytes file = b.Build();
        for (size_t i = 0; i < extra; ++i)
            file.push_back(static_cast<uint8_t>(0xA5 + i));
        test::Put32(file, kChecksumAt, 0xFFFFFFFF);  // counts as zero
        EXPECT_EQ(ComputePeChecksum(file, kChecksumAt), ReferenceChecksum(file, kChecksumAt))
            << extra;
    }
}

TEST(Indicators, ChecksumValidInvalidAndNotSet) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    Bytes file = b.Build();
    const uint32_t right = ComputePeChecksum(file, kChecksumAt);
    struct Case {
        uint32_t stored;
        const char* value;
        const char* severity;
    };
    for (const Case& c : {Case{right, "valid", "info"}, Case{right + 1, "invalid", "low"},
                          Case{0, "not set", "info"}}) {
        test::Put32(file, kChecksumAt, c.stored);
        Loaded loaded(file);
        const Loaded::Rows rows = loaded.List("indicators");
        const std::vector<size_t> found = loaded.Find(rows, "Checksum");
        ASSERT_EQ(found.size(), 1u) << c.value;
        EXPECT_EQ(rows.rows[found[0]][1], c.severity);
        EXPECT_EQ(rows.rows[found[0]][2], c.value);
        EXPECT_EQ(rows.ranges[found[0]], (std::vector<ByteRange>{{kChecksumAt, 4}}));
    }
}

TEST(Indicators, WritableExecutableSectionHoldingTheEntryPoint) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    b.checksum = 0x1234;
    b.extra.push_back({"UPX1", 0x4000, 0x1000, Bytes(0x200, 0xCC), 0xE0000020});
    b.size_of_image = 0x5000;
    b.entry = 0x4010;
    Loaded loaded(b.Build());
    const Loaded::Rows rows = loaded.List("indicators");
    ASSERT_EQ(rows.columns,
              (std::vector<std::string>{"Indicator", "Severity", "Value", "Evidence"}));
    const size_t section_table = 0x80 + 24 + 96 + 16 * 8;
    struct Want {
        const char* indicator;
        const char* severity;
        const char* value;
        ByteRange range;
    };
    for (const Want& w : {
             Want{"Checksum", "low", "invalid", {kChecksumAt, 4}},
             // The third section's characteristics.
             Want{"Writable and executable section", "high", "UPX1", {section_table + 80 + 36, 4}},
             Want{"Entry point in a writable section", "high", "UPX1", {kLfanew + 24 + 16, 4}},
             Want{"Entry point in the last section", "medium", "UPX1", {kLfanew + 24 + 16, 4}},
         }) {
        const std::vector<size_t> found = loaded.Find(rows, w.indicator);
        ASSERT_EQ(found.size(), 1u) << w.indicator;
        EXPECT_EQ(rows.rows[found[0]][1], w.severity) << w.indicator;
        EXPECT_EQ(rows.rows[found[0]][2], w.value) << w.indicator;
        EXPECT_EQ(rows.ranges[found[0]], std::vector<ByteRange>{w.range}) << w.indicator;
    }
    // ".text" holds no entry point and is not writable.
    EXPECT_TRUE(loaded.Find(rows, "Entry point outside every section").empty());
    for (size_t i : loaded.Find(rows, "Writable and executable section"))
        EXPECT_NE(rows.rows[i][2], ".text");
}

TEST(Indicators, EntryPointOutsideEverySectionAndTlsCallbacks) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    b.AddTls({b.image_base + 0x1010, b.image_base + 0x1020});
    b.entry = 0x9000;
    Loaded loaded(b.Build());
    const Loaded::Rows rows = loaded.List("indicators");
    ASSERT_EQ(loaded.Find(rows, "Entry point outside every section").size(), 1u);
    const std::vector<size_t> tls = loaded.Find(rows, "TLS callbacks");
    ASSERT_EQ(tls.size(), 1u);
    EXPECT_EQ(rows.rows[tls[0]][2], "2");
    EXPECT_EQ(rows.ranges[tls[0]].size(), 2u);  // each slot of the callback array
    EXPECT_TRUE(loaded.Find(rows, "Entry point in the last section").empty());
}

TEST(Indicators, ImportsByCategoryAndLoaderOnlyImports) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll",
                   {std::string("VirtualAllocEx"), std::string("WriteProcessMemory"),
                    std::string("IsDebuggerPresent"), std::string("ExitProcess")}},
                  {"USER32.dll", {std::string("SetWindowsHookExW")}},
                  // ws2_32's ordinal 23 is socket.
                  {"WS2_32.dll", {uint16_t{23}}}});
    Loaded loaded(b.Build());
    const Loaded::Rows rows = loaded.List("indicators");
    struct Want {
        const char* indicator;
        const char* value;
        const char* evidence;
    };
    for (const Want& w : {
             Want{"Imports: process injection", "2 functions",
                  "KERNEL32.dll!VirtualAllocEx, KERNEL32.dll!WriteProcessMemory"},
             Want{"Imports: anti-debugging", "1 function", "KERNEL32.dll!IsDebuggerPresent"},
             Want{"Imports: keylogging", "1 function", "USER32.dll!SetWindowsHookExW"},
             Want{"Imports: networking", "1 function", "WS2_32.dll!socket"},
         }) {
        const std::vector<size_t> found = loaded.Find(rows, w.indicator);
        ASSERT_EQ(found.size(), 1u) << w.indicator;
        EXPECT_EQ(rows.rows[found[0]][2], w.value);
        EXPECT_EQ(rows.rows[found[0]][3], w.evidence);
        EXPECT_FALSE(rows.ranges[found[0]].empty());
    }
    EXPECT_TRUE(loaded.Find(rows, "Only LoadLibrary and GetProcAddress imported").empty());
    EXPECT_TRUE(loaded.Find(rows, "No imports").empty());

    PeBuilder packed;
    packed.AddImports(
        {{"KERNEL32.dll", {std::string("LoadLibraryA"), std::string("GetProcAddress")}}});
    Loaded loader(packed.Build());
    const Loaded::Rows loader_rows = loader.List("indicators");
    EXPECT_EQ(loader.Find(loader_rows, "Only LoadLibrary and GetProcAddress imported").size(), 1u);

    PeBuilder none;
    Loaded bare(none.Build());
    const Loaded::Rows bare_rows = bare.List("indicators");
    EXPECT_EQ(bare.Find(bare_rows, "No imports").size(), 1u);
    // No certificate table: the signature row says so, and that trust is not checked
    // is said wherever a signature is.
    const std::vector<size_t> signature = bare.Find(bare_rows, "Signature");
    ASSERT_EQ(signature.size(), 1u);
    EXPECT_EQ(bare_rows.rows[signature[0]][2], "not signed");
    // A zero time stamp.
    EXPECT_EQ(bare.Find(bare_rows, "Time stamp").size(), 1u);
}

TEST(Indicators, CategoryTableIsConsistent) {
    std::set<std::string_view> seen;
    for (const ImportCategory& c : ImportCategories()) {
        EXPECT_FALSE(c.functions.empty()) << c.name;
        for (std::string_view f : c.functions) {
            // Each function in one category only, and named once.
            EXPECT_TRUE(seen.insert(f).second) << f;
            // A name is listed without its A or W form: the look-up adds those.
            std::string a(f), w(f);
            a += 'A';
            w += 'W';
            EXPECT_EQ(ImportCategoryOf(a), &c) << a;
            EXPECT_EQ(ImportCategoryOf(w), &c) << w;
            EXPECT_EQ(ImportCategoryOf(f), &c) << f;
        }
    }
    // Case matters, as it does to the loader; other names are in no category.
    EXPECT_EQ(ImportCategoryOf("Connect"), nullptr);
    EXPECT_EQ(ImportCategoryOf("ExitProcess"), nullptr);
    EXPECT_EQ(ImportCategoryOf(""), nullptr);
    EXPECT_STREQ(ImportCategoryOf("CreateServiceW")->name, "service control");
    EXPECT_STREQ(ImportCategoryOf("CryptEncrypt")->name, "crypto");
}

TEST(SectionTable, OneRowPerSectionAfterTheSectionsNode) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    Loaded loaded(b.Build());
    // The node comes right after "Sections (N)", whose list stays empty.
    const std::vector<int> top = loaded.ctx.tree.Children(0);
    std::vector<std::string> keys;
    for (int node : top)
        keys.push_back(loaded.ctx.tree.GetNodeKey(node));
    const auto at = std::find(keys.begin(), keys.end(), "sections");
    ASSERT_NE(at, keys.end());
    ASSERT_NE(at + 1, keys.end());
    EXPECT_EQ(*(at + 1), "sectiontable");
    EXPECT_TRUE(loaded.List("sections").rows.empty());
    const Loaded::Rows rows = loaded.List("sectiontable");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0], (std::vector<std::string>{
                                ".text", "0x1000", "0x200", "0x400", "0x200",
                                "0x60000020 (CNT_CODE | MEM_EXECUTE | MEM_READ)", "0.000"}));
    EXPECT_EQ(rows.rows[1][0], ".rdata");
    EXPECT_EQ(rows.ranges[0], (std::vector<ByteRange>{{0x80 + 24 + 96 + 16 * 8, 40}}));
}

TEST(SectionTable, EntropyOfSectionsSharingTheWholeFileIsBounded) {
    // 3000 section headers, each spanning the whole file (128 KB): 384 MB of section
    // data in all. The entropy is worked out for the first sections only, within a
    // budget in proportion to the file; the rest show none.
    PeBuilder b;
    b.code_section = false;
    Bytes file = b.Build();
    constexpr uint32_t kCount = 3000, kSize = 0x20000;
    const size_t table = kLfanew + 24 + 96 + 16 * 8;
    file.resize(kSize, 0x5A);
    test::Put16(file, kLfanew + 4 + 2, kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        const size_t at = table + 40 * i;
        test::PutText(file, at, "s");
        test::Put32(file, at + 8, 0x1000);
        test::Put32(file, at + 12, 0x1000 * (i + 1));
        test::Put32(file, at + 16, kSize);
        test::Put32(file, at + 20, 0);
        test::Put32(file, at + 36, 0x60000020);
    }
    Loaded loaded(file);
    const Loaded::Rows rows = loaded.List("sectiontable");
    ASSERT_EQ(rows.rows.size(), kCount);
    EXPECT_NE(rows.rows.front()[6], "");
    EXPECT_EQ(rows.rows.back()[6], "");
    const Loaded::Rows indicators = loaded.List("indicators");
    EXPECT_FALSE(loaded.Find(indicators, "Checksum").empty());
}

TEST(ImportColumns, HintOrdinalAndTheAddressTableSlot) {
    for (bool pe64 : {false, true}) {
        PeBuilder b;
        b.pe64 = pe64;
        b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess"), uint16_t{7}}},
                      {"MSVCP.dll", {std::string("?foo@@YAHH@Z")}}});
        Loaded loaded(b.Build());
        const Loaded::Rows rows = loaded.List("imp1");
        ASSERT_EQ(rows.columns, (std::vector<std::string>{"Name", "Undecorated", "Hint", "Ordinal",
                                                          "IAT RVA", "IAT Value"}));
        ASSERT_EQ(rows.rows.size(), 2u);
        const ImportModule& m = loaded.ctx.pe->ImportModules()[0];
        const uint32_t width = pe64 ? 8 : 4;
        // Sorted by name as before: "ExitProcess" before "Ordinal: 0x7".
        EXPECT_EQ(rows.rows[0][0], "ExitProcess");
        EXPECT_EQ(rows.rows[0][1], "");
        EXPECT_EQ(rows.rows[0][2], "1");
        EXPECT_EQ(rows.rows[0][3], "");
        EXPECT_EQ(rows.rows[0][4], "0x" + Hex(m.descriptor.first_thunk));
        EXPECT_EQ(rows.rows[0][5], "0x" + Hex(m.address_entries[0]));
        EXPECT_EQ(rows.rows[1][0], "Ordinal: 0x7");
        EXPECT_EQ(rows.rows[1][2], "");
        EXPECT_EQ(rows.rows[1][3], "7");
        EXPECT_EQ(rows.rows[1][4], "0x" + Hex(m.descriptor.first_thunk + width));
        // The ranges stay those of the name: thunk, then hint and name.
        EXPECT_EQ(rows.ranges[0].size(), 2u);
        const Loaded::Rows cpp = loaded.List("imp2");
        ASSERT_EQ(cpp.rows.size(), 1u);
        EXPECT_EQ(cpp.rows[0][0], "?foo@@YAHH@Z");
        EXPECT_EQ(cpp.rows[0][1], "int __cdecl foo(int)");
    }
}

}  // namespace
}  // namespace ostrel
