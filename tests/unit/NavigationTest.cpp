// Finding one's way through a file: the conversions between file offsets, RVAs and
// VAs, the innermost structure holding a byte, the whole-file hex pane and the
// history of the nodes shown.
#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Addresses.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/Locate.h"
#include "app/NodeClick.h"
#include "app/NodeHistory.h"
#include "app/NodeViews.h"
#include "pe/RvaMap.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;

struct Session : test::LoadedSession {
    explicit Session(const Bytes& bytes) : LoadedSession(bytes, "test.exe") {}
    int Node(const std::string& key) const { return ctx.tree.GetKeyNode(key); }
};

// Headers up to 0x400; ".text" RVA 0x1000 (file 0x400, 0x200 bytes); ".rdata" RVA
// 0x2000 with 0x100 bytes of VirtualSize in 0x200 bytes of raw data (file 0x600);
// ".bss" RVA 0x3000 with 0x800 bytes of VirtualSize but 0x200 of raw data (file
// 0x800); a certificate behind it (file 0xA00).
Bytes SectionsApartFromTheirRawData() {
    PeBuilder b;
    b.Add(Bytes(0x100, 7));
    b.extra.push_back({".bss", 0x3000, 0x800, Bytes(0x200, 1)});
    b.certificate = Bytes(0x40, 2);
    return b.Build();
}

TEST(Addresses, ConversionsFollowTheLoader) {
    Session s(SectionsApartFromTheirRawData());
    ASSERT_TRUE(HasVirtualAddresses(s.ctx));
    using K = AddressKind;
    struct Case {
        K kind;
        uint64_t value;
        std::optional<uint64_t> offset, rva, va;
        bool in_file;
        const char* text;
    };
    const Case cases[] = {
        {K::Rva, 0x1000, 0x400, 0x1000, 0x401000, true,
         "RVA 0x1000 \u2192 file offset 0x400 \u2192 VA 0x401000"},
        // The headers map one to one.
        {K::Rva, 0x3C, 0x3C, 0x3C, 0x40003C, true,
         "RVA 0x3C \u2192 file offset 0x3C \u2192 VA 0x40003C"},
        // Past ".bss"'s raw data the loader fills zeros: no byte of the file is there.
        {K::Rva, 0x3300, std::nullopt, 0x3300, 0x403300, false,
         "RVA 0x3300 \u2192 file offset not mapped \u2192 VA 0x403300"},
        // Between ".text" and ".rdata", in no section.
        {K::Rva, 0x1800, std::nullopt, 0x1800, 0x401800, false,
         "RVA 0x1800 \u2192 file offset not mapped \u2192 VA 0x401800"},
        {K::Rva, 0x100000000, std::nullopt, std::nullopt, std::nullopt, false,
         "RVA 0x100000000 \u2192 not an RVA (above 0xFFFFFFFF)"},
        {K::FileOffset, 0x910, 0x910, 0x3110, 0x403110, true,
         "file offset 0x910 \u2192 RVA 0x3110 \u2192 VA 0x403110"},
        // ".rdata"'s raw data past its VirtualSize is not mapped; nor is the certificate.
        {K::FileOffset, 0x700, 0x700, std::nullopt, std::nullopt, true,
         "file offset 0x700 \u2192 RVA not mapped \u2192 VA not mapped"},
        {K::FileOffset, 0xA10, 0xA10, std::nullopt, std::nullopt, true,
         "file offset 0xA10 \u2192 RVA not mapped \u2192 VA not mapped"},
        {K::FileOffset, 0x10000, 0x10000, std::nullopt, std::nullopt, false,
         "file offset 0x10000 (past the end of the file) \u2192 RVA not mapped \u2192 VA not "
         "mapped"},
        {K::Va, 0x402010, 0x610, 0x2010, 0x402010, true,
         "VA 0x402010 \u2192 RVA 0x2010 \u2192 file offset 0x610"},
        {K::Va, 0x1000, std::nullopt, std::nullopt, 0x1000, false,
         "VA 0x1000 \u2192 below the image base 0x400000"},
    };
    for (const Case& c : cases) {
        const AddressConversion got = Convert(s.ctx, c.kind, c.value);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.offset, c.offset);
        EXPECT_EQ(got.rva, c.rva);
        EXPECT_EQ(got.va, c.va);
        EXPECT_EQ(got.in_file, c.in_file);
    }
}

