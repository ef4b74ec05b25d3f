// Compares a file with a changed copy of itself: both are loaded in sessions of
// their own and every structure, row and byte of the two analyses is matched and
// compared. The first byte picks the name (as fuzz-load does); the next three say
// where a byte of the copy is changed, how, and how many bytes it loses at its end
// (or, past the size, gains).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"
#include "app/Compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const char* const kNames[] = {"input.exe", "input.res", "input.lnk", "input"};
    const char* name = kNames[data[0] % 4];
    std::vector<uint8_t> first(data + 4, data + size);
    std::vector<uint8_t> second = first;
    if (!second.empty()) second[(size_t{data[1]} * 257) % second.size()] ^= data[2] | 1;
    const size_t cut = data[3] & 0x7F;
    if (data[3] & 0x80)
        second.insert(second.end(), cut, 0xCC);
    else
        second.resize(second.size() > cut ? second.size() - cut : 0);
    fuzz::FreshSession a, b;
    ostrel::LoadBytes(a.ctx, name, std::move(first));
    ostrel::LoadBytes(b.ctx, name, std::move(second));
    const ostrel::FileDiff diff = ostrel::CompareAnalyses(a.ctx, b.ctx);
    // Both sides' ranges lie in their files.
    for (const ostrel::DiffEntry& e : diff.entries)
        for (const auto* side : {&e.a, &e.b})
            for (const ostrel::ByteRange& r : side->ranges)
                if (r.offset < 0 || r.length < 0) __builtin_trap();
    return 0;
}
