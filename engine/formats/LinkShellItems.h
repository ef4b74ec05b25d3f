// The shell items of a link's ID list (and of the ID list an extra block holds):
// root folders, volumes, file entries with their 0xBEEF0004 extension, network
// locations, and other items as their type and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/LinkFields.h"

namespace ostrel {

struct ShellItem {
    LinkPart part;        // the item's rows (caption: "Item 1")
    std::string summary;  // "Root folder: My Computer", "File: a.txt", ...
};

// At most this many items are read from one list; a longer list is damaged.
inline constexpr size_t kMaxShellItems = 4096;

// Reads the items that lie in [begin, end): each starts with its size; a size of
// 0 ends the list. An item whose size is 1 or runs past `end` ends the walk with a
// problem in `problems`.
std::vector<ShellItem> ReadShellItems(const LinkData& b, int64_t begin, int64_t end,
                                      std::vector<LinkProblem>& problems);

}  // namespace ostrel
