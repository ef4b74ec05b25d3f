// Names and references in the code of PE files built here: calls, jumps and reads
// through import address table slots named module!function, direct targets named
// by exports, the entry point and TLS callbacks, the callers of each line of a
// listing, and every instruction of the code that uses a slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadedSession.h"
#include "PeBuilder.h"
#include "TestSupport.h"
#include "app/CodeReferences.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "core/Text.h"
#include "pe/ImageDirectories.h"
#include "pe/PeInfo.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::PeBuilder;

using Session = test::LoadedSession;

void Put(Bytes& b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t v : bytes)
        b[at++] = v;
}

void Put32At(Bytes& b, size_t at, uint64_t value) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A PE file importing KERNEL32.dll's ExitProcess and GetTickCount, exporting Func
// at 0x1012, with a TLS callback at 0x1011 and code that uses both slots (x86:
// absolute operands, x64: RIP-relative ones):
//   0x1000  call [ExitProcess]     0x1006  call Func
//   0x100B  mov ecx, [GetTickCount]
//   0x1011  nop                    0x1012  ret
//   0x1013  jmp [ExitProcess]      0x1019  jmp 0x1000 (the entry point)
//   0x101B  call 0x1011 (the TLS callback)
PeBuilder ImportingPe(bool pe64) {
    PeBuilder b;
    b.pe64 = pe64;
    if (pe64) b.machine = 0x8664, b.image_base = 0x140000000;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess"), std::string("GetTickCount")}}});
    b.AddExports(1, {0x1012}, {{"Func", 0}});
    b.AddTls({b.image_base + 0x1011});
    return b;
}

Bytes WithCode(PeBuilder b, uint32_t first_thunk) {
    const uint64_t slot0 = b.image_base + first_thunk, slot1 = slot0 + (b.pe64 ? 8 : 4);
    // The operand naming `slot` from the 6-byte instruction at `rva`.
    auto operand = [&](uint64_t slot, uint32_t rva) {
        return b.pe64 ? slot - (b.image_base + rva + 6) : slot;
    };
    Put(b.code, 0x00, {0xFF, 0x15});
    Put32At(b.code, 0x02, operand(slot0, 0x1000));
    Put(b.code, 0x06, {0xE8, 0x07, 0x00, 0x00, 0x00});
    Put(b.code, 0x0B, {0x8B, 0x0D});
    Put32At(b.code, 0x0D, operand(slot1, 0x100B));
    Put(b.code, 0x11, {0x90, 0xC3, 0xFF, 0x25});
    Put32At(b.code, 0x15, operand(slot0, 0x1013));
    Put(b.code, 0x19, {0xEB, 0xE5, 0xE8, 0xF1, 0xFF, 0xFF, 0xFF});
    return b.Build();
}

// "address mnemonic -> name" of each line.
std::vector<std::string> Named(const std::vector<CodeLine>& lines, uint64_t base) {
    std::vector<std::string> out;
    for (const CodeLine& l : lines)
        out.push_back(Hex0x(l.address - base) + " " + l.mnemonic + " -> " + l.name);
    return out;
}

