// The passes over the whole file: its strings (ASCII and UTF-16LE, the minimum
// length, the section or overlay each lies in), its entropy block by block, the
// disassembly of code bytes and of addresses of a PE file, and the load limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <numeric>
#include <string>
#include <vector>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/Disassembly.h"
#include "app/FileScans.h"
#include "app/LoadFlow.h"
#include "core/EntropyBlocks.h"
#include "core/FileStrings.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

using Session = test::LoadedSession;

// "offset:encoding:text" of each string found.
std::vector<std::string> Found(const StringScan& scan) {
    std::vector<std::string> out;
    for (const FoundString& s : scan.strings)
        out.push_back(std::to_string(s.offset) + ":" + EncodingName(s.encoding) + ":" + s.text);
    return out;
}

TEST(FileStrings, AsciiAndUtf16RunsAtTheirEdges) {
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        std::string bytes;
        size_t min;
        V expected;
    } cases[] = {
        {"a run ended by NUL", std::string("hello\0", 6), 5, {"0:ASCII:hello"}},
        {"one character too short", std::string("hell\0", 5), 5, {}},
        {"the minimum lowered", std::string("hell\0", 5), 4, {"0:ASCII:hell"}},
        {"a run up to the end of the file", "\x01world", 5, {"1:ASCII:world"}},
        {"tab is printable, DEL and high bytes are not",
         "ab\tcd\x7f"
         "efghi\x80",
         5,
         {"0:ASCII:ab\tcd", "6:ASCII:efghi"}},
        {"UTF-16LE at an even offset", std::string("h\0e\0l\0l\0o\0", 10), 5, {"0:UTF-16LE:hello"}},
        {"UTF-16LE at an odd offset",
         std::string("\x01h\0e\0l\0l\0o\0\x01", 12),
         5,
         {"1:UTF-16LE:hello"}},
        {"UTF-16LE whose last character has no high byte", std::string("h\0e\0l\0l\0o", 9), 5, {}},
        {"a non-zero high byte ends UTF-16LE",
         std::string("h\0e\0l\x01l\0o\0w\0x\0y\0", 16),
         4,
         {"6:UTF-16LE:lowxy"}},
        {"both kinds in one file, by offset; G also begins a UTF-16LE run",
         std::string("\x02"
                     "ABCDEFG\0w\0i\0d\0e\0s\0",
                     20),
         5,
         {"1:ASCII:ABCDEFG", "7:UTF-16LE:Gwides"}},
    };
    for (const auto& c : cases) {
        const Bytes bytes = B(c.bytes);
        EXPECT_EQ(Found(FindStrings(bytes, {}, c.min)), c.expected) << c.what;
    }
}

TEST(FileStrings, EachStringNamesTheFirstRangeHoldingItsStartAndTheCountIsCapped) {
    Bytes bytes(64, 0);
    for (const size_t at : {2u, 10u, 26u, 40u})
        test::PutText(bytes, at, "text!");
    const std::vector<NamedRange> parts = {
        {".text", {0, 16}}, {".data", {8, 16}}, {"Overlay", {36, 28}}};
    const StringScan scan = FindStrings(bytes, parts, 5);
    ASSERT_EQ(scan.strings.size(), 4u);
    EXPECT_EQ(scan.RegionName(scan.strings[0]), ".text");
    EXPECT_EQ(scan.RegionName(scan.strings[1]), ".text") << "overlapping: the first one";
    EXPECT_EQ(scan.RegionName(scan.strings[2]), "") << "between the parts";
    EXPECT_EQ(scan.RegionName(scan.strings[3]), "Overlay");

    const StringScan cut = FindStrings(bytes, parts, 5, 2);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.strings.size(), 2u);
}

