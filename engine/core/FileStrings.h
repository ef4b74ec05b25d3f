// The text strings of a whole file, as string tools find them: runs of printable
// characters (the bytes 0x20 to 0x7E and the tab) stored one byte each (ASCII) or
// two bytes each with a zero high byte (UTF-16LE), at least a minimum number of
// characters long. One pass over the bytes finds both kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/NamedRanges.h"

namespace ostrel {

// Fewer characters than this are rarely words; shorter runs are mostly noise in
// code and tables.
inline constexpr size_t kDefaultMinStringLength = 5;
// Strings kept at most: a file cannot have more than half its size in strings of
// two characters, and a window list of millions of rows helps no one.
inline constexpr size_t kMaxStrings = 2'000'000;

enum class StringEncoding : uint8_t { Ascii, Utf16le };

// "ASCII" or "UTF-16LE".
const char* EncodingName(StringEncoding encoding);

struct FoundString {
    int64_t offset = 0;  // of the first character in the file
    int64_t size = 0;    // bytes it takes in the file (twice its length for UTF-16LE)
    StringEncoding encoding = StringEncoding::Ascii;
    int region = -1;   // index into StringScan::regions of the part holding it; -1 none
    std::string text;  // its characters, one byte each
};

struct StringScan {
    std::vector<FoundString> strings;  // by offset; at one offset ASCII first
    std::vector<NamedRange> regions;   // the parts named (sections, overlay)
    bool cut = false;                  // more than kMaxStrings: the rest were left out
    // The name of the part holding the string, "" for none.
    const std::string& RegionName(const FoundString& s) const;
};

// Whether string tools count the byte as a printable character.
bool IsStringChar(uint8_t byte);

// The strings of `bytes` of at least `min_length` characters (1 counts as 1); each
// is attributed to the first of `regions` whose range holds its first byte.
StringScan FindStrings(std::span<const uint8_t> bytes, std::vector<NamedRange> regions,
                       size_t min_length = kDefaultMinStringLength,
                       size_t max_strings = kMaxStrings);

}  // namespace ostrel