TEST(Addresses, FilesOtherThanPeKnowFileOffsetsOnly) {
    Session s(test::Mz(0x40, {}, 0x200));
    EXPECT_FALSE(HasVirtualAddresses(s.ctx));
    const AddressConversion offset = Convert(s.ctx, AddressKind::FileOffset, 0x10);
    EXPECT_EQ(offset.text, "file offset 0x10");
    EXPECT_TRUE(offset.in_file);
    EXPECT_FALSE(offset.rva);
    const AddressConversion rva = Convert(s.ctx, AddressKind::Rva, 0x10);
    EXPECT_FALSE(rva.offset);
    EXPECT_FALSE(rva.in_file);
}

TEST(Addresses, TypedAddressesAreDecimalOrHexAfter0x) {
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"0x1F", 0x1F},
        {"0X1f", 0x1F},
        {" 42\t", 42},
        {"0", 0},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"12ab", std::nullopt},
        {"-1", std::nullopt},
        {"0x 1", std::nullopt},
        {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
        {"0x10000000000000000", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseAddress(text), value) << '"' << text << '"';
}

TEST(Addresses, OffsetToRvaIsTheInverseOfTheMapping) {
    // Overlapping sections, a raw pointer the loader rounds down, raw data past the
    // virtual size, a virtual tail past the raw data, and raw data two sections share.
    const std::vector<MappedSection> sections = {
        {0x1000, 0x100, 0x200, 0x400},  // raw past the virtual size
        {0x1080, 0x100, 0x200, 0x600},  // overlaps the first
        {0x3000, 0x400, 0x200, 0x805},  // virtual tail; pointer counts as 0x800
        {0x5000, 0x200, 0x200, 0x400},  // shares the first one's raw data
    };
    const RvaMap map(sections, 0x400, 0x1000, 0x200);
    const std::pair<int64_t, int64_t> cases[] = {
        {0x3C, 0x3C},    {0x400, 0x1000}, {0x4FF, 0x10FF},  // the first section wins
        {0x500, 0x5100},  // past the first's virtual size: the section sharing its raw data
        {0x600, -1},      // the second's start lies under the first at RVA 0x1080
        {0x680, 0x1100}, {0x810, 0x3010}, {0x9FF, 0x31FF}, {0xA00, -1}, {-1, -1},
    };
    for (const auto& [offset, rva] : cases)
        EXPECT_EQ(map.OffsetToRva(offset), rva) << std::hex << "offset 0x" << offset;
    EXPECT_EQ(map.Map(0x3300), 0xB00);  // the readers' rule reads on into the file
    EXPECT_EQ(map.MapToFile(0x3300), -1);

    // Each way round, every byte comes back where it started.
    for (int64_t offset = 0; offset < 0x1000; ++offset) {
        const int64_t rva = map.OffsetToRva(offset);
        if (rva >= 0) {
            EXPECT_EQ(map.MapToFile(static_cast<uint64_t>(rva)), offset) << offset;
        }
    }
    for (uint64_t rva = 0; rva < 0x6000; ++rva) {
        const int64_t offset = map.MapToFile(rva);
        if (offset >= 0) {
            EXPECT_EQ(map.MapToFile(static_cast<uint64_t>(map.OffsetToRva(offset))), offset) << rva;
        }
    }
}

// Where a byte is expected: its node, the row (-1: the node's own bytes) of its list
// or, for a stored field, of its field view, the structure's range and its path.
struct Place {
    int64_t offset;
    const char* key;
    int row;
    ByteRange range;
    const char* path;
    bool field = false;
};

