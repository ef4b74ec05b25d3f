#include "pe/FileHashes.h"

// The one-shot digest functions below (MD5_Init, SHA1_Init, ...) are deprecated in
// OpenSSL 3 in favour of EVP, but they stay and they need no provider: EVP would load
// the configuration and the default provider's algorithm tables on its first use,
// which costs more than hashing a small file.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <memory>

#include "core/ByteView.h"
#include "pe/OrdinalNames.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

constexpr std::string_view kOrdinalPrefix = "Ordinal: 0x";

}  // namespace

std::string LowerHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

namespace {

// Feeds the clamped ranges of `image` to `update`.
template <typename Update>
void ForEachPart(std::span<const uint8_t> image, const std::vector<ByteRange>& ranges,
                 Update update) {
    const ByteView view(image);
    for (const ByteRange& range : ranges) {
        const int64_t start = std::clamp<int64_t>(range.offset, 0, view.Size());
        const int64_t end = std::clamp<int64_t>(range.offset + range.length, start, view.Size());
        const std::span<const uint8_t> part = view.Sub(start, end - start).Bytes();
        if (!part.empty()) update(part);
    }
}

template <typename Ctx, size_t N>
std::vector<uint8_t> Direct(std::span<const uint8_t> image, const std::vector<ByteRange>& ranges,
                            int (*init)(Ctx*), int (*update)(Ctx*, const void*, size_t),
                            int (*final)(unsigned char*, Ctx*)) {
    Ctx ctx;
    init(&ctx);
    ForEachPart(image, ranges,
                [&](std::span<const uint8_t> part) { update(&ctx, part.data(), part.size()); });
    std::vector<uint8_t> out(N);
    final(out.data(), &ctx);
    return out;
}

std::vector<uint8_t> ThroughEvp(std::string_view algorithm, std::span<const uint8_t> image,
                                const std::vector<ByteRange>& ranges) {
    const EVP_MD* md = EVP_get_digestbyname(std::string(algorithm).c_str());
    if (!md) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> mdctx(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
    if (!mdctx || EVP_DigestInit_ex(mdctx.get(), md, nullptr) != 1) return {};
    bool failed = false;
    ForEachPart(image, ranges, [&](std::span<const uint8_t> part) {
        failed = failed || EVP_DigestUpdate(mdctx.get(), part.data(), part.size()) != 1;
    });
    if (failed) return {};
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(mdctx.get(), out.data(), &length) != 1) return {};
    out.resize(length);
    return out;
}

}  // namespace

std::vector<uint8_t> DigestOf(std::string_view algorithm, std::span<const uint8_t> image,
                              const std::vector<ByteRange>& ranges) {
    const std::string name = Lower(algorithm);
    if (name == "md5")
        return Direct<MD5_CTX, MD5_DIGEST_LENGTH>(image, ranges, MD5_Init, MD5_Update, MD5_Final);
    if (name == "sha1")
        return Direct<SHA_CTX, SHA_DIGEST_LENGTH>(image, ranges, SHA1_Init, SHA1_Update,
                                                  SHA1_Final);
    if (name == "sha256")
        return Direct<SHA256_CTX, SHA256_DIGEST_LENGTH>(image, ranges, SHA256_Init, SHA256_Update,
                                                        SHA256_Final);
    if (name == "sha384")
        return Direct<SHA512_CTX, SHA384_DIGEST_LENGTH>(image, ranges, SHA384_Init, SHA384_Update,
                                                        SHA384_Final);
    if (name == "sha512")
        return Direct<SHA512_CTX, SHA512_DIGEST_LENGTH>(image, ranges, SHA512_Init, SHA512_Update,
                                                        SHA512_Final);
    return ThroughEvp(name, image, ranges);
}

std::string DigestHex(std::string_view algorithm, std::span<const uint8_t> image,
                      const std::vector<ByteRange>& ranges) {
    return LowerHex(DigestOf(algorithm, image, ranges));
}

std::string KnownOrdinalName(std::string_view module, uint32_t ordinal) {
    const char* name = OrdinalImportName(module, ordinal);
    return name ? name : std::string();
}

std::string ImportHashText(const clsPE_Info& pe, const OrdinalNameLookup& lookup) {
    std::string text;
    for (const ImportModule& module : pe.ImportModules()) {
        const std::string module_lower = Lower(module.name);
        std::string library = module_lower;
        const size_t dot = library.rfind('.');
        if (dot != std::string::npos) {
            const std::string_view extension = std::string_view(library).substr(dot + 1);
            if (extension == "dll" || extension == "ocx" || extension == "sys") library.resize(dot);
        }
        for (const std::string& function : module.function_names) {
            std::string name;
            if (function.starts_with(kOrdinalPrefix)) {
                // Imported by ordinal: the 16-bit ordinal, named where it is known.
                const uint32_t ordinal = static_cast<uint32_t>(
                    std::strtoul(function.c_str() + kOrdinalPrefix.size(), nullptr, 16) & 0xFFFF);
                name = lookup ? lookup(module_lower, ordinal) : std::string();
                if (name.empty()) name = "ord" + std::to_string(ordinal);
            } else {
                name = function;
            }
            if (name.empty()) continue;
            if (!text.empty()) text += ',';
            text += library + "." + Lower(name);
        }
    }
    return text;
}

std::string ImportHash(const clsPE_Info& pe, const OrdinalNameLookup& lookup) {
    if (pe.ImportModules().empty()) return {};
    const std::string text = ImportHashText(pe, lookup);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    return DigestHex("md5", bytes, {{0, static_cast<int64_t>(bytes.size())}});
}

std::vector<ByteRange> AuthentihashRanges(const clsPE_Info& pe, int64_t file_size) {
    std::vector<ByteRange> skip;
    const int64_t optional = pe.OptionalHeaderOffset();
    if (optional >= 0) {
        skip.push_back({optional + pe::kCheckSum, 4});
        if (pe.Directory_Count() >= pe::kSecurityDirectory) {
            const int64_t table = optional + (pe.IsPe32Plus() ? pe::kOptionalHeaderSize64
                                                              : pe::kOptionalHeaderSize32);
            skip.push_back({table + pe::kSecurityDirectory * pe::kDirectoryEntrySize,
                            pe::kDirectoryEntrySize});
        }
    }
    // The security directory gives the certificate table's file offset.
    const int64_t cert_size = pe.Directory_Size(pe::kSecurityDirectory);
    if (cert_size > 0) skip.push_back({pe.Directory_VA(pe::kSecurityDirectory), cert_size});
    std::sort(skip.begin(), skip.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    std::vector<ByteRange> out;
    int64_t at = 0;
    for (const ByteRange& s : skip) {
        const int64_t start = std::clamp<int64_t>(s.offset, 0, file_size);
        const int64_t end = std::clamp<int64_t>(s.offset + s.length, start, file_size);
        if (start > at) out.push_back({at, start - at});
        at = std::max(at, end);
    }
    if (file_size > at) out.push_back({at, file_size - at});
    return out;
}

}  // namespace ostrel
