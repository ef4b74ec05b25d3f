/*
 * Decodes the 32-bit menu and dialog templates from raw bytes into MenuTemplate and
 * DialogTemplate, widens the 16-bit forms into the same structs, and names kinds, flags and
 * layouts for display. A WideCursor reads fields in stored order, and the decoders check its ok
 * flag after each group of reads; on a failure they record a problem and return what was read so
 * far. Menu decoding reads the header, picks the standard or extended item reader by version, and
 * both readers hand each item to FileItem, which keeps a stack of open popup levels until the
 * outer level ends. Dialog decoding reads the header, then exactly the declared number of
 * controls, each starting on a four-byte boundary.
 */
#include "resources/Templates32.h"

#include <algorithm>
#include <cctype>

#include "core/ByteView.h"
#include "core/Text.h"
#include "resources/TemplateCursor.h"

namespace ostrel {

namespace {

// Far more items than any menu has: past it a template is taken as damaged.
constexpr size_t kMaxMenuItems = 65536;

// The template cursor with the UTF-16 texts, names and alignment of 32-bit templates.
class WideCursor : public TemplateCursor {
  public:
    using TemplateCursor::TemplateCursor;

    // UTF-16 characters up to a zero unit, which is passed.
    std::string Text() {
        std::u16string units;
        for (;;) {
            const uint16_t unit = Next<uint16_t>();
            // On a failed read the units gathered so far are dropped and an empty string comes
            // back; callers learn of the failure through ok.
            if (!ok) return {};
            if (unit == 0) break;
            units.push_back(static_cast<char16_t>(unit));
        }
        return Utf16ToUtf8(units);
    }
    // A name or a number: nothing (a zero unit), 0xFFFF and a number, or characters.
    // The number is given back through `number`, the text then being "#N".
    std::string NameOrNumber(std::optional<uint16_t>* number = nullptr) {
        const uint16_t first = Next<uint16_t>();
        // A zero first unit means no name: the result is empty and `number` is left as it was.
        if (!ok || first == 0) return {};
        // For the units 0xFFFF, 0x0080 the result is "#128", and *number becomes 128.
        if (first == 0xFFFF) {
            const uint16_t value = Next<uint16_t>();
            if (!ok) return {};
            if (number) *number = value;
            return "#" + std::to_string(value);
        }
        // Steps back over the unit read above, so that Text starts with it as the name's first
        // character.
        pos -= 2;  // the first unit is the name's
        return Text();
    }
    // Moves to the next multiple of four from the start of the template; the
    // padding must lie in the data.
    void AlignDword() {
        // Positions count from the start of the template: pos 13 gives (16 & ~3) = 16, and pos 16
        // stays 16.
        const size_t aligned = (pos + 3) & ~size_t{3};
        // Alignment that lands past the end clears ok and leaves pos unchanged, while alignment
        // landing exactly on Size() is accepted, so data may end on padding.
        if (aligned > Size()) ok = false;
        if (ok) pos = aligned;
    }
};

std::string At(size_t offset) {
    return std::to_string(offset);
}

// Closes the levels a last item ends; true when the outer level ended.
bool CloseLevels(std::vector<bool>& open) {
    // `open` holds, for each open popup, whether that popup was itself the last item of its parent
    // level. Ending a level pops its popup, and when that popup was last, the parent level ends
    // too and the loop goes on. For example, open [false, true] pops true, then false, and returns
    // false with the stack empty, so items continue at depth 0.
    for (;;) {
        // An empty stack means the item just filed ended the outer level, so the menu is complete.
        if (open.empty()) return true;
        const bool parent_ends = open.back();
        open.pop_back();
        if (!parent_ends) return false;
    }
}

// Files an item read and follows the popup levels: a popup opens one, a last item
// closes what it ends. True when reading stops here: the outer level ended (the
// menu is complete) or popups nest too deeply.
bool FileItem(MenuItem item, std::vector<bool>& open, MenuTemplate& menu) {
    // The flags are copied before the item is moved into the list.
    const bool popup = item.popup, last = item.last;
    menu.items.push_back(std::move(item));
    if (popup) {
        if (open.size() >= kMaxMenuDepth) {
            menu.problem = "popups nest deeper than " + std::to_string(kMaxMenuDepth);
            return true;
        }
        // The popup's own last mark is deferred: it only takes effect when its level is closed by
        // CloseLevels.
        open.push_back(last);
        return false;
    }
    // A popup that is also last closes nothing here; only a non-popup last item ends levels.
    if (last && CloseLevels(open)) {
        menu.complete = true;
        return true;
    }
    return false;
}

// Each standard item is a flag word, an ID word except for popups, then zero-terminated UTF-16
// text, with no alignment between items.
void DecodeStandardItems(WideCursor& c, MenuTemplate& menu) {
    std::vector<bool> open;  // each open popup, with whether it is the last of its level
    // Running out of data before the outer level ends falls through to the missing-end problem
    // below.
    while (c.pos < c.Size()) {
        if (menu.items.size() >= kMaxMenuItems) {
            menu.problem = "more than " + std::to_string(kMaxMenuItems) + " items";
            return;
        }
        MenuItem item;
        item.offset = c.pos;
        // The depth is the number of popups open before this item is filed.
        item.depth = static_cast<int>(open.size());
        item.flags = c.Next<uint16_t>();
        item.popup = (item.flags & menu32::kPopup) != 0;
        item.last = (item.flags & menu32::kEnd) != 0;
        if (!item.popup) item.id = c.Next<uint16_t>();
        item.text = c.Text();
        // One ok check covers the flag, ID and text reads together.
        if (!c.ok) {
            menu.problem = "the item at offset " + At(item.offset) + " passes the end of the data";
            return;
        }
        // The length covers only this item's own fields, never a popup's children.
        item.length = c.pos - item.offset;
        if (FileItem(std::move(item), open, menu)) return;
    }
    menu.problem = "no end flag closes the menu";
}

// Each extended item starts on a four-byte boundary: a 32-bit type, state and ID, a 16-bit flag
// word, the text, and for popups an aligned 32-bit help ID.
void DecodeExtendedItems(WideCursor& c, MenuTemplate& menu) {
    std::vector<bool> open;
    for (;;) {
        c.AlignDword();
        // A failed alignment or the end of data stops the loop, which is then reported as a
        // missing last-item flag rather than as an overrun.
        if (!c.ok || c.pos >= c.Size()) break;
        if (menu.items.size() >= kMaxMenuItems) {
            menu.problem = "more than " + std::to_string(kMaxMenuItems) + " items";
            return;
        }
        MenuItem item;
        item.offset = c.pos;
        item.depth = static_cast<int>(open.size());
        item.flags = c.Next<uint32_t>();
        item.state = c.Next<uint32_t>();
        item.id = c.Next<uint32_t>();
        item.ex_flags = c.Next<uint16_t>();
        item.popup = (item.ex_flags & menu32::kExPopup) != 0;
        item.last = (item.ex_flags & menu32::kExLast) != 0;
        item.text = c.Text();
        // Only popups carry a help ID, and it lies on the next multiple of four after their text.
        if (item.popup) {
            c.AlignDword();
            item.help_id = c.Next<uint32_t>();
        }
        if (!c.ok) {
            menu.problem = "the item at offset " + At(item.offset) + " passes the end of the data";
            return;
        }
        item.length = c.pos - item.offset;
        if (FileItem(std::move(item), open, menu)) return;
    }
    menu.problem = "no last-item flag closes the menu";
}

bool SameName(std::string_view a, std::string_view b) {
    // The four-iterator form of std::equal returns false when the lengths differ; each character
    // is lowered through unsigned char to keep tolower's argument in range.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The atom of a predefined class given by name; 0 for another name.
uint16_t PredefinedAtom(std::string_view name) {
    static constexpr std::pair<std::string_view, uint16_t> kNames[] = {
        {"Button", 0x80},  {"Edit", 0x81},      {"Static", 0x82},
        {"ListBox", 0x83}, {"ScrollBar", 0x84}, {"ComboBox", 0x85},
    };
    // Matching ignores case, so "BUTTON" gives 0x80 as well.
    for (const auto& [known, atom] : kNames)
        if (SameName(name, known)) return atom;
    return 0;
}

ControlKind ButtonKind(uint32_t style) {
    // The low four bits select the button type: style 0x00010003 masks to 0x3 and gives CheckBox.
    switch (style & 0x0F) {
        case 0x1:  // BS_DEFPUSHBUTTON
        case 0xD:  // BS_DEFSPLITBUTTON
        case 0xF:  // BS_DEFCOMMANDLINK
            return ControlKind::DefaultPushButton;
        case 0x2:  // BS_CHECKBOX
        case 0x3:  // BS_AUTOCHECKBOX
        case 0x5:  // BS_3STATE
        case 0x6:  // BS_AUTO3STATE
            return ControlKind::CheckBox;
        case 0x4:  // BS_RADIOBUTTON
        case 0x9:  // BS_AUTORADIOBUTTON
            return ControlKind::RadioButton;
        case 0x7:  // BS_GROUPBOX
            return ControlKind::GroupBox;
        default:  // push buttons, user and owner-drawn buttons, split buttons, command links
            return ControlKind::PushButton;
    }
}

ControlKind StaticKind(uint32_t style) {
    // The low five bits select the static type: 0x0E gives StaticImage, while 0x01 falls to the
    // default and gives StaticText.
    switch (style & 0x1F) {
        case 0x03:  // SS_ICON
        case 0x0E:  // SS_BITMAP
        case 0x0F:  // SS_ENHMETAFILE
            return ControlKind::StaticImage;
        case 0x04:  // SS_BLACKRECT, SS_GRAYRECT, SS_WHITERECT
        case 0x05:
        case 0x06:
        case 0x07:  // SS_BLACKFRAME, SS_GRAYFRAME, SS_WHITEFRAME
        case 0x08:
        case 0x09:
        case 0x10:  // SS_ETCHEDHORZ, SS_ETCHEDVERT, SS_ETCHEDFRAME
        case 0x11:
        case 0x12:
            return ControlKind::StaticFrame;
        default:  // text left, centred, right, simple, without word wrap; owner-drawn
            return ControlKind::StaticText;
    }
}

}  // namespace

bool MenuItem::Separator() const {
    // The separator bit is tested on every layout; the test below applies only to non-popup items.
    if (flags & menu32::kSeparator) return true;
    // A standard item without text, ID or flags is a separator too.
    return !popup && text.empty() && id == 0;
}

bool MenuItem::Grayed() const {
    // OR-ing flags with state lets one test serve a standard item's flag word and an extended
    // item's state alike.
    return ((flags | state) & menu32::kGrayed) != 0;
}

bool MenuItem::Checked() const {
    return ((flags | state) & menu32::kChecked) != 0;
}

// The header is two words, the version and the header size; the version chooses the item reader,
// and any version other than 0 or 1 stops decoding.
MenuTemplate DecodeMenu32(std::span<const uint8_t> data) {
    MenuTemplate menu;
    WideCursor c(data);
    menu.version = c.Next<uint16_t>();
    menu.header_size = c.Next<uint16_t>();
    if (!c.ok) {
        menu.problem = "the header passes the end of the data";
        return menu;
    }
    if (menu.version == 1) {
        // The items start `header_size` bytes after the offset field; the menu's
        // help ID comes first when there is room for it.
        menu.layout = TemplateLayout::Extended;
        // The help ID is read only when the offset field leaves room for it.
        if (menu.header_size >= 4) menu.help_id = c.Next<uint32_t>();
        // Items start header_size bytes after the four-byte header: for header_size 4 they start
        // at byte 8, just after the help ID.
        c.pos = 4 + size_t{menu.header_size};
        // Setting pos directly bypasses the cursor's checks, so the bound is tested here.
        if (!c.ok || c.pos > c.Size()) {
            menu.problem = "the header passes the end of the data";
            return menu;
        }
        DecodeExtendedItems(c, menu);
        return menu;
    }
    if (menu.version != 0) {
        menu.problem = "unknown menu template version " + std::to_string(menu.version);
        return menu;
    }
    // This is not checked against the size; if it passes the end, the item loop does not run and
    // the menu reports a missing end flag.
    c.pos += menu.header_size;
    DecodeStandardItems(c, menu);
    return menu;
}

namespace {

// The styles that start a dialog header or a control: the help ID, extended style and
// style of an extended template, the style and extended style of a standard one.
template <typename Item>
void ReadStyles(WideCursor& c, bool extended, Item& item) {
    if (extended) {
        item.help_id = c.Next<uint32_t>();
        item.ex_style = c.Next<uint32_t>();
        item.style = c.Next<uint32_t>();
    } else {
        item.style = c.Next<uint32_t>();
        item.ex_style = c.Next<uint32_t>();
    }
}

// Where a dialog or control lies, in dialog units: x, y, width, height.
template <typename Item>
void ReadBox(WideCursor& c, Item& item) {
    // The words are read as signed, so 0xFFF6 becomes -10, and positions left of or above the
    // origin are kept.
    item.x = static_cast<int16_t>(c.Next<uint16_t>());
    item.y = static_cast<int16_t>(c.Next<uint16_t>());
    item.cx = static_cast<int16_t>(c.Next<uint16_t>());
    item.cy = static_cast<int16_t>(c.Next<uint16_t>());
}

}  // namespace

DialogTemplate DecodeDialog32(std::span<const uint8_t> data) {
    DialogTemplate dialog;
    WideCursor c(data);
    // The layout is judged by peeking through ByteView before any cursor read, so data shorter
    // than four bytes counts as standard.
    const bool extended = ByteView(data).ReadOrZero<uint16_t>(2) == 0xFFFF &&
                          ByteView(data).ReadOrZero<uint16_t>(0) == 1;
    if (extended) {
        dialog.layout = TemplateLayout::Extended;
        dialog.version = c.Next<uint16_t>();
        // The signature word is read only to move past it; its value was already checked above.
        c.Next<uint16_t>();  // the signature
    }
    ReadStyles(c, extended, dialog);
    dialog.declared = c.Next<uint16_t>();
    ReadBox(c, dialog);
    // Menu and class may be absent, a number written as "#N", or a name.
    dialog.menu = c.NameOrNumber();
    dialog.class_name = c.NameOrNumber();
    dialog.caption = c.Text();
    // DS_SHELLFONT includes the DS_SETFONT bit.
    if (dialog.style & winstyle::kDsSetFont) {
        dialog.has_font = true;
        dialog.point_size = c.Next<uint16_t>();
        if (extended) {
            dialog.weight = c.Next<uint16_t>();
            dialog.italic = c.Next<uint8_t>() != 0;
            dialog.charset = c.Next<uint8_t>();
        }
        dialog.font = c.Text();
    }
    // One check after the header covers every field read since the start.
    if (!c.ok) {
        dialog.problem = "the header passes the end of the data";
        return dialog;
    }
    // header_length is the unaligned end of the header; the first control's alignment comes after
    // it.
    dialog.header_length = c.pos;
    for (size_t i = 0; i < dialog.declared; ++i) {
        // Each control starts on a multiple of four bytes.
        c.AlignDword();
        DialogControl control;
        control.offset = c.pos;
        ReadStyles(c, extended, control);
        ReadBox(c, control);
        // The ID is a 32-bit value in extended templates and a 16-bit one in standard templates.
        control.id = extended ? c.Next<uint32_t>() : c.Next<uint16_t>();
        std::optional<uint16_t> atom;
        control.class_name = c.NameOrNumber(&atom);
        // An atom in 0x80..0x85 gets its class name from PredefinedClassName, replacing "#N"; any
        // other atom keeps "#N" as its name.
        if (atom) {
            control.class_atom = *atom;
            if (*atom >= 0x80 && *atom <= 0x85)
                control.class_name = PredefinedClassName(static_cast<uint8_t>(*atom));
        }
        // Text given as a number leaves text_id set and the text empty, so "#N" is never shown as
        // the control's text.
        control.text = c.NameOrNumber(&control.text_id);
        if (control.text_id) control.text.clear();
        // The creation data: a byte count, then that many bytes.
        control.extra_size = c.Next<uint16_t>();
        // Creation data longer than what remains clears ok, so it is reported like any other
        // overrun; for example, a count of 4 with 2 bytes left fails.
        if (c.ok && control.extra_size > c.Size() - c.pos) c.ok = false;
        if (c.ok) c.pos += control.extra_size;
        if (!c.ok) {
            dialog.problem = "control " + std::to_string(i + 1) + " of " +
                             std::to_string(dialog.declared) + " passes the end of the data";
            return dialog;
        }
        // The length includes the creation data but not the padding before the next control.
        control.length = c.pos - control.offset;
        dialog.controls.push_back(std::move(control));
    }
    // The dialog is marked complete only once every declared control has been read.
    dialog.complete = true;
    return dialog;
}

ControlKind DialogControl::Kind() const {
    // A control whose class was given by name is mapped to an atom, so "edit" in any case is
    // treated like atom 0x81.
    const uint16_t atom = class_atom ? class_atom : PredefinedAtom(class_name);
    switch (atom) {
        case 0x80:
            return ButtonKind(style);
        case 0x81:
            // Bit 0x0004 is ES_MULTILINE.
            return (style & 0x0004) ? ControlKind::MultiLineEdit
                                    : ControlKind::Edit;  // ES_MULTILINE
        case 0x82:
            return StaticKind(style);
        case 0x83:
            return ControlKind::ListBox;
        case 0x84:
            return ControlKind::ScrollBar;
        case 0x85:
            return ControlKind::ComboBox;
        default:
            break;
    }
    // A numeric atom outside 0x80..0x85 has "#N" as its name, which cannot match the
    // common-control names below.
    if (class_atom) return ControlKind::Unknown;
    // The common controls are known only by name, compared without case.
    static constexpr std::pair<std::string_view, ControlKind> kCommon[] = {
        {"SysListView32", ControlKind::ListView},     {"SysTreeView32", ControlKind::TreeView},
        {"msctls_progress32", ControlKind::Progress}, {"msctls_trackbar32", ControlKind::Trackbar},
        {"SysTabControl32", ControlKind::Tab},        {"msctls_updown32", ControlKind::UpDown},
        {"RichEdit", ControlKind::RichEdit},          {"RichEdit20A", ControlKind::RichEdit},
        {"RichEdit20W", ControlKind::RichEdit},       {"RICHEDIT50W", ControlKind::RichEdit},
    };
    for (const auto& [name, kind] : kCommon)
        if (SameName(class_name, name)) return kind;
    return ControlKind::Unknown;
}

// The state, help ID and ex_flags of each item stay zero; popup comes from Popup() and last from
// the 16-bit end bit.
MenuTemplate WidenMenu(const MenuTemplate16& menu) {
    MenuTemplate out;
    out.layout = TemplateLayout::Narrow;
    out.version = menu.version;
    out.header_size = menu.header_size;
    out.complete = menu.complete;
    out.problem = menu.problem;
    out.items.reserve(menu.items.size());
    for (const MenuItem16& item : menu.items) {
        MenuItem wide;
        wide.flags = item.flags;
        wide.id = item.id;
        wide.popup = item.Popup();
        wide.last = (item.flags & menu16::kEnd) != 0;
        wide.text = item.text;
        wide.depth = item.depth;
        wide.offset = item.offset;
        wide.length = item.length;
        out.items.push_back(std::move(wide));
    }
    return out;
}

// The version, help ID, extended style, weight, italic and charset stay at their defaults, and
// each control's extra_size is the length of its creation bytes.
DialogTemplate WidenDialog(const DialogTemplate16& dialog) {
    DialogTemplate out;
    out.layout = TemplateLayout::Narrow;
    out.style = dialog.style;
    out.declared = dialog.declared;
    out.x = dialog.x;
    out.y = dialog.y;
    out.cx = dialog.cx;
    out.cy = dialog.cy;
    out.menu = dialog.menu;
    out.class_name = dialog.class_name;
    out.caption = dialog.caption;
    out.has_font = dialog.has_font;
    out.point_size = dialog.point_size;
    out.font = dialog.font;
    out.header_length = dialog.header_length;
    out.complete = dialog.complete;
    out.problem = dialog.problem;
    out.controls.reserve(dialog.controls.size());
    for (const DialogControl16& c : dialog.controls) {
        DialogControl wide;
        wide.x = c.x;
        wide.y = c.y;
        wide.cx = c.cx;
        wide.cy = c.cy;
        wide.id = c.id;
        wide.style = c.style;
        wide.class_atom = c.class_id;
        wide.class_name = c.class_name;
        wide.text = c.text;
        wide.text_id = c.text_id;
        wide.extra_size = c.extra.size();
        wide.offset = c.offset;
        wide.length = c.length;
        out.controls.push_back(std::move(wide));
    }
    return out;
}

// Unknown, and any value outside the listed cases, falls through to "other".
std::string_view ControlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
            return "push button";
        case ControlKind::DefaultPushButton:
            return "default push button";
        case ControlKind::CheckBox:
            return "check box";
        case ControlKind::RadioButton:
            return "radio button";
        case ControlKind::GroupBox:
            return "group box";
        case ControlKind::Edit:
            return "edit";
        case ControlKind::MultiLineEdit:
            return "multi-line edit";
        case ControlKind::StaticText:
            return "text";
        case ControlKind::StaticFrame:
            return "frame";
        case ControlKind::StaticImage:
            return "image";
        case ControlKind::ListBox:
            return "list box";
        case ControlKind::ComboBox:
            return "combo box";
        case ControlKind::ScrollBar:
            return "scroll bar";
        case ControlKind::ListView:
            return "list view";
        case ControlKind::TreeView:
            return "tree view";
        case ControlKind::Progress:
            return "progress bar";
        case ControlKind::Trackbar:
            return "trackbar";
        case ControlKind::Tab:
            return "tab control";
        case ControlKind::UpDown:
            return "up-down";
        case ControlKind::RichEdit:
            return "rich edit";
        case ControlKind::Unknown:
            break;
    }
    return "other";
}

