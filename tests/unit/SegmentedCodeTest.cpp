// Disassembly of segmented programs built byte by byte: a DOS program's CS:IP in
// its load module, an NE file's CS:IP and entry table through its segment table,
// an LE file's EIP object through pages stored out of order; addresses by segment
// (object) and offset, 16-bit or 32-bit code as each segment's flags say.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "LoadedSession.h"
#include "TestSupport.h"
#include "app/Context.h"
#include "app/Disassembly.h"
#include "app/LoadFlow.h"
#include "core/Text.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Put16;
using test::Put32;
using test::PutText;
using namespace std::string_view_literals;

using Session = test::LoadedSession;

void PutBytes(Bytes& b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t v : bytes)
        b[at++] = v;
}

// "name@offset place" of each start.
std::vector<std::string> Starts(const Context& ctx) {
    std::vector<std::string> out;
    for (const CodeStart& s : CodeStarts(ctx))
        out.push_back(s.name + "@" + Hex0x(s.address) + " " + s.place);
    return out;
}

// "place offset: mnemonic operands [-> target_place target]" of each line.
std::vector<std::string> Lines(const CodeListing& listing) {
    std::vector<std::string> out;
    for (const CodeLine& l : listing.lines) {
        std::string text = l.place + " " + Hex0x(l.address) + ": " + l.mnemonic + " " + l.operands;
        if (!l.target_place.empty() || l.target)
            text += " -> " + l.target_place + " " + (l.target ? Hex0x(*l.target) : "-");
        out.push_back(text);
    }
    return out;
}

CodeListing At(const Context& ctx, uint64_t offset, size_t count) {
    return Disassemble(ctx, AddressKind::FileOffset, offset, count);
}

// A DOS program of one 512-byte page, the header 2 paragraphs long, starting at
// CS:IP 0001:0002 (file offset 0x20 + 0x10 + 2).
Bytes DosProgram(uint16_t cs = 1, uint16_t ip = 2) {
    Bytes b = test::Mz(0, {}, 0x200);
    Put16(b, 0x04, 1);  // pages
    Put16(b, 0x08, 2);  // header paragraphs
    Put16(b, 0x14, ip), Put16(b, 0x16, cs);
    PutBytes(b, 0x32, {0xE8, 0x0B, 0x00, 0xB4, 0x4C, 0xCD, 0x21, 0x9A, 0x10, 0x00, 0x02, 0x00});
    return b;
}

TEST(SegmentedCode, ADosProgramStartsAtCsIpOfItsLoadModule) {
    Session s(DosProgram());
    EXPECT_EQ(Starts(s.ctx), (std::vector<std::string>{"Entry point@0x32 0001:0002"}));
    const auto entry = ParseCodeAddress(s.ctx, "entry");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->second, 0x32u);
    const CodeListing listing = At(s.ctx, entry->second, 4);
    EXPECT_TRUE(listing.segmented);
    EXPECT_EQ(listing.arch, CodeArch::X86_16);
    EXPECT_EQ(Lines(listing),
              (std::vector<std::string>{"0001:0002 0x32: call 0x10 -> 0001:0010 0x40",
                                        "0001:0005 0x35: mov ah, 0x4c", "0001:0007 0x37: int 0x21",
                                        "0001:0009 0x39: lcall 2:0x10 -> 0002:0010 0x50"}));

    // Bytes of the header lie in no segment; bytes before CS's segment are named by
    // the paragraph they lie in.
    EXPECT_EQ(Lines(At(s.ctx, 0x10, 1)).front().substr(0, 6), " 0x10:");
    EXPECT_EQ(Lines(At(s.ctx, 0x25, 1)).front().substr(0, 9), "0000:0005");

    // CS FFF0h (a program that starts with its PSP) wraps round to the load module.
    Session psp(DosProgram(0xFFF0, 0x112));
    EXPECT_EQ(Starts(psp.ctx), (std::vector<std::string>{"Entry point@0x32 FFF0:0112"}));
    EXPECT_EQ(Lines(At(psp.ctx, 0x32, 1)).front(), "FFF0:0112 0x32: call 0x120 -> FFF0:0120 0x40");
}

