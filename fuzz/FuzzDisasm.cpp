// Code bytes through the disassembler of every architecture, the whole-file passes
// (strings, entropy blocks) over the same bytes, and a PE, NE, LE or LX file (the
// last byte chooses) made of them through its code starts (entry point, exports,
// TLS callbacks; segments and objects) and their named listings, and a PE file's
// references to its first start through its whole code; and the
// first bytes read as a find pattern of each kind, searched for in the rest: the
// dump and the window reach these without a node of the tree. The fuzzy hash of the
// bytes is held against libfuzzy's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzy.h>

#include <array>
#include <cstdlib>

#include "FuzzCommon.h"
#include "app/CodeReferences.h"
#include "app/Disassembly.h"
#include "app/FileScans.h"
#include "core/BytePattern.h"
#include "pe/FileHashes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const auto arch :
         {ostrel::CodeArch::X86_16, ostrel::CodeArch::X86, ostrel::CodeArch::X64,
          ostrel::CodeArch::Arm, ostrel::CodeArch::Thumb, ostrel::CodeArch::Arm64})
        (void)ostrel::DecodeInstructions(arch, bytes, 0x1000, 0, 64);
    (void)ostrel::FindStrings(bytes, {{"a", {0, 64}}, {"b", {32, 1 << 20}}}, 3);
    (void)ostrel::BlockEntropy(bytes, {}, 16);
    std::array<char, FUZZY_MAX_RESULT> reference{};
    if (fuzzy_hash_buf(data, static_cast<uint32_t>(size), reference.data()) == 0 &&
        ostrel::FuzzyHash(bytes) != reference.data())
        std::abort();

    const size_t typed_size = std::min<size_t>(size, 16);
    const std::string_view typed(reinterpret_cast<const char*>(data), typed_size);
    for (const auto mode :
         {ostrel::PatternMode::Hex, ostrel::PatternMode::Text, ostrel::PatternMode::Utf16}) {
        std::string error;
        if (const auto pattern = ostrel::ParseBytePattern(typed, mode, true, error)) {
            (void)ostrel::FindAll(bytes.subspan(typed_size), *pattern, 64);
            (void)ostrel::FindBackward(bytes.subspan(typed_size), *pattern,
                                       static_cast<int64_t>(size));
        }
    }

    std::vector<uint8_t> image;
    const uint8_t family = size > 0 ? data[size - 1] % 4 : 0;
    const bool pe = family == 0;
    static const std::string kMagic[] = {std::string("PE\0\0", 4), "NE", "LE", "LX"};
    if (!fuzz::MzFamilyImage(data, size, pe ? 0 : fuzz::kMzHeaderSize + 4, kMagic[family], image))
        return 0;
    fuzz::FreshSession session;
    if (!ostrel::LoadBytes(session.ctx, "input.exe", std::move(image))) return 0;
    const auto starts = ostrel::CodeStarts(session.ctx);
    for (size_t i = 0; i < starts.size() && i < 8; ++i)
        (void)ostrel::Disassemble(session.ctx, starts[i].kind, starts[i].address, 16);
    if (pe && !starts.empty())
        (void)ostrel::FindReferences(session.ctx, starts[0].kind, starts[0].address);
    (void)ostrel::FileStrings(session.ctx);
    (void)ostrel::FileEntropy(session.ctx);
    return 0;
}
