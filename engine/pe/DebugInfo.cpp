// Decoding of the debug directory's data.
#include "pe/DebugInfo.h"

#include <span>

#include "core/FieldList.h"
#include "core/Text.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

constexpr uint32_t kRsds = 0x53445352;  // "RSDS"
constexpr uint32_t kNb10 = 0x3031424E;  // "NB10"
constexpr int64_t kRsdsPath = 24, kNb10Path = 16;
// A path longer than this is not a path (the text stops there).
constexpr int64_t kMaxPathBytes = 4096;
constexpr int64_t kMaxHashBytes = 256;

std::string StoredString(ByteView data, int64_t at, int64_t limit, int64_t* stored = nullptr) {
    std::string out;
    int64_t i = at;
    for (; i < data.Size() && i - at < limit; ++i) {
        const uint8_t c = data.ReadOrZero<uint8_t>(i);
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    if (stored) *stored = i - at + (i < data.Size() ? 1 : 0);
    return out;
}

constexpr FlagName kExDllCharacteristics[] = {
    {0x01, "CET_COMPAT"},
    {0x02, "CET_COMPAT_STRICT_MODE"},
    {0x04, "CET_SET_CONTEXT_IP_VALIDATION_RELAXED_MODE"},
    {0x08, "CET_DYNAMIC_APIS_ALLOW_IN_PROC"},
    {0x10, "CET_RESERVED_1"},
    {0x20, "CET_RESERVED_2"},
    {0x40, "FORWARD_CFI_COMPAT"},
    {0x80, "HOTPATCH_COMPATIBLE"},
};

constexpr const char* kVcFeatureNames[] = {"Pre-VC++ 11.00", "C/C++", "/GS", "/sdl", "guardN"};

}  // namespace

std::string GuidText(const std::array<uint8_t, 16>& g) {
    const ByteView v(g);
    std::string s = "{" + HexPadded(v.ReadOrZero<uint32_t>(0), 8) + "-" +
                    HexPadded(v.ReadOrZero<uint16_t>(4), 4) + "-" +
                    HexPadded(v.ReadOrZero<uint16_t>(6), 4) + "-";
    for (int i = 8; i < 16; ++i) {
        if (i == 10) s += "-";
        s += HexPadded(g[static_cast<size_t>(i)], 2);
    }
    return s + "}";
}

std::optional<CodeViewInfo> DecodeCodeView(ByteView data) {
    const auto signature = data.Read<uint32_t>(0);
    if (!signature) return std::nullopt;
    CodeViewInfo cv;
    if (*signature == kRsds) {
        if (!data.Contains(0, kRsdsPath)) return std::nullopt;
        cv.signature = "RSDS";
        for (size_t i = 0; i < cv.guid.size(); ++i)
            cv.guid[i] = data.ReadOrZero<uint8_t>(4 + static_cast<int64_t>(i));
        cv.age = data.ReadOrZero<uint32_t>(20);
        cv.pdb_at = kRsdsPath;
    } else if (*signature == kNb10) {
        if (!data.Contains(0, kNb10Path)) return std::nullopt;
        cv.signature = "NB10";
        cv.offset = data.ReadOrZero<uint32_t>(4);
        cv.time_stamp = data.ReadOrZero<uint32_t>(8);
        cv.age = data.ReadOrZero<uint32_t>(12);
        cv.pdb_at = kNb10Path;
    } else {
        return std::nullopt;
    }
    cv.pdb = StoredString(data, cv.pdb_at, kMaxPathBytes);
    return cv;
}

bool DebugTypeDecoded(uint32_t type) {
    return type == kDebugTypeCodeView || type == kDebugTypeVcFeature || type == kDebugTypePogo ||
           type == kDebugTypeRepro || type == kDebugTypeExDllCharacteristics;
}

std::vector<DebugInfoItem> DecodeDebugEntry(ByteView file, const DebugDirectoryRecord& entry,
                                            size_t max_items) {
    std::vector<DebugInfoItem> items;
    const int64_t base = entry.pointer_to_raw_data;
    if (!DebugTypeDecoded(entry.type) || entry.size_of_data == 0 ||
        !file.Contains(base, entry.size_of_data))
        return items;
    const ByteView data = file.Sub(base, entry.size_of_data);
    auto add = [&](std::string field, std::string value, int64_t at, int64_t length) {
        items.push_back({std::move(field), std::move(value), base + at, length});
    };
    switch (entry.type) {
        case kDebugTypeCodeView: {
            const std::optional<CodeViewInfo> cv = DecodeCodeView(data);
            if (!cv) break;
            add("Signature", cv->signature, 0, 4);
            if (cv->signature == "RSDS") {
                add("GUID", GuidText(cv->guid), 4, 16);
                add("Age", std::to_string(cv->age), 20, 4);
            } else {
                add("Offset", Hex0x(cv->offset), 4, 4);
                add("Time Stamp", UtcTimeText(cv->time_stamp) + " (" + Hex0x(cv->time_stamp) + ")",
                    8, 4);
                add("Age", std::to_string(cv->age), 12, 4);
            }
            int64_t stored = 0;
            StoredString(data, cv->pdb_at, kMaxPathBytes, &stored);
            add("PDB Path", ByteCharsText(cv->pdb), cv->pdb_at, stored);
            break;
        }
        case kDebugTypePogo: {
            const auto signature = data.Read<uint32_t>(0);
            if (!signature) break;
            std::string sig;
            for (int i = 3; i >= 0; --i) {
                const char c = static_cast<char>(*signature >> (8 * i));
                if (c) sig.push_back(c);
            }
            add("Signature", ByteCharsText(sig) + " (" + Hex0x(*signature) + ")", 0, 4);
            // Records of RVA, size and a NUL-ended name padded to four bytes.
            for (int64_t at = 4; data.Contains(at, 9) && items.size() < max_items;) {
                const uint32_t rva = data.ReadOrZero<uint32_t>(at);
                const uint32_t size = data.ReadOrZero<uint32_t>(at + 4);
                int64_t stored = 0;
                const std::string name = StoredString(data, at + 8, kMaxPathBytes, &stored);
                add(ByteCharsText(name), "RVA " + Hex0x(rva) + ", size " + Hex0x(size), at,
                    8 + stored);
                at = (at + 8 + stored + 3) & ~int64_t{3};
            }
            break;
        }
        case kDebugTypeVcFeature:
            for (int i = 0; i < 5 && data.Contains(4 * i, 4); ++i)
                add(kVcFeatureNames[i], std::to_string(data.ReadOrZero<uint32_t>(4 * i)), 4 * i, 4);
            break;
        case kDebugTypeRepro: {
            const auto length = data.Read<uint32_t>(0);
            if (!length) break;
            add("Hash Length", std::to_string(*length), 0, 4);
            // A hash is 32 bytes or so; a longer one is shown up to kMaxHashBytes.
            const ByteView hash = data.Sub(4, *length);
            if (!hash.Empty()) {
                const ByteView shown = hash.Sub(0, kMaxHashBytes);
                add("Hash",
                    FieldBytesText(shown.Bytes()) + (shown.Size() < hash.Size() ? " ..." : ""), 4,
                    hash.Size());
            }
            break;
        }
        case kDebugTypeExDllCharacteristics: {
            const auto flags = data.Read<uint32_t>(0);
            if (!flags) break;
            std::string names = FlagNamesText(*flags, kExDllCharacteristics);
            add("Characteristics", Hex0x(*flags) + (names.empty() ? "" : " (" + names + ")"), 0, 4);
            break;
        }
        default:
            break;
    }
    return items;
}

}  // namespace ostrel
