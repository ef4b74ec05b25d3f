/*
 * Decodes the 16-bit menu and dialog templates of NE resources from their bytes. A cursor adds
 * zero-ended 8-bit texts, decoded with the caller's codec, to the shared field reads. Each decoder
 * reads fields in stored order, stops at the first one that does not lie in the data, keeps what
 * it had and sets `problem`; `complete` is set only when the menu's outer level ends or every
 * declared control was read. Each item and control records its offset and length inside the
 * template so a view can point at its bytes. MenuFlagsText16 and PredefinedClassName turn flag
 * bits and class numbers into the names the views print.
 */
#include "resources/Templates16.h"

#include <algorithm>

#include "core/ByteView.h"
#include "resources/TemplateCursor.h"

namespace ostrel {

namespace {

// The template cursor with the 8-bit texts of 16-bit templates.
class Cursor : public TemplateCursor {
  public:
    using TemplateCursor::TemplateCursor;

    // 8-bit characters up to a zero byte, which is passed.
    std::string Text(const AnsiCodec& codec) {
        const auto bytes = view_.Bytes();
        // A failed cursor, or a position at or past the end, gives an empty text and leaves the
        // cursor failed.
        if (!ok || pos >= bytes.size()) {
            ok = false;
            return {};
        }
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(pos);
        const auto zero = std::find(start, bytes.end(), uint8_t{0});
        // A text with no zero byte before the end of the data fails instead of taking the rest.
        if (zero == bytes.end()) {
            ok = false;
            return {};
        }
        // The position moves past the zero byte: "OK" and its zero at position 10 leave pos at 13
        // and decode two bytes.
        pos += static_cast<size_t>(zero - start) + 1;
        return codec.Decode(std::span<const uint8_t>(&*start, static_cast<size_t>(zero - start)));
    }
    // Looks at the byte at pos without moving; a failed cursor gives 0, which is neither 0xFF nor
    // has bit 0x80 set, so callers take the text branch, whose Text then gives an empty string.
    uint8_t Peek() const {
        return ok ? view_.ReadOrZero<uint8_t>(static_cast<int64_t>(pos)) : uint8_t{0};
    }
};

}  // namespace

MenuTemplate16 DecodeMenu16(std::span<const uint8_t> data, const AnsiCodec& codec) {
    MenuTemplate16 menu;
    Cursor c(data);
    menu.version = c.Next<uint16_t>();
    menu.header_size = c.Next<uint16_t>();
    if (!c.ok) {
        menu.problem = "the header passes the end of the data";
        return menu;
    }
    // header_size counts the bytes between the four-byte header and the first item; a size that
    // puts pos at or past the end skips the loop, and the menu is reported without an end flag.
    c.pos += menu.header_size;
    // Each open popup, with whether it was the last item of its own level: its
    // level ends when its items do.
    std::vector<bool> open;
    // Bytes after the end flag that closes the outer level are never read.
    while (c.pos < c.Size()) {
        MenuItem16 item;
        item.offset = c.pos;
        // The depth is the number of popups open when the item starts, so the bar's items have
        // depth 0.
        item.depth = static_cast<int>(open.size());
        item.flags = c.Next<uint16_t>();
        if (!item.Popup()) item.id = c.Next<uint16_t>();
        item.text = c.Text(codec);
        if (!c.ok) {
            menu.problem =
                "the item at offset " + std::to_string(item.offset) + " passes the end of the data";
            return menu;
        }
        // The length covers flags, the ID if any, and the text with its zero byte: 2 + 2 + 5 = 9
        // for a plain item "Open".
        item.length = c.pos - item.offset;
        const uint16_t flags = item.flags;
        menu.items.push_back(std::move(item));
        if (flags & menu16::kPopup) {
            // Checked before the push, so at most kMaxMenuDepth popups are ever open; the popup
            // that would go deeper stays in `items` and reading stops.
            if (open.size() >= kMaxMenuDepth) {
                menu.problem = "popups nest deeper than " + std::to_string(kMaxMenuDepth);
                return menu;
            }
            // A popup's own end flag waits on the stack until its items end, since only then does
            // its level end.
            open.push_back((flags & menu16::kEnd) != 0);
            continue;
        }
        if (!(flags & menu16::kEnd)) continue;
        // The level ends; so do the levels whose last item was the popup closed.
        for (;;) {
            if (open.empty()) {
                menu.complete = true;
                return menu;
            }
            const bool parent_ends = open.back();
            open.pop_back();
            if (!parent_ends) break;
        }
    }
    menu.problem = "no end flag closes the menu";
    return menu;
}

DialogTemplate16 DecodeDialog16(std::span<const uint8_t> data, const AnsiCodec& codec) {
    DialogTemplate16 dialog;
    Cursor c(data);
    dialog.style = c.Next<uint32_t>();
    // The control count is one byte, so a dialog declares at most 255 controls.
    dialog.declared = c.Next<uint8_t>();
    // Coordinates are stored as words and read as signed, so 0xFFFF gives -1.
    dialog.x = static_cast<int16_t>(c.Next<uint16_t>());
    dialog.y = static_cast<int16_t>(c.Next<uint16_t>());
    dialog.cx = static_cast<int16_t>(c.Next<uint16_t>());
    dialog.cy = static_cast<int16_t>(c.Next<uint16_t>());
    // The menu: none (0), a number (0xFF and a word) or a name.
    if (c.Peek() == 0xFF) {
        c.pos += 1;
        dialog.menu = "#" + std::to_string(c.Next<uint16_t>());
    } else {
        // A first byte of 0 gives an empty menu name, since Text passes that zero.
        dialog.menu = c.Text(codec);
    }
    dialog.class_name = c.Text(codec);
    dialog.caption = c.Text(codec);
    if (dialog.style & winstyle::kDsSetFont) {
        dialog.has_font = true;
        dialog.point_size = c.Next<uint16_t>();
        dialog.font = c.Text(codec);
    }
    // Each read after the first failing one gives 0 or an empty text, so one check here covers the
    // whole header; header_length stays 0, which FillDialog takes as a header failure.
    if (!c.ok) {
        dialog.problem = "the header passes the end of the data";
        return dialog;
    }
    dialog.header_length = c.pos;
    // Controls are read strictly by the declared count; bytes after the last one are ignored.
    for (int i = 0; i < dialog.declared; ++i) {
        DialogControl16 control;
        control.offset = c.pos;
        control.x = static_cast<int16_t>(c.Next<uint16_t>());
        control.y = static_cast<int16_t>(c.Next<uint16_t>());
        control.cx = static_cast<int16_t>(c.Next<uint16_t>());
        control.cy = static_cast<int16_t>(c.Next<uint16_t>());
        control.id = c.Next<uint16_t>();
        control.style = c.Next<uint32_t>();
        // The class: a predefined one by its number, or a name.
        if (c.Peek() & 0x80) {
            control.class_id = c.Next<uint8_t>();
            control.class_name = PredefinedClassName(control.class_id);
        } else {
            control.class_name = c.Text(codec);
        }
        // The text: a resource number (0xFF and a word) or characters.
        if (c.Peek() == 0xFF) {
            c.pos += 1;
            control.text_id = c.Next<uint16_t>();
        } else {
            control.text = c.Text(codec);
        }
        // A byte count of creation data follows the text; a count that reaches past the end fails
        // the control instead of being cut short.
        const uint8_t extra = c.Next<uint8_t>();
        if (c.ok && extra > 0) {
            if (c.pos + extra > c.Size()) {
                c.ok = false;
            } else {
                control.extra.assign(data.begin() + static_cast<std::ptrdiff_t>(c.pos),
                                     data.begin() + static_cast<std::ptrdiff_t>(c.pos + extra));
                c.pos += extra;
            }
        }
        if (!c.ok) {
            // Controls count from 1 here, as in "control 3 of 5 passes the end of the data";
            // controls read before it stay in `controls`.
            dialog.problem = "control " + std::to_string(i + 1) + " of " +
                             std::to_string(dialog.declared) + " passes the end of the data";
            return dialog;
        }
        control.length = c.pos - control.offset;
        dialog.controls.push_back(std::move(control));
    }
    dialog.complete = true;
    return dialog;
}

std::string MenuFlagsText16(uint16_t flags) {
    // Names follow table order, not bit order, joined by " / ": 0x0081 gives "GRAYED / END". Bits
    // with no entry, such as 0x0200, add nothing, and 0 gives an empty string.
    static constexpr std::pair<uint16_t, const char*> kNames[] = {
        {menu16::kPopup, "POPUP"},
        {menu16::kGrayed, "GRAYED"},
        {menu16::kDisabled, "DISABLED"},
        {menu16::kBitmap, "BITMAP"},
        {menu16::kChecked, "CHECKED"},
        {menu16::kMenuBarBreak, "MENUBARBREAK"},
        {menu16::kMenuBreak, "MENUBREAK"},
        {menu16::kOwnerDraw, "OWNERDRAW"},
        {menu16::kEnd, "END"},
    };
    std::string out;
    for (const auto& [bit, name] : kNames) {
        if (!(flags & bit)) continue;
        if (!out.empty()) out += " / ";
        out += name;
    }
    return out;
}

std::string PredefinedClassName(uint8_t class_id) {
    switch (class_id) {
        case 0x80:
            return "BUTTON";
        case 0x81:
            return "EDIT";
        case 0x82:
            return "STATIC";
        case 0x83:
            return "LISTBOX";
        case 0x84:
            return "SCROLLBAR";
        case 0x85:
            return "COMBOBOX";
        default:
            // Other numbers show in decimal: 0x86 gives "class 134".
            return "class " + std::to_string(class_id);
    }
}

}  // namespace ostrel
