// The string part of a version resource: the string table the translation names
// (the first pair of the translation with a table of its own; else the first
// table) and its string values, read from the version block itself (the 32-bit
// layout with UTF-16 keys and the 16-bit layout with 8-bit keys), and the
// version text the resource viewer shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AnsiText.h"

namespace ostrel {

struct VersionStrings {
    bool found = false;  // a version block with a translation or a string table
    uint16_t language = 0;
    uint16_t code_page = 0;
    bool from_translation = false;  // false: language and code page from the table's key
    std::string block;              // "040904B0": the string table the values come from
    std::vector<std::pair<std::string, std::string>> values;  // of that table, in stored order

    // The value of `name` (case-insensitive), up to its first zero character.
    std::optional<std::string> Value(std::string_view name) const;
};

// Reads a version block. A block that is not one gives found == false.
VersionStrings ReadVersionStrings(std::span<const uint8_t> block,
                                  const AnsiCodec& codec = AnsiCodec::Default());

// "VS_VERSION_INFO", the language and code page of the table and the nine
// values FileVersion ... OriginalFilename that it holds; empty when !found.
std::string VersionText(const VersionStrings& strings);

}  // namespace ostrel
