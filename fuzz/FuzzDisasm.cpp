// Code bytes through the disassembler of every architecture, and a PE, NE, LE or LX
// file (the last byte chooses) made of them through its code starts (entry point,
// exports, TLS callbacks; segments and objects) and their named listings, and a PE
// file's references to its first start through its whole code: the dump and the
// window reach these without a node of the tree.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "app/CodeReferences.h"
#include "app/Disassembly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const auto arch :
         {ostrel::CodeArch::X86_16, ostrel::CodeArch::X86, ostrel::CodeArch::X64,
          ostrel::CodeArch::Arm, ostrel::CodeArch::Thumb, ostrel::CodeArch::Arm64})
        (void)ostrel::DecodeInstructions(arch, bytes, 0x1000, 0, 64);

    std::vector<uint8_t> image;
    const uint8_t family = size > 0 ? data[size - 1] % 4 : 0;
    const bool pe = family == 0;
    static const std::string kMagic[] = {std::string("PE\0\0", 4), "NE", "LE", "LX"};
    if (!fuzz::MzFamilyImage(data, size, pe ? 0 : fuzz::kMzHeaderSize + 4, kMagic[family], image))
        return 0;
    fuzz::FreshSession session;
    if (!ostrel::LoadBytes(session.ctx, fuzz::InputPath("input.exe"), std::move(image))) return 0;
    const auto starts = ostrel::CodeStarts(session.ctx);
    for (size_t i = 0; i < starts.size() && i < 8; ++i)
        (void)ostrel::Disassemble(session.ctx, starts[i].kind, starts[i].address, 16);
    if (pe && !starts.empty())
        (void)ostrel::FindReferences(session.ctx, starts[0].kind, starts[0].address);
    return 0;
}
