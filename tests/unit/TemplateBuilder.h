// Builders of 32-bit menu and dialog templates (standard and extended) for the
// tests: the fields in stored order, UTF-16 texts, DWORD alignment from the start
// of the template.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostrel::test {

struct TemplateBytes {
    std::vector<uint8_t> bytes;

    TemplateBytes& W(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    TemplateBytes& D(uint32_t v) {
        return W(static_cast<uint16_t>(v)).W(static_cast<uint16_t>(v >> 16));
    }
    TemplateBytes& B(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // UTF-16 characters and their zero unit.
    TemplateBytes& Text(std::u16string_view text) {
        for (const char16_t c : text)
            W(static_cast<uint16_t>(c));
        return W(0);
    }
    // A number (0xFFFF and the number) or a text.
    TemplateBytes& NameOr(const std::variant<uint16_t, std::u16string>& value) {
        if (const auto* n = std::get_if<uint16_t>(&value)) return W(0xFFFF).W(*n);
        return Text(std::get<std::u16string>(value));
    }
    TemplateBytes& Align() {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
};

using NameOrNumber = std::variant<uint16_t, std::u16string>;

struct TemplateControl {
    uint32_t style = 0x50000000;  // WS_CHILD | WS_VISIBLE
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrNumber cls = uint16_t{0x80};
    NameOrNumber text = std::u16string();
    std::vector<uint8_t> extra;
    uint32_t ex_style = 0;
    uint32_t help_id = 0;
};

inline TemplateControl Control(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy,
                               uint32_t id, NameOrNumber cls, NameOrNumber text,
                               std::vector<uint8_t> extra = {}, uint32_t ex_style = 0,
                               uint32_t help_id = 0) {
    TemplateControl c;
    c.style = style;
    c.x = x, c.y = y, c.cx = cx, c.cy = cy;
    c.id = id;
    c.cls = std::move(cls);
    c.text = std::move(text);
    c.extra = std::move(extra);
    c.ex_style = ex_style;
    c.help_id = help_id;
    return c;
}

struct TemplateDialog {
    bool extended = false;
    uint32_t style = 0x80C80040;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT
    int16_t x = 0, y = 0, cx = 200, cy = 100;
    std::optional<NameOrNumber> menu;  // none when empty
    std::u16string caption;
    uint16_t point_size = 8;
    std::u16string font = u"MS Shell Dlg";
    uint16_t weight = 400;
    uint8_t italic = 0, charset = 1;
    uint32_t help_id = 0, ex_style = 0;
    std::vector<TemplateControl> controls;
    std::optional<uint16_t> declared;  // the stored control count, when not the real one
};

inline std::vector<uint8_t> BuildDialogTemplate(const TemplateDialog& d) {
    TemplateBytes t;
    const uint16_t count = d.declared.value_or(static_cast<uint16_t>(d.controls.size()));
    if (d.extended)
        t.W(1).W(0xFFFF).D(d.help_id).D(d.ex_style).D(d.style);
    else
        t.D(d.style).D(d.ex_style);
    t.W(count).W(static_cast<uint16_t>(d.x)).W(static_cast<uint16_t>(d.y));
    t.W(static_cast<uint16_t>(d.cx)).W(static_cast<uint16_t>(d.cy));
    if (d.menu)
        t.NameOr(*d.menu);
    else
        t.W(0);
    t.W(0);  // the default class
    t.Text(d.caption);
    if (d.style & 0x40) {
        t.W(d.point_size);
        if (d.extended) t.W(d.weight).B(d.italic).B(d.charset);
        t.Text(d.font);
    }
    for (const TemplateControl& c : d.controls) {
        t.Align();
        if (d.extended)
            t.D(c.help_id).D(c.ex_style).D(c.style);
        else
            t.D(c.style).D(c.ex_style);
        t.W(static_cast<uint16_t>(c.x)).W(static_cast<uint16_t>(c.y));
        t.W(static_cast<uint16_t>(c.cx)).W(static_cast<uint16_t>(c.cy));
        if (d.extended)
            t.D(c.id);
        else
            t.W(static_cast<uint16_t>(c.id));
        t.NameOr(c.cls).NameOr(c.text).W(static_cast<uint16_t>(c.extra.size()));
        t.bytes.insert(t.bytes.end(), c.extra.begin(), c.extra.end());
    }
    return t.bytes;
}

// A standard menu: each item's flag word, its ID (left out for a popup) and text.
struct TemplateMenuItem {
    uint16_t flags = 0;
    uint16_t id = 0;
    std::u16string text;
};

inline std::vector<uint8_t> BuildMenuTemplate(const std::vector<TemplateMenuItem>& items) {
    TemplateBytes t;
    t.W(0).W(0);
    for (const TemplateMenuItem& item : items) {
        t.W(item.flags);
        if (!(item.flags & 0x10)) t.W(item.id);
        t.Text(item.text);
    }
    return t.bytes;
}

// An extended menu: type, state, ID, flag word (0x01 popup, 0x80 last) and text;
// popups carry a help ID.
struct TemplateMenuExItem {
    uint32_t type = 0, state = 0, id = 0;
    uint16_t flags = 0;
    std::u16string text;
    uint32_t help_id = 0;
};

inline std::vector<uint8_t> BuildMenuExTemplate(const std::vector<TemplateMenuExItem>& items,
                                                uint32_t help_id = 0) {
    TemplateBytes t;
    t.W(1).W(4).D(help_id);
    for (const TemplateMenuExItem& item : items) {
        t.Align();
        t.D(item.type).D(item.state).D(item.id).W(item.flags).Text(item.text);
        if (item.flags & 0x01) t.Align().D(item.help_id);
    }
    return t.bytes;
}

}  // namespace ostrel::test