// A PE file with a string in its code, one in ".rdata" and one in the overlay.
Bytes PeWithStrings() {
    PeBuilder b;
    test::PutText(b.code, 0x20, "CodeString");
    b.AddString("DataString");
    Bytes file = b.Build();
    constexpr char kTail[] = "\0\0O\0v\0e\0r\0l\0a\0y\0\0\0";
    const Bytes tail = B(std::string(kTail, sizeof kTail - 1));
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

TEST(FileStrings, APeFilesStringsNameTheirSectionOrTheOverlay) {
    Session s(PeWithStrings());
    const StringScan scan = FileStrings(s.ctx);
    std::vector<std::string> named;
    for (const FoundString& f : scan.strings)
        if (f.text == "CodeString" || f.text == "DataString" || f.text == "Overlay")
            named.push_back(f.text + "@" + scan.RegionName(f) + ":" + EncodingName(f.encoding));
    EXPECT_EQ(named, (std::vector<std::string>{"CodeString@.text:ASCII", "DataString@.rdata:ASCII",
                                               "Overlay@Overlay:UTF-16LE"}));
    // The PE headers' strings belong to no section.
    ASSERT_FALSE(scan.strings.empty());
    EXPECT_LT(scan.strings.front().offset, PeBuilder::kHeaderSize);
    EXPECT_EQ(scan.RegionName(scan.strings.front()), "");
}

TEST(EntropyBlocks, ZeroAndRandomBlocksAndAShortLastBlock) {
    // Each 256-byte block of the random half holds every byte value once: 8 bits.
    Bytes bytes(4096, 0);
    for (size_t i = 2048; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 167) & 0xFF);
    const EntropyBlocks blocks = BlockEntropy(bytes, {}, 16);
    EXPECT_EQ(blocks.block_size, 256);
    ASSERT_EQ(blocks.entropy.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(blocks.entropy[i], i < 8 ? 0.0 : 8.0) << i;
    EXPECT_EQ(blocks.BlockAt(2047), 7);
    EXPECT_EQ(blocks.BlockAt(4096), -1);

    const EntropyBlocks odd = BlockEntropy(Bytes(1001, 7), {}, 256);
    EXPECT_EQ(odd.block_size, 4);
    ASSERT_EQ(odd.entropy.size(), 251u);
    EXPECT_EQ(odd.Block(250), (ByteRange{1000, 1}));
    EXPECT_TRUE(BlockEntropy({}, {}, 256).entropy.empty());
}

TEST(EntropyBlocks, APeFileNamesItsSectionsAndOverlay) {
    Session s(PeWithStrings());
    const EntropyBlocks blocks = FileEntropy(s.ctx);
    EXPECT_EQ(blocks.file_size, s.ctx.file.FileSize());
    std::vector<std::string> names;
    for (const NamedRange& r : blocks.regions)
        names.push_back(r.name + "@" + std::to_string(r.range.offset));
    EXPECT_EQ(names, (std::vector<std::string>{".text@1024", ".rdata@1536", "Overlay@2048"}));
}

// "mnemonic operands [-> target]" of each line.
std::vector<std::string> Listing(const std::vector<CodeLine>& lines) {
    std::vector<std::string> out;
    for (const CodeLine& l : lines) {
        std::string text = l.mnemonic + " " + l.operands;
        if (l.target) text += " -> " + std::to_string(*l.target);
        out.push_back(text);
    }
    return out;
}

TEST(Disassembly, KnownInstructionsAndDirectTargetsOfEachArchitecture) {
    using V = std::vector<std::string>;
    const struct {
        CodeArch arch;
        Bytes code;
        uint64_t address;
        V expected;
    } cases[] = {
        {CodeArch::X86,
         {0x55, 0x8B, 0xEC, 0xE8, 0x10, 0x00, 0x00, 0x00, 0xEB, 0xFE, 0xFF, 0xFF},
         0x401000,
         {"push ebp", "mov ebp, esp", "call 0x401018 -> 4198424", "jmp 0x401008 -> 4198408",
          ".byte 0xFF", ".byte 0xFF"}},
        {CodeArch::X64,
         {0x48, 0x89, 0xE5, 0xE8, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x15, 0x00, 0x00, 0x00, 0x00},
         0x140001000,
         {"mov rbp, rsp", "call 0x140001108 -> 5368713480", "call qword ptr [rip]"}},
        {CodeArch::X86_16,
         {0xB8, 0x34, 0x12, 0xCD, 0x21, 0xE2, 0xF9},
         0x100,
         {"mov ax, 0x1234", "int 0x21", "loop 0x100 -> 256"}},
        {CodeArch::Arm,
         {0x01, 0x00, 0xA0, 0xE1, 0x00, 0x00, 0x00, 0xEB},
         0x10000,
         {"mov r0, r1", "bl #0x1000c -> 65548"}},
        {CodeArch::Thumb,
         {0x70, 0x47, 0x00, 0xF0, 0x00, 0xF8},
         0x10000,
         {"bx lr", "bl #0x10006 -> 65542"}},
        {CodeArch::Arm64,
         {0x1F, 0x20, 0x03, 0xD5, 0x01, 0x00, 0x00, 0x94, 0xC0, 0x03, 0x5F, 0xD6},
         0x10000,
         {"nop ", "bl #0x10008 -> 65544", "ret "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CodeArchName(c.arch));
        const std::vector<CodeLine> lines =
            DecodeInstructions(c.arch, c.code, c.address, 0x400, 100);
        EXPECT_EQ(Listing(lines), c.expected);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().address, c.address);
        EXPECT_EQ(lines.front().offset, 0x400);
        size_t total = 0;
        for (const CodeLine& l : lines)
            total += l.bytes.size();
        EXPECT_EQ(total, c.code.size()) << "every byte on exactly one line";
    }
    EXPECT_EQ(DecodeInstructions(CodeArch::X86, Bytes(100, 0x90), 0, 0, 7).size(), 7u);
}

// A PE file whose code calls forward, with an export and a TLS callback.
PeBuilder CodePe() {
    PeBuilder b;
    const Bytes code = {0x55, 0x8B, 0xEC, 0xE8, 0x08, 0x00, 0x00, 0x00, 0x5D, 0xC3};
    std::copy(code.begin(), code.end(), b.code.begin());
    b.AddExports(1, {0x1010, PeBuilder::kDataRva}, {{"Func", 0}});
    b.AddTls({0x401020});
    return b;
}

TEST(Disassembly, APeFileOffersItsStartsAndListsByVaRvaAndFileOffset) {
    PeBuilder b = CodePe();
    Session s(b.Build());
    std::vector<std::string> starts;
    for (const CodeStart& c : CodeStarts(s.ctx))
        starts.push_back(c.name + "@" + std::to_string(c.address));
    // The second export's address lies in the export directory's section but not in
    // the directory itself: it is code; the directory's own range would be a forwarder.
    EXPECT_EQ(starts,
              (std::vector<std::string>{"Entry point@4198400", "Export Func (ordinal 1)@4198416",
                                        "Export (ordinal 2)@4202496", "TLS callback 1@4198432"}));
    ASSERT_EQ(ArchOfFile(s.ctx), CodeArch::X86);

    for (const auto& [kind, address] : {std::pair{AddressKind::Va, uint64_t{0x401000}},
                                        std::pair{AddressKind::Rva, uint64_t{0x1000}},
                                        std::pair{AddressKind::FileOffset, uint64_t{0x400}}}) {
        const CodeListing listing = Disassemble(s.ctx, kind, address, 4);
        EXPECT_EQ(listing.error, "");
        ASSERT_EQ(listing.lines.size(), 4u);
        EXPECT_EQ(listing.lines[0].address, 0x401000u) << "PE code is listed by VA";
        EXPECT_EQ(listing.lines[2].offset, 0x403);
        EXPECT_EQ(listing.lines[2].target, 0x401010u);
    }
    // The code read ends with the section's raw data.
    const CodeListing end = Disassemble(s.ctx, AddressKind::Va, 0x4011FE, 10);
    EXPECT_EQ(end.lines.size(), 2u);
}

TEST(Disassembly, AddressesOutsideTheFileGiveAClearMessage) {
    Session s(CodePe().Build());
    const CodeListing gap = Disassemble(s.ctx, AddressKind::Rva, 0x3800, 4);
    EXPECT_TRUE(gap.lines.empty());
    EXPECT_EQ(gap.error,
              "cannot disassemble at RVA 0x3800 \u2192 file offset not mapped \u2192 VA 0x403800: "
              "no section holds this address");
    const CodeListing below = Disassemble(s.ctx, AddressKind::Va, 0x1000, 4);
    EXPECT_NE(below.error.find("below the image base"), std::string::npos) << below.error;
    const CodeListing past = Disassemble(s.ctx, AddressKind::FileOffset, 0x100000, 4);
    EXPECT_NE(past.error.find("past the end of the file"), std::string::npos) << past.error;
}

TEST(Disassembly, TypedAddressesAndTheMachinesOfPeFiles) {
    Session s(CodePe().Build());
    using P = std::optional<std::pair<AddressKind, uint64_t>>;
    EXPECT_EQ(ParseCodeAddress(s.ctx, "entry"), (P{{AddressKind::Va, 0x401000}}));
    EXPECT_EQ(ParseCodeAddress(s.ctx, "0x401010"), (P{{AddressKind::Va, 0x401010}}));
    EXPECT_EQ(ParseCodeAddress(s.ctx, "4096"), (P{{AddressKind::Rva, 0x1000}}));
    EXPECT_EQ(ParseCodeAddress(s.ctx, "0xZZ"), P{});

    const struct {
        uint16_t machine;
        bool pe64;
        Bytes code;
        std::optional<CodeArch> arch;
        std::string first;
    } cases[] = {
        {0x8664, true, {0x48, 0x89, 0xE5}, CodeArch::X64, "mov rbp, rsp"},
        {0xAA64, true, {0xC0, 0x03, 0x5F, 0xD6}, CodeArch::Arm64, "ret "},
        {0x1C0, false, {0x01, 0x00, 0xA0, 0xE1}, CodeArch::Arm, "mov r0, r1"},
        {0x1C4, false, {0x70, 0x47}, CodeArch::Thumb, "bx lr"},
        {0x1234, false, {0x90}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        PeBuilder b;
        b.machine = c.machine;
        b.pe64 = c.pe64;
        b.image_base = 0x10000;
        // ARMNT entry points carry the Thumb bit.
        b.entry = PeBuilder::kCodeRva | (c.machine == 0x1C4 ? 1 : 0);
        std::copy(c.code.begin(), c.code.end(), b.code.begin());
        Session pe(b.Build());
        EXPECT_EQ(ArchOfFile(pe.ctx), c.arch) << c.machine;
        const auto at = ParseCodeAddress(pe.ctx, "entry");
        ASSERT_TRUE(at);
        const CodeListing listing = Disassemble(pe.ctx, at->first, at->second, 1);
        if (!c.arch) {
            EXPECT_EQ(listing.error, "no disassembler for the machine of this file");
            continue;
        }
        ASSERT_EQ(listing.lines.size(), 1u) << c.machine << " " << listing.error;
        EXPECT_EQ(listing.lines[0].address, 0x11000u);
        EXPECT_EQ(Listing(listing.lines)[0], c.first);
    }
}

TEST(LoadLimit, TheSettingRaisesTheSizeThatGetsTheQuestion) {
    MemorySettings settings;
    const struct {
        const char* value;
        int64_t limit;
    } cases[] = {
        {"", kMaxImageSize},        {"junk", kMaxImageSize},  {"1000", kMaxImageSize},
        {"100000000", 100'000'000}, {"0x8000000", 0x8000000}, {"99999999999", kMaxLoadLimit},
    };
    for (const auto& c : cases) {
        settings.Set(kSettingLoadLimit, c.value);
        EXPECT_EQ(LoadLimit(settings), c.limit) << c.value;
    }
    EXPECT_EQ(LargeFileQuestion(kMaxImageSize), "File ist bigger then 40MB!\r\nLoad first 40MB?");
    EXPECT_EQ(LargeFileQuestion(50'000'000), "File ist bigger then 50MB!\r\nLoad first 50MB?");
    EXPECT_EQ(LargeFileQuestion(50'000'001),
              "File ist bigger then 50000001 bytes!\r\nLoad first 50000001 bytes?");
}

TEST(LoadLimit, FilesBelowTheLimitLoadWithoutAskingLargerOnesAreAsked) {
    test::TempDir dir;
    const std::string big = dir.Write("big.bin", {});
    ASSERT_EQ(::truncate(big.c_str(), kMaxImageSize + 10), 0);
    const struct {
        const char* limit;
        MsgAnswer answer;
        bool asked;
        bool loaded;
        int64_t size;
    } cases[] = {
        {"", MsgAnswer::Yes, true, true, kMaxImageSize},
        {"", MsgAnswer::No, true, false, kMaxImageSize + 10},
        {"50000000", MsgAnswer::No, false, true, kMaxImageSize + 10},
        {"40000005", MsgAnswer::Yes, true, true, 40'000'005},
    };
    for (const auto& c : cases) {
        test::RecordingHost host;
        host.answer = c.answer;
        MemorySettings settings;
        settings.Set(kSettingLoadLimit, c.limit);
        Context ctx(host, settings);
        EXPECT_EQ(LoadData(ctx, big, false), c.loaded) << c.limit;
        EXPECT_EQ(host.messages.size(), c.asked ? 1u : 0u) << c.limit;
        if (c.asked) {
            EXPECT_EQ(host.messages[0].text, LargeFileQuestion(LoadLimit(settings)));
        }
        EXPECT_EQ(ctx.file.FileSize(), c.size) << c.limit;
    }
}

}  // namespace
}  // namespace ostrel
