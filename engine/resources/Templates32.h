// The 32-bit menu and dialog templates of PE and compiled resource files (the
// standard and the extended layout of each), decoded into one shape that the
// 16-bit templates of NE files widen into, so a preview and the dump tool draw
// both alike. Every read stays inside the resource's bytes: a damaged template
// yields what could be read, `complete = false` and a `problem` saying where
// reading stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/Templates16.h"

namespace ostrel {

// Flags of a menu item: the flag word of a standard item, the type (low bits) and
// the state of an extended one.
namespace menu32 {
inline constexpr uint32_t kGrayed = 0x0001, kDisabled = 0x0002, kBitmap = 0x0004;
inline constexpr uint32_t kChecked = 0x0008, kPopup = 0x0010, kMenuBarBreak = 0x0020;
inline constexpr uint32_t kMenuBreak = 0x0040, kEnd = 0x0080, kOwnerDraw = 0x0100;
inline constexpr uint32_t kRadioCheck = 0x0200, kSeparator = 0x0800, kRightOrder = 0x2000;
inline constexpr uint32_t kRightJustify = 0x4000;
// The state of an extended item.
inline constexpr uint32_t kStateGrayed = 0x0003, kStateChecked = 0x0008;
inline constexpr uint32_t kStateHilite = 0x0080, kStateDefault = 0x1000;
// The flag word of an extended item.
inline constexpr uint16_t kExPopup = 0x01, kExLast = 0x80;
}  // namespace menu32

enum class TemplateLayout {
    Narrow,    // the 16-bit template of an NE file
    Standard,  // MENU / DIALOG of a 32-bit file
    Extended,  // MENUEX / DIALOGEX
};

struct MenuItem {
    // Standard and 16-bit items: the flag word (MF_*). Extended items: the type
    // (MFT_*); their popup and last-item marks are in `ex_flags`.
    uint32_t flags = 0;
    uint32_t state = 0;    // extended items (MFS_*)
    uint32_t id = 0;       // none for a standard popup
    uint32_t help_id = 0;  // extended popups
    uint16_t ex_flags = 0;
    bool popup = false;
    bool last = false;  // the last item of its level
    std::string text;   // the accelerator follows a tab
    int depth = 0;      // 0 for the items of the menu bar
    size_t offset = 0;  // within the template
    size_t length = 0;  // the bytes of the item (a popup's own fields, not its items)

    bool Separator() const;
    bool Grayed() const;
    bool Checked() const;
};

struct MenuTemplate {
    TemplateLayout layout = TemplateLayout::Standard;
    uint16_t version = 0;
    uint16_t header_size = 0;     // standard: bytes after the header; extended: the offset field
    uint32_t help_id = 0;         // extended: the menu's help ID
    std::vector<MenuItem> items;  // in stored order, popups before their items
    bool complete = false;        // the outer level ended with its last item
    std::string problem;
};

// What a dialog control is, from its class and style: what the preview draws.
enum class ControlKind {
    PushButton,
    DefaultPushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Edit,
    MultiLineEdit,
    StaticText,
    StaticFrame,  // frames, etched lines and filled rectangles
    StaticImage,  // icon, bitmap or metafile
    ListBox,
    ComboBox,
    ScrollBar,
    ListView,
    TreeView,
    Progress,
    Trackbar,
    Tab,
    UpDown,
    RichEdit,
    Unknown,  // a class the preview does not know: a box naming it
};

struct DialogControl {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    uint32_t help_id = 0;  // extended templates
    // The predefined class's atom (0x80 button .. 0x85 combo box), or another atom
    // given as a number; 0 for a class given by name.
    uint16_t class_atom = 0;
    std::string class_name;  // the predefined class's name, "#N" for another atom, or the name
    std::string text;
    std::optional<uint16_t> text_id;  // text given as a resource number (an icon's, say)
    size_t extra_size = 0;            // bytes of creation data
    size_t offset = 0, length = 0;    // within the template

    ControlKind Kind() const;
    bool Visible() const { return (style & winstyle::kVisible) != 0; }
    bool Disabled() const { return (style & winstyle::kDisabled) != 0; }
};

struct DialogTemplate {
    TemplateLayout layout = TemplateLayout::Standard;
    uint16_t version = 0;  // extended: 1
    uint32_t help_id = 0;  // extended
    uint32_t style = 0;
    uint32_t ex_style = 0;
    uint16_t declared = 0;  // control count stored
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string menu;  // name, "#12" for a number, empty for none
    std::string class_name;
    std::string caption;
    bool has_font = false;  // DS_SETFONT
    uint16_t point_size = 0;
    uint16_t weight = 0;  // extended: 0 or 400 normal, 700 bold
    bool italic = false;
    uint8_t charset = 0;
    std::string font;
    size_t header_length = 0;  // bytes up to the first control
    std::vector<DialogControl> controls;
    bool complete = false;  // the header and every declared control were read
    std::string problem;
};

// Reads a 32-bit menu template, standard (version 0) or extended (version 1).
MenuTemplate DecodeMenu32(std::span<const uint8_t> data);
// Reads a 32-bit dialog template, standard or extended (signature 0xFFFF).
DialogTemplate DecodeDialog32(std::span<const uint8_t> data);

// The 16-bit templates in the shape of the 32-bit ones.
MenuTemplate WidenMenu(const MenuTemplate16& menu);
DialogTemplate WidenDialog(const DialogTemplate16& dialog);

// "push button", "check box", ... as the dump tool writes a control's kind.
std::string_view ControlKindName(ControlKind kind);
// The flag names of a menu item ("POPUP / GRAYED"): the flag word of a standard
// item, or the type and state of an extended one.
std::string MenuItemFlagsText(const MenuItem& item, TemplateLayout layout);
std::string_view TemplateLayoutName(TemplateLayout layout);

}  // namespace ostrel
