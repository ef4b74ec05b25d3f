#include "pe/FileHashes.h"

#include <fuzzy.h>
#include <openssl/evp.h>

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

std::vector<uint8_t> DigestOf(std::string_view algorithm, std::span<const uint8_t> image,
                              const std::vector<ByteRange>& ranges) {
    const EVP_MD* md = EVP_get_digestbyname(std::string(algorithm).c_str());
    if (!md) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> mdctx(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
    if (!mdctx || EVP_DigestInit_ex(mdctx.get(), md, nullptr) != 1) return {};
    const ByteView view(image);
    for (const ByteRange& range : ranges) {
        const int64_t start = std::clamp<int64_t>(range.offset, 0, view.Size());
        const int64_t end = std::clamp<int64_t>(range.offset + range.length, start, view.Size());
        const std::span<const uint8_t> part = view.Sub(start, end - start).Bytes();
        if (!part.empty() && EVP_DigestUpdate(mdctx.get(), part.data(), part.size()) != 1)
            return {};
    }
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(mdctx.get(), out.data(), &length) != 1) return {};
    out.resize(length);
    return out;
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

std::string FuzzyHash(std::span<const uint8_t> bytes) {
    if (bytes.size() > 0xFFFFFFFFu) return {};
    std::array<char, FUZZY_MAX_RESULT> result{};
    if (fuzzy_hash_buf(bytes.data(), static_cast<uint32_t>(bytes.size()), result.data()) != 0)
        return {};
    return result.data();
}

}  // namespace ostrel