// An NE file (header at 0x80, 16-byte sectors): segment 1 16-bit code at 0x200,
// segment 2 32-bit code at 0x240, segment 3 data at 0x280; CS:IP 0001:0004; an
// entry table with a fixed entry, two movable ones (code and data) and a constant;
// a far call in segment 1 that a relocation points at KERNEL's ordinal 5.
Bytes NeProgram() {
    constexpr size_t h = 0x80;
    Bytes b = test::Mz(h, "NE", 0x300);
    Put16(b, h + 0x04, 0x100), Put16(b, h + 0x06, 0x20);  // entry table
    Put16(b, h + 0x14, 4), Put16(b, h + 0x16, 1);         // CS:IP
    Put16(b, h + 0x1C, 3);                                // segments
    Put16(b, h + 0x22, 0x40);                             // segment table
    Put16(b, h + 0x24, 0x150);                            // resource table (empty)
    Put16(b, h + 0x26, 0x80);                             // resident names
    Put16(b, h + 0x1E, 1);                                // module references
    Put16(b, h + 0x28, 0x160), Put16(b, h + 0x2A, 0x168);
    Put16(b, h + 0x160, 1);
    PutText(b, h + 0x169, "\x06KERNEL");
    Put16(b, h + 0x32, 4);
    b[h + 0x36] = 2;
    const size_t seg = h + 0x40;
    Put16(b, seg, 0x20), Put16(b, seg + 2, 0x20), Put16(b, seg + 4, 0x0100);
    Put16(b, seg + 8, 0x24), Put16(b, seg + 10, 0x20), Put16(b, seg + 12, 0x2000);
    Put16(b, seg + 16, 0x28), Put16(b, seg + 18, 0x10), Put16(b, seg + 20, 0x0001);
    PutText(b, h + 0x80,
            "\x04"
            "DEMO"
            "\0\0"
            "\x05"
            "Alpha"
            "\x01\0"
            "\x04"
            "Beta"
            "\x02\0"sv);
    PutBytes(b, h + 0x100, {1, 1,    1,    0,    0,              // fixed, segment 1
                            2, 0xFF, 1,    0xCD, 0x3F, 2, 0, 0,  // movable: 2:0000
                            0, 0xCD, 0x3F, 3,    0,    0,        // and 3:0000 (data)
                            1, 0xFE, 1,    0x34, 0x12, 0});      // a constant
    PutBytes(b, 0x204, {0xE8, 0x09, 0x00, 0xEB, 0x20, 0x9A, 0xFF, 0xFF, 0x00, 0x00});
    // Segment 1's relocation: the far pointer at 0001:000A is KERNEL's ordinal 5.
    PutBytes(b, 0x220, {1, 0, 3, 1, 0x0A, 0, 1, 0, 5, 0});
    PutBytes(b, 0x240, {0xB8, 0x78, 0x56, 0x34, 0x12});
    return b;
}

TEST(SegmentedCode, AnNeFileStartsAtCsIpAndListsItsEntryTable) {
    Session s(NeProgram());
    EXPECT_EQ(Starts(s.ctx), (std::vector<std::string>{"Entry point@0x204 0001:0004",
                                                       "Export Alpha (ordinal 1)@0x200 0001:0000",
                                                       "Export Beta (ordinal 2)@0x240 0002:0000"}));
    EXPECT_EQ(ParseCodeAddress(s.ctx, "entry")->second, 0x204u);
    // A jump past the segment's bytes has a place but no file offset.
    const CodeListing first = At(s.ctx, 0x204, 3);
    EXPECT_EQ(first.arch, CodeArch::X86_16);
    EXPECT_EQ(Lines(first),
              (std::vector<std::string>{"0001:0004 0x204: call 0x10 -> 0001:0010 0x210",
                                        "0001:0007 0x207: jmp 0x29 -> 0001:0029 -",
                                        "0001:0009 0x209: lcall 0:0xffff"}));
    // The relocation the loader patches the far call with names it.
    EXPECT_EQ(first.lines.at(2).name, "KERNEL.5");
    EXPECT_EQ(first.lines.at(1).name, "");
    // Segment 2's flags make it 32-bit code.
    const CodeListing second = At(s.ctx, 0x240, 1);
    EXPECT_EQ(second.arch, CodeArch::X86);
    EXPECT_EQ(Lines(second), (std::vector<std::string>{"0002:0000 0x240: mov eax, 0x12345678"}));
    // The MZ header before the segments has no segment:offset.
    const CodeListing header = At(s.ctx, 0, 1);
    EXPECT_TRUE(header.segmented);
    EXPECT_EQ(header.lines.at(0).place, "");
}

