// Description texts of resource data: the header text of bitmaps, icons and
// cursors, PNG data, icon and cursor groups, menus, string tables, accelerator
// tables, message tables and plain text. Each takes the resource's bytes, reads
// only inside them and never fails: damaged data give the text the format
// defines for it. Lines end with CR LF.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/AnsiText.h"
#include "core/ResourceLocation.h"
#include "resources/Pictures.h"

namespace ostrel {

// One member record of an icon or cursor group (14 bytes). An icon's record
// opens with width, height, colour count and a reserved byte; a cursor's with a
// width word and a height word (most compilers count both masks in it).
struct IconGroupMember {
    uint16_t width = 0;   // icons: 0 for 256
    uint16_t height = 0;  // icons: 0 for 256; cursors: as stored
    uint8_t colors = 0;   // icons only
    uint8_t reserved = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t bytes = 0;  // size of the member's image data
    uint16_t id = 0;     // name (number) of the icon or cursor resource

    // The size in pixels (an icon's stored 0 stands for 256).
    int PixelWidth() const { return width == 0 ? 256 : width; }
    int PixelHeight() const { return height == 0 ? 256 : height; }
};

struct IconGroup {
    int16_t count = 0;                     // member count as stored
    std::vector<IconGroupMember> members;  // the records that lie in the data
};

// The 6-byte group header and the member records behind it, read as the records
// of a cursor group (type 12) or of an icon group (type 14).
IconGroup ReadIconGroup(std::span<const uint8_t> data, bool cursors = false);
// "Items: 3", an empty line and one block of lines per member; empty when the
// count is not positive.
std::string IconGroupText(const IconGroup& group);

// "Windows V3 Bitmap", an empty line, bits per pixel, size, compression, bytes.
std::string BitmapHeaderText(const BitmapHeaderFields& header);
// "PNG Icon" (or "PNG Image"), the size and the bit depth.
std::string PngText(bool icon, const PngFacts& facts);

// The items of a menu template, flat in stored order ("Header Version: 0" ...).
std::string MenuText(std::span<const uint8_t> data);

// "Resource Data:" and one "ID n:<TAB>text" line per string. `block` is the
// block number (the resource's name): block n holds the strings (n - 1) * 16 to
// (n - 1) * 16 + 15, one slot each, empty slots included.
std::string StringTableText(std::span<const uint8_t> data, StringLayout layout, int32_t block,
                            const AnsiCodec& codec = AnsiCodec::Default());

// The name of an accelerator key ("F1", "ENTER", "Virtual Key 97").
std::string AcceleratorKeyName(int key);
// One line per entry: "Ctrl+O   (cmdID = 57601) , VIRTKEY".
std::string AcceleratorText(std::span<const uint8_t> data,
                            AcceleratorLayout layout = AcceleratorLayout::Wide);

// "Resource Data:" and the messages of every block, each headed by its hex ID.
std::string MessageTableText(std::span<const uint8_t> data,
                             const AnsiCodec& codec = AnsiCodec::Default());

// Every byte as one character of the 8-bit code page; zero bytes stay.
std::string PlainText(std::span<const uint8_t> data, const AnsiCodec& codec = AnsiCodec::Default());

}  // namespace ostrel