std::string MenuItemFlagsText(const MenuItem& item, TemplateLayout layout) {
    std::string out;
    // The names are joined with " / ", so flags 0x0011 give "POPUP / GRAYED" in table order.
    auto add = [&out](const char* name) {
        if (!out.empty()) out += " / ";
        out += name;
    };
    // Narrow and Standard items both use the flag word; the right-justify bit is named "HELP"
    // there.
    if (layout != TemplateLayout::Extended) {
        static constexpr std::pair<uint32_t, const char*> kNames[] = {
            {menu32::kPopup, "POPUP"},         {menu32::kGrayed, "GRAYED"},
            {menu32::kDisabled, "DISABLED"},   {menu32::kBitmap, "BITMAP"},
            {menu32::kChecked, "CHECKED"},     {menu32::kMenuBarBreak, "MENUBARBREAK"},
            {menu32::kMenuBreak, "MENUBREAK"}, {menu32::kOwnerDraw, "OWNERDRAW"},
            {menu32::kRightJustify, "HELP"},   {menu32::kEnd, "END"},
        };
        for (const auto& [bit, name] : kNames)
            if (item.flags & bit) add(name);
        return out;
    }
    // Extended items take POPUP and END from the booleans decoded from ex_flags, because the type
    // holds neither.
    static constexpr std::pair<uint32_t, const char*> kTypes[] = {
        {menu32::kBitmap, "MFT_BITMAP"},         {menu32::kMenuBarBreak, "MFT_MENUBARBREAK"},
        {menu32::kMenuBreak, "MFT_MENUBREAK"},   {menu32::kOwnerDraw, "MFT_OWNERDRAW"},
        {menu32::kRadioCheck, "MFT_RADIOCHECK"}, {menu32::kSeparator, "MFT_SEPARATOR"},
        {menu32::kRightOrder, "MFT_RIGHTORDER"}, {menu32::kRightJustify, "MFT_RIGHTJUSTIFY"},
    };
    if (item.popup) add("POPUP");
    for (const auto& [bit, name] : kTypes)
        if (item.flags & bit) add(name);
    // kStateGrayed covers two bits, so either one of them names MFS_GRAYED.
    if ((item.state & menu32::kStateGrayed) != 0) add("MFS_GRAYED");
    if (item.state & menu32::kStateChecked) add("MFS_CHECKED");
    if (item.state & menu32::kStateHilite) add("MFS_HILITE");
    if (item.state & menu32::kStateDefault) add("MFS_DEFAULT");
    if (item.last) add("END");
    return out;
}

std::string_view TemplateLayoutName(TemplateLayout layout) {
    switch (layout) {
        case TemplateLayout::Narrow:
            return "16-bit";
        case TemplateLayout::Standard:
            return "standard";
        case TemplateLayout::Extended:
            return "extended";
    }
    // A value outside the enumerators is named "standard".
    return "standard";
}

}  // namespace ostrel