// An LE file: object 1 (32-bit code, two 32-byte pages stored in the opposite
// order), object 2 (16-bit code); EIP 0001:00000022 lies in the object's second
// page, which is the file's first, and a fixup makes its call one of DOSCALLS.
Bytes LeProgram() {
    constexpr size_t h = 0x80;
    Bytes b = test::Mz(h, "LE", 0x480);
    Put32(b, h + 0x14, 3);                            // module pages
    Put32(b, h + 0x18, 1), Put32(b, h + 0x1C, 0x22);  // EIP
    Put32(b, h + 0x28, 0x20), Put32(b, h + 0x2C, 0x20);
    Put32(b, h + 0x38, 0x300);                             // loader section
    Put32(b, h + 0x40, 0x100), Put32(b, h + 0x44, 2);      // objects
    Put32(b, h + 0x48, 0x140);                             // object page table
    Put32(b, h + 0x58, 0x160);                             // resident names
    Put32(b, h + 0x5C, 0x1A0);                             // entry table
    Put32(b, h + 0x68, 0x1E0), Put32(b, h + 0x6C, 0x1F0);  // fixup pages and records
    Put32(b, h + 0x70, 0x1C0), Put32(b, h + 0x74, 1), Put32(b, h + 0x78, 0x1D0);
    PutText(b, h + 0x1C0,
            "\x08"
            "DOSCALLS");
    // Page 2 holds one fixup: the call's displacement at 0x403 is DOSCALLS's 234.
    Put32(b, h + 0x1E8, 7), Put32(b, h + 0x1EC, 7);
    PutBytes(b, h + 0x1F0, {0x08, 0x01, 0x03, 0x00, 0x01, 0xEA, 0x00});
    Put32(b, h + 0x80, 0x400);  // data pages
    size_t o = h + 0x100;
    Put32(b, o, 0x40), Put32(b, o + 4, 0x10000), Put32(b, o + 8, 0x2005), Put32(b, o + 12, 1),
        Put32(b, o + 16, 2);
    o += 24;
    Put32(b, o, 0x20), Put32(b, o + 4, 0x20000), Put32(b, o + 8, 0x0005), Put32(b, o + 12, 3),
        Put32(b, o + 16, 1);
    PutBytes(b, h + 0x140, {0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0});
    PutText(b, h + 0x160,
            "\x04"
            "DEMO"
            "\0\0"
            "\x05"
            "Start"
            "\x01\0"sv);
    PutBytes(b, h + 0x1A0,
             {1, 3, 1, 0, 1, 0, 0, 0, 0,  // 32-bit: 1:00000000
              1, 1, 2, 0, 1, 0, 0, 0});   // 16-bit: 2:0000
    PutBytes(b, 0x402, {0xE8, 0xD9, 0xFF, 0xFF, 0xFF});
    PutBytes(b, 0x420, {0xB8, 0x78, 0x56, 0x34, 0x12});
    PutBytes(b, 0x440, {0xB8, 0x34, 0x12});
    return b;
}

TEST(SegmentedCode, AnLeFileStartsAtItsEipObjectThroughItsPages) {
    Session s(LeProgram());
    EXPECT_EQ(Starts(s.ctx),
              (std::vector<std::string>{"Entry point@0x402 0001:00000022",
                                        "Export Start (ordinal 1)@0x420 0001:00000000",
                                        "Export (ordinal 2)@0x440 0002:00000000"}));
    const CodeListing entry = At(s.ctx, 0x402, 100);
    EXPECT_EQ(entry.arch, CodeArch::X86);
    ASSERT_FALSE(entry.lines.empty());
    EXPECT_EQ(Lines(entry).front(), "0001:00000022 0x402: call 0 -> 0001:00000000 0x420");
    EXPECT_EQ(entry.lines.front().name, "DOSCALLS.234");
    EXPECT_EQ(entry.lines.at(1).name, "");
    // The code read ends with the page: the object's next bytes lie elsewhere.
    const CodeLine& last = entry.lines.back();
    EXPECT_EQ(last.offset + static_cast<int64_t>(last.bytes.size()), 0x420);
    EXPECT_EQ(Lines(At(s.ctx, 0x420, 1)),
              (std::vector<std::string>{"0001:00000000 0x420: mov eax, 0x12345678"}));
    EXPECT_EQ(Lines(At(s.ctx, 0x440, 1)),
              (std::vector<std::string>{"0002:00000000 0x440: mov ax, 0x1234"}));
}

}  // namespace
}  // namespace ostrel
