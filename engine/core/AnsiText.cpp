#include "core/AnsiText.h"

#include <unicode/ucnv.h>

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
}  // namespace

AnsiCodec::AnsiCodec(const std::string& code_page) {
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
    }
}

AnsiCodec::~AnsiCodec() = default;

std::string AnsiCodec::Decode(std::span<const uint8_t> bytes) const {
    if (!single_byte_) {
        Converter conv = Open(name_);
        if (conv) return ToUtf8(conv.get(), bytes);
    }
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) {
        if (b < 0x80)
            out += static_cast<char>(b);
        else
            out += table_[b];
    }
    return out;
}

const AnsiCodec& AnsiCodec::Default() {
    static const AnsiCodec codec("windows-1252");
    return codec;
}

}  // namespace ostrel
