#include "core/AnsiText.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/Text.h"

namespace ostrel {

namespace {
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter Open(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    return c;
}

std::string ToUtf8(UConverter* conv, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};
    std::vector<UChar> units(bytes.size() * 2 + 4);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, units.data(), static_cast<int32_t>(units.size()),
                                    reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return {};
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()),
                                           static_cast<size_t>(n)));
}

bool IsAscii(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; });
}
}  // namespace

AnsiCodec::AnsiCodec(const std::string& code_page)
    : requested_(code_page),
      ascii_same_(code_page == "windows-1252" || code_page == "1252" || code_page == "cp1252") {}

void AnsiCodec::Prepare() const {
    std::call_once(prepared_, [this] {
        const std::string& code_page = requested_;
        // A bare number names a Windows code page; ICU knows them under several prefixes.
        std::vector<std::string> names;
        const bool numeric =
            !code_page.empty() && std::all_of(code_page.begin(), code_page.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
        if (numeric)
            names = {"windows-" + code_page, "cp" + code_page, "ibm-" + code_page};
        else if (!code_page.empty())
            names = {code_page};
        names.push_back("windows-1252");
        Converter conv;
        for (const auto& name : names) {
            conv = Open(name);
            if (conv) {
                name_ = name;
                break;
            }
        }
        single_byte_ = conv && ucnv_getMaxCharSize(conv.get()) == 1;
        for (int b = 0; b < 256; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            if (single_byte_) {
                table_[b] = ToUtf8(conv.get(), std::span<const uint8_t>(&byte, 1));
                ucnv_reset(conv.get());
            }
            if (table_[b].empty()) AppendUtf8(table_[b], static_cast<uint32_t>(b));
            int32_t i = 0;
            UChar32 cp = 0;
            U8_NEXT(table_[b].data(), i, static_cast<int32_t>(table_[b].size()), cp);
            if (cp >= 0) bytes_.emplace(static_cast<uint32_t>(cp), byte);  // the first byte wins
        }
    });
}

AnsiCodec::~AnsiCodec() = default;

std::string AnsiCodec::Decode(std::span<const uint8_t> bytes) const {
    if (ascii_same_ && IsAscii(bytes)) return std::string(bytes.begin(), bytes.end());
    Prepare();
    if (!single_byte_) {
        Converter conv = Open(name_);
        if (conv) return ToUtf8(conv.get(), bytes);
    }
    // ASCII is the same in every single-byte code page: copied as a whole.
    const auto high = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 0x80; });
    std::string out(bytes.begin(), high);
    if (high == bytes.end()) return out;
    out.reserve(bytes.size() + 8);
    for (auto it = high; it != bytes.end(); ++it) {
        if (*it < 0x80)
            out += static_cast<char>(*it);
        else
            out += table_[*it];
    }
    return out;
}

std::string AnsiCodec::Encode(std::string_view utf8) const {
    const std::span<const uint8_t> units(reinterpret_cast<const uint8_t*>(utf8.data()),
                                         utf8.size());
    if (ascii_same_ && IsAscii(units)) return std::string(utf8);
    Prepare();
    if (!single_byte_) {
        Converter conv = Open(name_);
        if (conv && utf8.size() < 0x10000000) {
            UErrorCode status = U_ZERO_ERROR;
            int32_t length = 0;
            std::vector<UChar> units(utf8.size() + 1);
            u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length,
                                 utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                                 &status);
            if (U_SUCCESS(status)) {
                const char sub = '?';
                ucnv_setSubstChars(conv.get(), &sub, 1, &status);
                std::string out(static_cast<size_t>(length) * 4 + 4, '\0');
                status = U_ZERO_ERROR;
                const int32_t n =
                    ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                    units.data(), length, &status);
                if (U_SUCCESS(status)) {
                    out.resize(static_cast<size_t>(n));
                    return out;
                }
            }
        }
    }
    std::string out;
    out.reserve(utf8.size());
    const auto* data = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto size = static_cast<int32_t>(std::min<size_t>(utf8.size(), INT32_MAX));
    for (int32_t i = 0; i < size;) {
        if (data[i] < 0x80) {
            out += static_cast<char>(data[i++]);
            continue;
        }
        UChar32 cp = 0;
        U8_NEXT(data, i, size, cp);
        const auto it = cp < 0 ? bytes_.end() : bytes_.find(static_cast<uint32_t>(cp));
        out += it == bytes_.end() ? '?' : static_cast<char>(it->second);
    }
    return out;
}

const AnsiCodec& AnsiCodec::Default() {
    static const AnsiCodec codec("windows-1252");
    return codec;
}

}  // namespace ostrel
