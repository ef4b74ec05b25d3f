// The Rich header's reader and checksum.
#include "pe/RichHeader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ostrel {

namespace {

constexpr int64_t kDosHeaderSize = 0x40;
constexpr int64_t kLfanewOffset = 0x3C;
// The masked "DanS" is followed by three masked zero dwords.
constexpr int64_t kRichPrefixSize = 16;
// Entries past this many are not the linker's (a linker writes one per tool and
// build: a few dozen); a walk back stops there.
constexpr int64_t kMaxRichEntries = 4096;
// The marker is looked for this far below the PE header at most (a DOS stub and a
// Rich header take a few hundred bytes; e_lfanew of a hostile file may lie megabytes in).
constexpr int64_t kMaxRichSpan = 0x10000;

}  // namespace

RichHeader ReadRichHeader(ByteView file, int64_t pe_offset) {
    RichHeader rich;
    const int64_t end = std::min(pe_offset, file.Size());
    const int64_t lowest = std::max(kDosHeaderSize, end - kMaxRichSpan);
    for (int64_t at = (end - 8) & ~int64_t{3}; at >= lowest; at -= 4) {
        if (file.ReadOrZero<uint32_t>(at) != kRichMarker) continue;
        const auto key = file.Read<uint32_t>(at + 4);
        if (!key) continue;
        rich.marker = at;
        rich.key = *key;
        break;
    }
    if (!rich.Present()) return rich;
    // "DanS" and its padding lie 16 bytes plus a whole number of (comp id, count)
    // pairs before the marker.
    for (int64_t n = 0; n <= kMaxRichEntries; ++n) {
        const int64_t at = rich.marker - kRichPrefixSize - 8 * n;
        if (at < kDosHeaderSize) break;
        if ((file.ReadOrZero<uint32_t>(at) ^ rich.key) == kRichStart) {
            rich.start = at;
            break;
        }
    }
    if (!rich.Decoded()) return rich;
    for (int64_t e = rich.start + kRichPrefixSize; e + 8 <= rich.marker; e += 8) {
        const uint32_t id = file.ReadOrZero<uint32_t>(e) ^ rich.key;
        RichEntry entry;
        entry.product = static_cast<uint16_t>(id >> 16);
        entry.build = static_cast<uint16_t>(id);
        entry.count = file.ReadOrZero<uint32_t>(e + 4) ^ rich.key;
        entry.offset = e;
        rich.entries.push_back(entry);
    }
    rich.checksum = RichChecksum(file, rich.start, rich.entries);
    return rich;
}

std::vector<uint8_t> RichDecodedBytes(ByteView file, const RichHeader& rich) {
    std::vector<uint8_t> out;
    if (!rich.Decoded() || !file.Contains(rich.start, rich.marker - rich.start)) return out;
    const std::span<const uint8_t> masked = file.Sub(rich.start, rich.marker - rich.start).Bytes();
    const uint8_t key[4] = {static_cast<uint8_t>(rich.key), static_cast<uint8_t>(rich.key >> 8),
                            static_cast<uint8_t>(rich.key >> 16),
                            static_cast<uint8_t>(rich.key >> 24)};
    out.resize(masked.size());
    for (size_t i = 0; i < masked.size(); ++i)
        out[i] = masked[i] ^ key[(static_cast<size_t>(rich.start) + i) % 4];
    return out;
}

uint32_t RichChecksum(ByteView file, int64_t start, const std::vector<RichEntry>& entries) {
    uint32_t sum = static_cast<uint32_t>(start);
    const ByteView head = file.Sub(0, start);
    for (int64_t i = 0; i < head.Size(); ++i) {
        if (i >= kLfanewOffset && i < kLfanewOffset + 4) continue;
        sum +=
            std::rotl(static_cast<uint32_t>(head.ReadOrZero<uint8_t>(i)), static_cast<int>(i % 32));
    }
    for (const RichEntry& e : entries) {
        const uint32_t id = uint32_t{e.product} << 16 | e.build;
        sum += std::rotl(id, static_cast<int>(e.count % 32));
    }
    return sum;
}

std::string RichVersionText(uint16_t product, uint16_t build) {
    const RichProduct* p = RichProductOf(product);
    if (!p) return {};
    const std::string version = p->version;
    if (version.find("2015 or later") == std::string::npos) return version;
    // The tools of Visual Studio 2015 and later share their product IDs; the
    // build number tells the releases apart.
    if (build < 25000) return "Visual Studio 2015 (14.0)";
    if (build < 27508) return "Visual Studio 2017 (14.1x)";
    if (build < 30705) return "Visual Studio 2019 (14.2x)";
    return "Visual Studio 2022 (14.3x)";
}

bool RichIsLinker(uint16_t product) {
    const RichProduct* p = RichProductOf(product);
    return p && std::strcmp(p->kind, "Linker") == 0;
}

bool RichIsCompiler(uint16_t product) {
    const RichProduct* p = RichProductOf(product);
    return p && std::strstr(p->kind, "compiler") != nullptr && std::strncmp(p->kind, "C", 1) == 0;
}

}  // namespace ostrel
