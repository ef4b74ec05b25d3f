#include "pe/OverlayKind.h"

#include <algorithm>
#include <string_view>

namespace ostrel {

namespace {

struct Magic {
    int64_t at;
    std::string_view bytes;
    const char* kind;
};

using namespace std::string_view_literals;

// Checked in order; the first that matches names the overlay.
constexpr Magic kMagics[] = {
    {0, "PK\x03\x04"sv, "ZIP archive"},
    {0, "7z\xBC\xAF\x27\x1C"sv, "7-Zip archive"},
    {0, "Rar!\x1A\x07"sv, "RAR archive"},
    {0, "MSCF"sv, "Cabinet archive"},
    {4, "\xEF\xBE\xAD\xDENullsoftInst"sv, "NSIS installer data"},
    {0, "zlb\x1A"sv, "Inno Setup data"},
    {0, "Inno Setup"sv, "Inno Setup data"},
    {0, "\x1F\x8B"sv, "gzip data"},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "OLE compound file (MSI)"},
    // A DER SEQUENCE with a two-byte length whose content type is signedData.
    {4, "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02"sv, "PKCS#7 signature"},
    // The same behind a WIN_CERTIFICATE header (revision 2.0, PKCS signed data).
    {12, "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02"sv, "PKCS#7 signature"},
};

bool Matches(std::span<const uint8_t> bytes, const Magic& magic) {
    if (magic.at + static_cast<int64_t>(magic.bytes.size()) > static_cast<int64_t>(bytes.size()))
        return false;
    return std::equal(magic.bytes.begin(), magic.bytes.end(), bytes.begin() + magic.at,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// How many leading bytes decide whether the overlay is text or zeros.
constexpr size_t kSample = 4096;

}  // namespace

std::string OverlayKind(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return "empty";
    for (const Magic& magic : kMagics) {
        if (!Matches(bytes, magic)) continue;
        const bool der = magic.kind == std::string_view("PKCS#7 signature");
        // The signature's SEQUENCE tag (0x30 0x82) where the OID follows it.
        if (der && bytes[magic.at - 4] != 0x30) continue;
        return magic.kind;
    }
    const std::span<const uint8_t> sample = bytes.first(std::min(bytes.size(), kSample));
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
        return "zero padding";
    if (std::all_of(sample.begin(), sample.end(), [](uint8_t b) {
            return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n';
        }))
        return "text";
    return "unknown";
}

}  // namespace ostrel
