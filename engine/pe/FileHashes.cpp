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
#include <thread>

#include "core/ByteView.h"
#include "core/Entropy.h"
#include "core/ReadContext.h"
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

namespace {

// The bytes are walked in parts that stay in the cache while every digest of one
// thread takes them.
constexpr size_t kWalkPart = size_t{256} << 10;
// From this size the digests are spread over two threads.
constexpr size_t kSpreadBytes = size_t{256} << 10;

// One fact of the walk: its bit and what a byte costs it (tenths of a nanosecond, as
// measured on one x86-64 machine with the SHA instructions; only the ratios matter).
struct Fact {
    unsigned bit;
    int cost;
};
constexpr std::array<Fact, 7> kFacts{{{digest::kFuzzy, 24},
                                      {digest::kMd5, 15},
                                      {digest::kSha256, 7},
                                      {digest::kAuthSha256, 7},
                                      {digest::kSha1, 6},
                                      {digest::kAuthSha1, 6},
                                      {digest::kCounts, 3}}};

// The facts of `wanted` that one thread makes, walking the bytes once.
void Walk(std::span<const uint8_t> image, const std::vector<ByteRange>& signed_parts,
          unsigned wanted, FileDigests& out) {
    using digest::kAuthSha1, digest::kAuthSha256, digest::kCounts, digest::kFuzzy, digest::kMd5,
        digest::kSha1, digest::kSha256;
    if (wanted & kFuzzy) out.fuzzy = FuzzyHash(image);  // two passes of its own
    MD5_CTX md5;
    SHA_CTX sha1, auth_sha1;
    SHA256_CTX sha256, auth_sha256;
    MD5_Init(&md5);
    SHA1_Init(&sha1);
    SHA1_Init(&auth_sha1);
    SHA256_Init(&sha256);
    SHA256_Init(&auth_sha256);
    size_t part = 0;  // the signed part the walk has reached
    for (size_t at = 0; at < image.size(); at += kWalkPart) {
        const size_t end = std::min(image.size(), at + kWalkPart);
        const std::span<const uint8_t> bytes = image.subspan(at, end - at);
        if (wanted & kMd5) MD5_Update(&md5, bytes.data(), bytes.size());
        if (wanted & kSha1) SHA1_Update(&sha1, bytes.data(), bytes.size());
        if (wanted & kSha256) SHA256_Update(&sha256, bytes.data(), bytes.size());
        if (wanted & kCounts) CountBytes(bytes, out.counts);
        if (!(wanted & (kAuthSha1 | kAuthSha256))) continue;
        // The signed parts within this one, in file order.
        for (; part < signed_parts.size(); ++part) {
            const ByteRange& p = signed_parts[part];
            const size_t from = static_cast<size_t>(std::clamp<int64_t>(p.offset, 0, end));
            const size_t to = static_cast<size_t>(
                std::clamp<int64_t>(p.offset + p.length, static_cast<int64_t>(from), end));
            const size_t first = std::max(from, at);
            if (to > first) {
                if (wanted & kAuthSha1) SHA1_Update(&auth_sha1, image.data() + first, to - first);
                if (wanted & kAuthSha256)
                    SHA256_Update(&auth_sha256, image.data() + first, to - first);
            }
            if (p.offset + p.length > static_cast<int64_t>(end)) break;  // goes on
        }
    }
    auto finish = [](auto final, auto* ctx, size_t length) {
        std::vector<uint8_t> d(length);
        final(d.data(), ctx);
        return LowerHex(d);
    };
    if (wanted & kMd5) out.md5 = finish(MD5_Final, &md5, MD5_DIGEST_LENGTH);
    if (wanted & kSha1) out.sha1 = finish(SHA1_Final, &sha1, SHA_DIGEST_LENGTH);
    if (wanted & kSha256) out.sha256 = finish(SHA256_Final, &sha256, SHA256_DIGEST_LENGTH);
    if (wanted & kAuthSha1) out.auth_sha1 = finish(SHA1_Final, &auth_sha1, SHA_DIGEST_LENGTH);
    if (wanted & kAuthSha256)
        out.auth_sha256 = finish(SHA256_Final, &auth_sha256, SHA256_DIGEST_LENGTH);
}

}  // namespace

void MakeFileDigests(std::span<const uint8_t> image, const std::vector<ByteRange>& signed_parts,
                     unsigned wanted, FileDigests& out) {
    // Two shares of about equal cost, the dearest facts first.
    unsigned share[2] = {0, 0};
    int cost[2] = {0, 0};
    for (const Fact& f : kFacts) {
        if (!(wanted & f.bit)) continue;
        const int to = cost[0] <= cost[1] ? 0 : 1;
        share[to] |= f.bit;
        cost[to] += f.cost;
    }
    if (image.size() < kSpreadBytes || !share[1] || std::thread::hardware_concurrency() < 2) {
        Walk(image, signed_parts, wanted, out);
        return;
    }
    FileDigests other;
    std::thread helper([&] { Walk(image, signed_parts, share[1], other); });
    Walk(image, signed_parts, share[0], out);
    helper.join();
    if (share[1] & digest::kMd5) out.md5 = std::move(other.md5);
    if (share[1] & digest::kSha1) out.sha1 = std::move(other.sha1);
    if (share[1] & digest::kSha256) out.sha256 = std::move(other.sha256);
    if (share[1] & digest::kAuthSha1) out.auth_sha1 = std::move(other.auth_sha1);
    if (share[1] & digest::kAuthSha256) out.auth_sha256 = std::move(other.auth_sha256);
    if (share[1] & digest::kFuzzy) out.fuzzy = std::move(other.fuzzy);
    if (share[1] & digest::kCounts) out.counts = other.counts;
}

FileDigests WholeFileDigests(const ReadContext& ctx, const clsPE_Info* pe, unsigned wanted) {
    if (!pe) wanted &= ~(digest::kAuthSha1 | digest::kAuthSha256);
    const std::span<const uint8_t> image = ctx.file.Image();
    return ctx.digests->Get(wanted, [&](unsigned missing, FileDigests& into) {
        const std::vector<ByteRange> signed_parts =
            pe ? AuthentihashRanges(*pe, static_cast<int64_t>(image.size()))
               : std::vector<ByteRange>{};
        MakeFileDigests(image, signed_parts, missing, into);
    });
}

std::string LoadedAuthentihash(const ReadContext& ctx, const clsPE_Info& pe,
                               std::string_view algorithm) {
    // A signature names its digest in upper case ("SHA256").
    const std::string name = Lower(algorithm);
    if (name == "sha256") return WholeFileDigests(ctx, &pe, digest::kAll).auth_sha256;
    if (name == "sha1") return WholeFileDigests(ctx, &pe, digest::kAll).auth_sha1;
    const std::span<const uint8_t> image = ctx.file.Image();
    return DigestHex(name, image, AuthentihashRanges(pe, static_cast<int64_t>(image.size())));
}

}  // namespace ostrel
