// Builders of resource data for the tests: a PE resource directory (type, name,
// language, data), device-independent bitmaps, icon and cursor images, icon
// groups, version blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "TestSupport.h"

namespace ostrel::test {

// ---- PE resource directory ----------------------------------------------------------

using ResId = std::variant<uint32_t, std::u16string>;  // an id, or a name

struct PeResource {
    ResId type;
    ResId name;
    uint16_t language = 0x409;
    Bytes data;
    uint32_t code_page = 0;
};

// The resource directory with its data for a directory placed at `base_rva`:
// tables, data entries, name strings and data in one blob. Entries keep the order
// of first appearance; named entries come first in each table, as the format wants.
inline Bytes BuildResourceDirectory(const std::vector<PeResource>& resources, uint32_t base_rva) {
    struct Node {
        ResId id;
        std::vector<Node> children;
        const PeResource* leaf = nullptr;
    };
    Node root;
    auto child = [](Node& parent, const ResId& id) -> Node& {
        for (Node& c : parent.children)
            if (c.id == id) return c;
        parent.children.push_back(Node{id, {}, nullptr});
        return parent.children.back();
    };
    for (const PeResource& r : resources) {
        Node& type = child(root, r.type);
        Node& name = child(type, r.name);
        child(name, ResId{uint32_t{r.language}}).leaf = &r;
    }
    auto order = [](std::vector<Node>& nodes) {
        std::stable_partition(nodes.begin(), nodes.end(), [](const Node& n) {
            return std::holds_alternative<std::u16string>(n.id);
        });
    };
    order(root.children);
    for (Node& t : root.children) {
        order(t.children);
        for (Node& n : t.children)
            order(n.children);
    }
    // Sizes: tables first (breadth first), then data entries, strings, data.
    std::vector<Node*> tables{&root};
    for (size_t i = 0; i < tables.size(); ++i)
        for (Node& c : tables[i]->children)
            if (!c.leaf) tables.push_back(&c);
    std::map<const Node*, uint32_t> table_at;
    uint32_t at = 0;
    for (Node* t : tables) {
        table_at[t] = at;
        at += 16 + 8 * static_cast<uint32_t>(t->children.size());
    }
    std::map<const PeResource*, uint32_t> entry_at;
    for (const PeResource& r : resources) {
        entry_at[&r] = at;
        at += 16;
    }
    Bytes blob(at, 0);
    std::map<std::u16string, uint32_t> string_at;
    auto name_field = [&](const ResId& id) -> uint32_t {
        if (const auto* n = std::get_if<uint32_t>(&id)) return *n;
        const auto& text = std::get<std::u16string>(id);
        if (!string_at.count(text)) {
            string_at[text] = static_cast<uint32_t>(blob.size());
            const size_t s = blob.size();
            Put16(blob, s, static_cast<uint16_t>(text.size()));
            for (size_t i = 0; i < text.size(); ++i)
                Put16(blob, s + 2 + 2 * i, static_cast<uint16_t>(text[i]));
        }
        return 0x80000000u | string_at[text];
    };
    for (Node* t : tables) {
        const uint32_t base = table_at[t];
        uint16_t named = 0, ids = 0;
        for (const Node& c : t->children)
            (std::holds_alternative<std::u16string>(c.id) ? named : ids)++;
        Put16(blob, base + 12, named);
        Put16(blob, base + 14, ids);
        for (size_t i = 0; i < t->children.size(); ++i) {
            const Node& c = t->children[i];
            Put32(blob, base + 16 + 8 * i, name_field(c.id));
            Put32(blob, base + 20 + 8 * i, c.leaf ? entry_at[c.leaf] : 0x80000000u | table_at[&c]);
        }
    }
    for (const PeResource& r : resources) {
        while (blob.size() % 4)
            blob.push_back(0);
        const uint32_t data_at = static_cast<uint32_t>(blob.size());
        blob.insert(blob.end(), r.data.begin(), r.data.end());
        Put32(blob, entry_at[&r], base_rva + data_at);
        Put32(blob, entry_at[&r] + 4, static_cast<uint32_t>(r.data.size()));
        Put32(blob, entry_at[&r] + 8, r.code_page);
    }
    return blob;
}

// ---- Pictures ---------------------------------------------------------------------------

// A packed bitmap with a 40-byte header: colour table, then rows bottom-up. For
// depths up to 8 `pixel` gives the colour index, above it 0xAARRGGBB. An icon
// image has a doubled height and an AND mask behind the colours (`mask` true:
// transparent).
inline Bytes MakeDib(int w, int h, int bpp, const std::vector<uint32_t>& palette,
                     const std::function<uint32_t(int, int)>& pixel, bool icon = false,
                     const std::function<bool(int, int)>& mask = {}, uint32_t compression = 0) {
    Bytes b(40, 0);
    Put32(b, 0, 40);
    Put32(b, 4, static_cast<uint32_t>(w));
    Put32(b, 8, static_cast<uint32_t>(icon ? 2 * h : h));
    Put16(b, 12, 1);
    Put16(b, 14, static_cast<uint16_t>(bpp));
    Put32(b, 16, compression);
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    Put32(b, 20, static_cast<uint32_t>(stride * h));
    Put32(b, 32, static_cast<uint32_t>(palette.size()));
    for (uint32_t c : palette)
        Put32(b, b.size(), c);
    for (int r = 0; r < h; ++r) {
        const int y = h - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t v = pixel(x, y);
            if (bpp <= 8) {
                const int per = 8 / bpp;
                row[x / per] |= static_cast<uint8_t>(v << (8 - bpp * (x % per + 1)));
            } else if (bpp == 16) {
                Put16(row, 2 * x, static_cast<uint16_t>(v));
            } else if (bpp == 24) {
                row[3 * x] = static_cast<uint8_t>(v);
                row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
            } else {
                Put32(row, 4 * x, v);
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    if (icon) {
        const size_t mstride = (static_cast<size_t>(w) + 31) / 32 * 4;
        for (int r = 0; r < h; ++r) {
            Bytes row(mstride, 0);
            for (int x = 0; x < w; ++x)
                if (mask && mask(x, h - 1 - r)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            b.insert(b.end(), row.begin(), row.end());
        }
    }
    return b;
}

struct GroupMember {
    uint8_t width, height;
    uint16_t bits;
    uint32_t bytes;
    uint16_t id;
};

inline Bytes IconGroupData(const std::vector<GroupMember>& members, uint16_t kind = 1) {
    Bytes b(6, 0);
    Put16(b, 2, kind);
    Put16(b, 4, static_cast<uint16_t>(members.size()));
    for (const GroupMember& m : members) {
        const size_t at = b.size();
        b.resize(at + 14, 0);
        b[at] = m.width;
        b[at + 1] = m.height;
        Put16(b, at + 4, 1);
        Put16(b, at + 6, m.bits);
        Put32(b, at + 8, m.bytes);
        Put16(b, at + 12, m.id);
    }
    return b;
}

// ---- Version blocks ---------------------------------------------------------------------

// One node of a 32-bit version block: wLength, wValueLength, wType, UTF-16 key,
// padding, value, padding, children.
inline Bytes VersionNode(const std::string& key, const Bytes& value, bool text,
                         const std::vector<Bytes>& children = {}) {
    Bytes b(6, 0);
    for (char c : key)
        Put16(b, b.size(), static_cast<uint8_t>(c));
    Put16(b, b.size(), 0);
    while (b.size() % 4)
        b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
    Put16(b, 2, static_cast<uint16_t>(text ? value.size() / 2 : value.size()));
    Put16(b, 4, text ? 1 : 0);
    for (const Bytes& c : children) {
        while (b.size() % 4)
            b.push_back(0);
        b.insert(b.end(), c.begin(), c.end());
    }
    Put16(b, 0, static_cast<uint16_t>(b.size()));
    return b;
}

inline Bytes Utf16z(const std::string& s) {
    Bytes b;
    for (char c : s)
        Put16(b, b.size(), static_cast<uint8_t>(c));
    Put16(b, b.size(), 0);
    return b;
}

// A version block with a fixed part, one string table and one translation.
inline Bytes VersionBlock(const std::string& table,
                          const std::vector<std::pair<std::string, std::string>>& strings,
                          uint16_t language, uint16_t code_page) {
    std::vector<Bytes> values;
    for (const auto& [k, v] : strings)
        values.push_back(VersionNode(k, Utf16z(v), true));
    Bytes fixed(52, 0);
    Put32(fixed, 0, 0xFEEF04BD);
    Bytes translation;
    Put16(translation, 0, language);
    Put16(translation, 2, code_page);
    return VersionNode(
        "VS_VERSION_INFO", fixed, false,
        {VersionNode("StringFileInfo", {}, true, {VersionNode(table, {}, true, values)}),
         VersionNode("VarFileInfo", {}, true, {VersionNode("Translation", translation, false)})});
}

}  // namespace ostrel::test
