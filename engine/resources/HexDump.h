// The texts of a paged hex dump: rows of 16 bytes with their offset, two hex
// digits per byte and a character column. The hex view panes draw only the rows
// they show, straight from these functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/AnsiText.h"

namespace ostrel {

inline constexpr int kHexBytesPerRow = 16;

// Number of rows of 16 bytes needed for `count` bytes.
inline int64_t HexRowCount(int64_t count) {
    return count <= 0 ? 0 : (count + kHexBytesPerRow - 1) / kHexBytesPerRow;
}
// The offset of row `row` (0-based) relative to the start of the range: ten
// upper-case hex digits ("0000000010").
std::string HexRowOffsetText(int64_t row);
// Two upper-case hex digits.
std::string HexByteText(uint8_t byte);
// The byte in the character column: "." for zero and the other control
// characters, otherwise its character in the 8-bit code page.
std::string HexCharText(uint8_t byte, const AnsiCodec& codec = AnsiCodec::Default());
// One whole row as text: offset, hex digits, characters (used by copy and the dump).
std::string HexRowText(std::span<const uint8_t> bytes, int64_t row,
                       const AnsiCodec& codec = AnsiCodec::Default());

}  // namespace ostrel