void ExpectPlaces(Session& s, std::span<const Place> places) {
    for (const Place& p : places) {
        SCOPED_TRACE(p.path);
        const auto found = Locate(s.ctx, p.offset);
        ASSERT_TRUE(found);
        EXPECT_EQ(s.ctx.tree.GetNodeKey(found->node), p.key);
        EXPECT_EQ(found->row, p.row);
        EXPECT_EQ(found->field, p.field);
        EXPECT_EQ(found->range, p.range);
        EXPECT_EQ(found->path, p.path);
    }
}

TEST(Locate, TheInnermostStructureHoldingAByte) {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    Session s(b.Build());
    const int32_t section_table = static_cast<int32_t>(b.lfanew + 24 + 0xE0);
    const Place cases[] = {
        {0x3D, "dos", 2, {0x3C, 4}, "DOS Header \u203A Offset To Next Header"},
        {section_table + 3,
         "sec1",
         1,
         {section_table, 8},
         "Sections (2) \u203A .text \u203A Section Name"},
        {0x410, "sec1", -1, {0x400, 0x200}, "Sections (2) \u203A .text"},
        // Inside ".rdata": a stored field of a module's import descriptor (the
        // module's field view names each one), and the directory's own bytes around
        // it (the terminating descriptor).
        {PeBuilder::DataOffset(b.dirs.at(1).first) + 5,
         "imp1",
         1,
         {PeBuilder::DataOffset(b.dirs.at(1).first) + 4, 4},
         "Exports/Imports \u203A Imports (1) \u203A KERNEL32.dll (1) \u203A TimeDateStamp",
         true},
        {PeBuilder::DataOffset(b.dirs.at(1).first) + 24,
         "dir1",
         -1,
         {PeBuilder::DataOffset(b.dirs.at(1).first), b.dirs.at(1).second},
         "Directories (15) \u203A Imports"},
    };
    ExpectPlaces(s, cases);
    // Nothing past the file has a place.
    EXPECT_FALSE(Locate(s.ctx, 1 << 20));
}

TEST(Locate, StoredFieldsAndGapsHaveTheirPlace) {
    // ".text" holds 0x100 bytes of raw data: a gap lies between it and ".rdata".
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    Bytes image = b.Build();
    const int64_t opt = b.lfanew + 24, table = opt + 0xE0;
    test::Put32(image, static_cast<size_t>(table) + 16, 0x100);
    Session s(image);
    const Place cases[] = {
        {opt + 33, "pe", 18, {opt + 32, 4}, "PE Header \u203A SectionAlignment", true},
        {opt + 75, "pe", 32, {opt + 72, 4}, "PE Header \u203A SizeOfStackReserve", true},
        {opt + 92, "pe", 37, {opt + 92, 4}, "PE Header \u203A NumberOfRvaAndSizes", true},
        {table + 9,
         "sec1",
         1,
         {table + 8, 4},
         "Sections (2) \u203A .text \u203A VirtualSize",
         true},
        // Gaps, named by what they are.
        {0x50, "layout", 1, {0x40, 0x40}, "File Layout \u203A DOS Stub"},
        {table + 80,
         "layout",
         4,
         {table + 80, 0x400 - table - 80},
         "File Layout \u203A Padding after the Section Table"},
        {0x500, "layout", 6, {0x500, 0x100}, "File Layout \u203A Gap between Sections"},
    };
    ExpectPlaces(s, cases);
    // Every byte of the file has its place.
    for (int64_t offset = 0; offset < static_cast<int64_t>(image.size()); ++offset)
        ASSERT_TRUE(Locate(s.ctx, offset)) << std::hex << "offset 0x" << offset;
}