TEST(CodeReferences, CallsJumpsAndReadsAreNamedAndFound) {
    for (const bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "x64" : "x86");
        PeBuilder b = ImportingPe(pe64);
        uint32_t first_thunk = 0;
        {
            Session probe(b.Build());
            ASSERT_EQ(probe.ctx.pe->ImportModules().size(), 1u);
            first_thunk = probe.ctx.pe->ImportModules()[0].descriptor.first_thunk;
        }
        Session s(WithCode(b, first_thunk));
        const uint64_t base = b.image_base;
        const CodeListing listing = Disassemble(s.ctx, AddressKind::Va, base + 0x1000, 8);
        ASSERT_EQ(listing.error, "");
        EXPECT_EQ(Named(listing.lines, base),
                  (std::vector<std::string>{
                      "0x1000 call -> KERNEL32.dll!ExitProcess", "0x1006 call -> Func",
                      "0x100B mov -> KERNEL32.dll!GetTickCount", "0x1011 nop -> ", "0x1012 ret -> ",
                      "0x1013 jmp -> KERNEL32.dll!ExitProcess", "0x1019 jmp -> entry point",
                      "0x101B call -> TLS callback 1"}));
        // Who calls or jumps to each line, within the listing.
        ASSERT_EQ(listing.lines.size(), 8u);
        EXPECT_EQ(listing.lines[0].callers, (std::vector<uint64_t>{base + 0x1019}));
        EXPECT_EQ(listing.lines[3].callers, (std::vector<uint64_t>{base + 0x101B}));
        EXPECT_EQ(listing.lines[4].callers, (std::vector<uint64_t>{base + 0x1006}));
        EXPECT_TRUE(listing.lines[1].callers.empty());

        // The slot's users in the whole code, by the slot's address or the import's name.
        const auto slot = ImportSlotByName(s.ctx, "kernel32.DLL!ExitProcess");
        ASSERT_EQ(slot, base + first_thunk);
        const CodeReferences found = FindReferences(s.ctx, AddressKind::Va, *slot);
        EXPECT_EQ(found.name, "KERNEL32.dll!ExitProcess");
        EXPECT_FALSE(found.capped);
        std::vector<uint64_t> at;
        for (const CodeLine& l : found.lines)
            at.push_back(l.address - base);
        EXPECT_EQ(at, (std::vector<uint64_t>{0x1000, 0x1013}));
        const CodeReferences func = FindReferences(s.ctx, AddressKind::Rva, 0x1012);
        EXPECT_EQ(func.name, "Func");
        ASSERT_EQ(func.lines.size(), 1u);
        EXPECT_EQ(func.lines[0].address, base + 0x1006);
        EXPECT_EQ(ImportSlotByName(s.ctx, "KERNEL32.dll!Sleep"), std::nullopt);
        EXPECT_EQ(ImportSlotByName(s.ctx, "ExitProcess"), std::nullopt);

        // The rows of the module's function list (sorted by name) give their slots.
        NodeClick(s.ctx, s.ctx.tree.GetKeyNode("imp1"));
        ASSERT_EQ(s.ctx.list.Count(), 2u);
        for (size_t row = 0; row < 2; ++row)
            EXPECT_EQ(ImportSlotOfRow(s.ctx, row),
                      ImportSlotByName(s.ctx, "KERNEL32.dll!" + s.ctx.list.ItemText(row)));
        NodeClick(s.ctx, s.ctx.tree.GetKeyNode("imp"));
        EXPECT_EQ(ImportSlotOfRow(s.ctx, 0), std::nullopt) << "the module list names no slot";
    }
}

TEST(CodeReferences, DelayLoadImportSlotsAreNamed) {
    PeBuilder b;
    b.AddDelayImports({{"USER32.dll", {std::string("MessageBoxA"), std::string("GetDC")}}});
    Session s(b.Build());
    const auto& modules = CachedDelayImports(*s.ctx.pe, s.ctx.file.View());
    ASSERT_EQ(modules.size(), 1u);
    const uint64_t table = b.image_base + modules[0].fields[3];
    EXPECT_EQ(ImportSlotByName(s.ctx, "user32.dll!GetDC"), table + 4);
    const CodeNames names(s.ctx);
    ASSERT_NE(names.Find(table), nullptr);
    EXPECT_EQ(*names.Find(table), "USER32.dll!MessageBoxA");
}

TEST(CodeReferences, FilesWithoutVirtualAddressesHaveNoReferences) {
    Bytes b = test::Mz(0, {}, 0x200);
    Session s(b);
    EXPECT_EQ(FindReferences(s.ctx, AddressKind::FileOffset, 0).error,
              "references are looked for in the code of PE files");
    EXPECT_EQ(ImportSlotByName(s.ctx, "KERNEL32.dll!ExitProcess"), std::nullopt);
}

}  // namespace
}  // namespace ostrel
