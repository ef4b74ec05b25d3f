// Small text utilities used everywhere: case folding, hexadecimal numbers, UTF-16.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

std::string AsciiLower(std::string_view text);

// Upper-case hexadecimal without leading zeros ("0" for zero).
std::string Hex(uint64_t value);
// As a signed 32-bit number is written: -1 gives "FFFFFFFF".
inline std::string Hex32(int64_t value) {
    return Hex(static_cast<uint32_t>(value));
}
// "0x" followed by Hex.
inline std::string Hex0x(uint64_t value) {
    return "0x" + Hex(value);
}
// Hexadecimal padded with zeros to `digits`.
std::string HexPadded(uint64_t value, int digits);

// Appends the UTF-8 form of one code point (invalid ones become U+FFFD).
void AppendUtf8(std::string& out, uint32_t code_point);
// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// Little-endian UTF-16 bytes to UTF-8 (an odd last byte is ignored).
std::string Utf16LeBytesToUtf8(std::span<const uint8_t> bytes);

// Removes leading and trailing blanks (spaces only, as the classic Trim does).
std::string TrimBlanks(std::string_view text);

// Splits at every `sep`; an empty text gives one empty field.
template <typename Out>
void SplitInto(std::string_view text, char sep, Out& out) {
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(sep, start);
        out.emplace_back(text.substr(start, pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
}

}  // namespace ostrel