TEST(Locate, RangesAreGatheredOncePerTreeAndQuietly) {
    // Without sections every view that converts an address says "No Sections
    // Loaded"; gathering the ranges runs them all without a word.
    PeBuilder b;
    b.code_section = false;
    b.SetDir(1, 0x2100, 40);
    b.SetDir(6, 0x2200, 28);
    Session s(b.Build());
    const size_t messages = s.host.messages.size();
    const size_t diagnostics = s.ctx.diagnostics.Entries().size();
    ASSERT_TRUE(Locate(s.ctx, 0x3C));
    EXPECT_EQ(s.host.messages.size(), messages);
    EXPECT_EQ(s.ctx.diagnostics.Entries().size(), diagnostics);

    // Clicks do not gather them again; a new load does.
    const LocationIndex* index = s.ctx.locations.get();
    NodeClickKey(s.ctx, "pe");
    NodeClickKey(s.ctx, "dos");
    ASSERT_TRUE(Locate(s.ctx, 0x3C));
    EXPECT_EQ(s.ctx.locations.get(), index);
    const uint64_t generation = index->TreeGeneration();
    ASSERT_TRUE(LoadBytes(s.ctx, "again.exe", SectionsApartFromTheirRawData()));
    EXPECT_EQ(s.ctx.locations, nullptr);
    ASSERT_TRUE(Locate(s.ctx, 0x3C));
    EXPECT_NE(s.ctx.locations->TreeGeneration(), generation);
}

TEST(WholeFile, StaysUntilANodeBringsBytesOfItsOwn) {
    Session s(SectionsApartFromTheirRawData());
    const int64_t size = static_cast<int64_t>(s.ctx.file.Image().size());
    ShowWholeFile(s.ctx, true);
    EXPECT_TRUE(s.ctx.view.HexPaneVisible());
    EXPECT_EQ(HexBytes(s.ctx).size(), static_cast<size_t>(size));

    // A view that hides the pane leaves the whole file in it.
    NodeClickKey(s.ctx, "dos");
    EXPECT_TRUE(s.ctx.view.whole_file);
    EXPECT_EQ(HexBytes(s.ctx).size(), static_cast<size_t>(size));
    // The node of a byte selected there keeps it, though its view has bytes of its own,
    // and they come back when the whole file goes.
    NodeClick(s.ctx, s.Node("sec1"), WholeFile::Stays);
    EXPECT_TRUE(s.ctx.view.whole_file);
    EXPECT_EQ(ShownHex(s.ctx).size, size);
    ShowWholeFile(s.ctx, false);
    EXPECT_EQ(ShownHex(s.ctx).offset, 0x400);
    EXPECT_EQ(HexBytes(s.ctx).size(), 0x200u);

    // A click on a node with bytes of its own ends it; so does a load.
    ShowWholeFile(s.ctx, true);
    const uint64_t shows = s.ctx.view.hex_shows;
    NodeClickKey(s.ctx, "sec2");
    EXPECT_FALSE(s.ctx.view.whole_file);
    EXPECT_NE(s.ctx.view.hex_shows, shows);  // the pane starts the section at its top
    EXPECT_EQ(ShownHex(s.ctx).offset, 0x600);
    ShowWholeFile(s.ctx, true);
    ASSERT_TRUE(LoadBytes(s.ctx, "again.exe", SectionsApartFromTheirRawData()));
    EXPECT_FALSE(s.ctx.view.HexPaneVisible());
}

TEST(NodeHistory, StepsBackAndForwardLikeABrowser) {
    NodeHistory h;
    EXPECT_EQ(h.Back(), "");
    for (const char* key : {"file", "dos", "dos", "pe", "sec1"})
        h.Visit(key);
    EXPECT_EQ(h.Back(), "pe");
    EXPECT_EQ(h.Back(), "dos");  // the repeated visit counts once
    EXPECT_EQ(h.Forward(), "pe");
    // A new visit drops the steps forward.
    h.Visit("sec2");
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_EQ(h.Back(), "pe");
    EXPECT_EQ(h.Back(), "dos");
    EXPECT_EQ(h.Back(), "file");
    EXPECT_FALSE(h.CanGoBack());

    for (size_t i = 0; i < NodeHistory::kMaxSteps + 10; ++i)
        h.Visit("n" + std::to_string(i));
    size_t steps = 0;
    while (!h.Back().empty())
        ++steps;
    EXPECT_EQ(steps, NodeHistory::kMaxSteps - 1);
}

}  // namespace
}  // namespace ostrel
