// The facts about the whole file that the family targets leave out: the hashes
// (the digests, the import and Rich header hashes, the Authentihashes, the fuzzy
// hash), the entropy of the sections and the overlay, and the Authenticode
// verdict of a PE file. The input is placed behind an MZ header and the "PE\0\0"
// signature (see MzFamilyImage). The fuzzy hash of the input itself is held
// against libfuzzy's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <fuzzy.h>

#include "FuzzCommon.h"
#include "pe/FileHashes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<char, FUZZY_MAX_RESULT> reference{};
    if (fuzzy_hash_buf(data, static_cast<uint32_t>(size), reference.data()) == 0 &&
        ostrel::FuzzyHash(std::span<const uint8_t>(data, size)) != reference.data())
        std::abort();

    std::vector<uint8_t> image;
    if (!fuzz::MzFamilyImage(data, size, 0, std::string("PE\0\0", 4), image)) return 0;
    fuzz::FreshSession session;
    ostrel::Context& ctx = session.ctx;
    if (!ostrel::LoadBytes(ctx, fuzz::InputPath("input.exe"), std::move(image))) return 0;
    for (const char* key : {"hashes", "entropy", "authenticode", "overlay"})
        if (const int h = ctx.tree.GetKeyNode(key)) (void)ostrel::ViewOfNode(ctx, h);
    return 0;
}
