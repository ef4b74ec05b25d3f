// The base relocation directory: blocks of 2-byte entries, each naming a place
// in one 4 KiB page that the loader adjusts when the image does not load at its
// preferred base.
#include <algorithm>

#include "core/Diagnostics.h"
#include "core/ReadOnce.h"
#include "core/Text.h"
#include "pe/ImageDirectories.h"

namespace ostrel {

namespace {

constexpr uint16_t kMachineArm = 0x1C0, kMachineThumb = 0x1C2, kMachineArmNt = 0x1C4;
constexpr uint16_t kMachineRiscv32 = 0x5032, kMachineRiscv64 = 0x5064, kMachineRiscv128 = 0x5128;
constexpr uint16_t kMachineLoongArch32 = 0x6232, kMachineLoongArch64 = 0x6264;
constexpr uint16_t kMachineIa64 = 0x200;

bool IsMips(uint16_t machine) {
    switch (machine) {
        case 0x162:
        case 0x166:
        case 0x168:
        case 0x169:
        case 0x266:
        case 0x366:
        case 0x466:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string RelocationTypeText(uint8_t type, uint16_t machine) {
    const bool arm = machine == kMachineArm || machine == kMachineThumb || machine == kMachineArmNt;
    const bool riscv =
        machine == kMachineRiscv32 || machine == kMachineRiscv64 || machine == kMachineRiscv128;
    switch (type) {
        case 0:
            return "ABSOLUTE";
        case 1:
            return "HIGH";
        case 2:
            return "LOW";
        case 3:
            return "HIGHLOW";
        case 4:
            return "HIGHADJ";
        case 5:
            if (IsMips(machine)) return "MIPS_JMPADDR";
            if (arm) return "ARM_MOV32";
            if (riscv) return "RISCV_HIGH20";
            break;
        case 7:
            if (arm) return "THUMB_MOV32";
            if (riscv) return "RISCV_LOW12I";
            break;
        case 8:
            if (riscv) return "RISCV_LOW12S";
            if (machine == kMachineLoongArch32) return "LOONGARCH32_MARK_LA";
            if (machine == kMachineLoongArch64) return "LOONGARCH64_MARK_LA";
            break;
        case 9:
            if (machine == kMachineIa64) return "IA64_IMM64";
            if (IsMips(machine)) return "MIPS_JMPADDR16";
            break;
        case 10:
            return "DIR64";
        default:
            break;
    }
    return "type " + std::to_string(type);
}

static ReaderRuns relocation_runs("base relocation blocks");

std::vector<RelocationBlock> ReadRelocationBlocks(const clsPE_Info& pe, ByteView file,
                                                  Diagnostics* diagnostics) {
    relocation_runs.Count();
    std::vector<RelocationBlock> blocks;
    const auto place = DirectoryPlaceOf(pe, pe::kRelocationDirectory);
    if (!place) return blocks;
    const uint32_t address = place->address, size = place->size;
    auto note = [&](std::string text, int64_t place) {
        if (diagnostics)
            diagnostics->Add(Diagnostic::Note(DiagnosticKind::Damage, std::move(text), place));
    };
    // Blocks lie one after another in the directory's RVA range; each block's bytes
    // are converted apart, since a directory may cross a section's end.
    uint64_t rva = address;
    const uint64_t end = uint64_t{address} + size;
    while (rva + pe::kRelocationBlockHeader <= end) {
        if (blocks.size() >= kMaxRelocationBlocks) {
            note("Base relocations: more than " + std::to_string(kMaxRelocationBlocks) +
                     " blocks; the rest are not shown",
                 -1);
            break;
        }
        const int64_t at = pe.FindRvaOffset(rva);
        if (at < 0 || !file.Contains(at, pe::kRelocationBlockHeader)) {
            note("Base relocations: the block at RVA 0x" + Hex(rva) + " is not in the file", -1);
            break;
        }
        RelocationBlock block;
        block.offset = at;
        block.page_rva = file.ReadOrZero<uint32_t>(at);
        block.size_of_block = file.ReadOrZero<uint32_t>(at + 4);
        if (block.size_of_block < pe::kRelocationBlockHeader) {
            note("Base relocations: the block at RVA 0x" + Hex(rva) + " has SizeOfBlock " +
                     std::to_string(block.size_of_block) + ", less than its header",
                 at);
            break;
        }
        // Entries: what the block, the directory and the file all hold.
        const int64_t stored = std::min<uint64_t>(block.size_of_block, end - rva);
        const int64_t in_file = std::min<int64_t>(stored, file.Size() - at);
        block.entry_count = (in_file - pe::kRelocationBlockHeader) / 2;
        if (block.entry_count < 0) block.entry_count = 0;
        if (stored < int64_t{block.size_of_block} || in_file < stored)
            note("Base relocations: the block at RVA 0x" + Hex(rva) + " is cut short", at);
        blocks.push_back(block);
        rva += block.size_of_block;
    }
    return blocks;
}

std::vector<RelocationEntry> ReadRelocationEntries(const RelocationBlock& block, ByteView file) {
    std::vector<RelocationEntry> entries;
    const int64_t first = block.offset + pe::kRelocationBlockHeader;
    if (block.entry_count <= 0 || !file.Contains(first, 2 * block.entry_count)) return entries;
    entries.reserve(static_cast<size_t>(block.entry_count));
    for (int64_t i = 0; i < block.entry_count; ++i) {
        const uint16_t word = file.ReadOrZero<uint16_t>(first + 2 * i);
        entries.push_back(
            {first + 2 * i, static_cast<uint8_t>(word >> 12), block.page_rva + (word & 0xFFFu)});
    }
    return entries;
}

}  // namespace ostrel
