// The 16-bit menu and dialog templates of NE files, decoded into structures a
// text view and a window preview draw from. Both read only inside the
// resource's bytes: a damaged template yields what could be read and says where
// reading stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/AnsiText.h"

namespace ostrel {

// Window and dialog style bits the preview and the texts use (the same in 16-bit and
// 32-bit templates).
namespace winstyle {
inline constexpr uint32_t kVisible = 0x10000000, kDisabled = 0x08000000;
inline constexpr uint32_t kCaption = 0x00C00000, kBorder = 0x00800000;
inline constexpr uint32_t kVScroll = 0x00200000, kHScroll = 0x00100000;
inline constexpr uint32_t kDsSetFont = 0x40;
}  // namespace winstyle

namespace menu16 {
inline constexpr uint16_t kGrayed = 0x0001, kDisabled = 0x0002, kBitmap = 0x0004;
inline constexpr uint16_t kChecked = 0x0008, kPopup = 0x0010, kMenuBarBreak = 0x0020;
inline constexpr uint16_t kMenuBreak = 0x0040, kEnd = 0x0080, kOwnerDraw = 0x0100;
}  // namespace menu16

struct MenuItem16 {
    uint16_t flags = 0;
    uint16_t id = 0;  // none for a popup
    std::string text;
    int depth = 0;      // 0 for the items of the menu bar
    size_t offset = 0;  // within the template
    size_t length = 0;  // flags, ID and text with its zero byte

    bool Popup() const { return (flags & menu16::kPopup) != 0; }
};

struct MenuTemplate16 {
    uint16_t version = 0;
    uint16_t header_size = 0;       // bytes between the header and the first item
    std::vector<MenuItem16> items;  // in stored order, popups before their items
    // The template ended with the end flag of its outer level; else `problem`
    // says why reading stopped.
    bool complete = false;
    std::string problem;
};

MenuTemplate16 DecodeMenu16(std::span<const uint8_t> data,
                            const AnsiCodec& codec = AnsiCodec::Default());

struct DialogControl16 {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    uint32_t style = 0;
    uint8_t class_id = 0;    // 0x80 button .. 0x85 combobox; 0 for a class by name
    std::string class_name;  // the predefined class's name, or the name stored
    std::string text;
    std::optional<uint16_t> text_id;  // text given as a resource number (0xFF, ID)
    std::vector<uint8_t> extra;       // creation data
    size_t offset = 0, length = 0;    // within the template
};

struct DialogTemplate16 {
    uint32_t style = 0;
    uint8_t declared = 0;  // control count stored
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string menu;  // name, "#12" for a number, empty for none
    std::string class_name;
    std::string caption;
    bool has_font = false;  // DS_SETFONT
    uint16_t point_size = 0;
    std::string font;
    size_t header_length = 0;  // bytes up to the first control
    std::vector<DialogControl16> controls;
    bool complete = false;  // the header and every declared control were read
    std::string problem;
};

DialogTemplate16 DecodeDialog16(std::span<const uint8_t> data,
                                const AnsiCodec& codec = AnsiCodec::Default());

// The flag names of a menu item ("POPUP / GRAYED"), and a dialog's or control's
// style as a number with the common names.
std::string MenuFlagsText16(uint16_t flags);
std::string PredefinedClassName(uint8_t class_id);

}  // namespace ostrel
