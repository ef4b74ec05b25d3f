// The whole-file passes: strings and entropy blocks over the bytes, and the first
// bytes read as a find pattern of each kind, searched for in the rest; then a PE
// file made of the bytes (see MzFamilyImage): the same passes with its sections
// and overlay named, and the toolchain detection's scan (its tree node).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCommon.h"
#include "app/FileScans.h"
#include "core/BytePattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    (void)ostrel::FindStrings(bytes, {{"a", {0, 64}}, {"b", {32, 1 << 20}}}, 3);
    (void)ostrel::BlockEntropy(bytes, {}, 16);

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
    if (!fuzz::MzFamilyImage(data, size, 0, std::string("PE\0\0", 4), image)) return 0;
    fuzz::FreshSession session;
    if (!ostrel::LoadBytes(session.ctx, fuzz::InputPath("input.exe"), std::move(image))) return 0;
    (void)ostrel::FileStrings(session.ctx);
    (void)ostrel::FileEntropy(session.ctx);
    if (const int h = session.ctx.tree.GetKeyNode("detection"))
        (void)ostrel::ViewOfNode(session.ctx, h);
    return 0;
}
