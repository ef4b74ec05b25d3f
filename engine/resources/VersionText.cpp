/*
 * Reads the string table of a version resource and formats a summary of it. BlockParser walks the
 * nested key/value nodes of either layout into a Node tree: the 32-bit one with UTF-16 keys and a
 * type field, or the 16-bit one with 8-bit keys decoded through an AnsiCodec. The tree's spans
 * point into the input, so they are valid only while the input is. ReadVersionStrings picks the
 * string table named by a Translation pair, or otherwise the first table, and collects its
 * key/text pairs; VersionText writes selected keys from that result.
 */
#include "resources/VersionText.h"

#include <algorithm>

#include "core/LittleEndian.h"
#include "core/NameTables.h"
#include "core/Text.h"

namespace ostrel {

namespace {

// The depth limit keeps the recursion in Parse bounded even on nested garbage.
constexpr int kMaxDepth = 6;

// One node of a version block: key, value bytes and children.
struct Node {
    std::string key;
    uint16_t type = 0;  // 1: text value (32-bit layout)
    std::span<const uint8_t> value;
    std::span<const uint8_t> rest;  // from the value to the end of the node
    std::vector<Node> children;
};

class BlockParser {
  public:
    // The budget caps the total number of nodes parsed: 100 bytes allow 26 nodes.
    BlockParser(std::span<const uint8_t> data, bool wide, const AnsiCodec& codec)
        : d_(data), wide_(wide), codec_(codec), budget_(data.size() / 4 + 1) {}

    // The node at `at`, inside [at, limit); false when none begins there.
    bool Parse(size_t at, size_t limit, int depth, Node& node, size_t& length) {
        if (depth > kMaxDepth || budget_ == 0) return false;
        --budget_;
        // The header is the node length and value length, plus a type word in the 32-bit layout.
        const size_t header = wide_ ? 6 : 4;
        if (at > limit || limit - at < header) return false;
        length = U16(at);
        // A length shorter than the header is rejected; this also covers the 0 that U16 gives past
        // the end, which would otherwise make no progress.
        if (length < header) return false;
        // The end is clipped to the parent's limit, so a child never reads past its parent.
        const size_t end = std::min(limit, at + length);
        const uint16_t value_length = U16(at + 2);
        node.type = wide_ ? U16(at + 4) : 0;
        size_t p = at + header;
        // The key, up to its zero character.
        if (wide_) {
            std::u16string units;
            // The key scan stops at the node's end even without a zero character.
            while (p + 2 <= end) {
                const uint16_t unit = U16(p);
                p += 2;
                if (unit == 0) break;
                units.push_back(static_cast<char16_t>(unit));
            }
            node.key = Utf16ToUtf8(units);
        } else {
            std::string raw;
            while (p < end) {
                const uint8_t c = d_[p++];
                if (c == 0) break;
                raw.push_back(static_cast<char>(c));
            }
            node.key = codec_.Decode(raw);
        }
        // Alignment is measured from the start of the data, and the value start is clipped to the
        // node's end.
        const size_t value_at = std::min(Align(p), end);
        // A 32-bit text value counts characters, so a length of 10 means 20 bytes; any other value
        // length counts bytes.
        const size_t value_size = wide_ && node.type == 1 ? size_t{value_length} * 2 : value_length;
        const size_t value_end = std::min(end, value_at + value_size);
        node.value = d_.subspan(value_at, value_end - value_at);
        // rest runs from the value to the node's end and is what Text reads.
        node.rest = d_.subspan(value_at, end - value_at);
        size_t child = Align(value_end);
        while (child < end) {
            Node c;
            size_t child_length = 0;
            // A child that fails to parse ends the list; the children before it are kept.
            if (!Parse(child, end, depth + 1, c, child_length)) break;
            node.children.push_back(std::move(c));
            child = Align(child + child_length);
        }
        return true;
    }

    // A text value up to its first zero character.
    std::string Text(const Node& node) const {
        std::span<const uint8_t> bytes = node.rest;
        if (wide_) {
            std::u16string units;
            // A trailing odd byte is ignored.
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const uint16_t unit = Le16(bytes, i);
                if (unit == 0) break;
                units.push_back(static_cast<char16_t>(unit));
            }
            return Utf16ToUtf8(units);
        }
        const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
        return codec_.Decode(bytes.first(static_cast<size_t>(zero - bytes.begin())));
    }

  private:
    static size_t Align(size_t n) { return (n + 3) & ~size_t{3}; }
    // Out-of-range reads give 0 instead of reading past the data.
    uint16_t U16(size_t at) const { return at + 2 <= d_.size() ? Le16(d_, at) : 0; }

    std::span<const uint8_t> d_;
    bool wide_;
    const AnsiCodec& codec_;
    // The budget is shared across the whole recursive walk, not counted per level.
    size_t budget_;  // nodes left to read: each takes at least four bytes
};

bool SameKey(std::string_view a, std::string_view b) {
    return AsciiLower(a) == AsciiLower(b);
}

const Node* Child(const Node& node, std::string_view key) {
    for (const Node& c : node.children)
        if (SameKey(c.key, key)) return &c;
    return nullptr;
}

// At most eight digits are accepted, so the value fits 32 bits: "040904B0" gives 0x040904B0.
bool ParseHex(std::string_view text, uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

}  // namespace

std::optional<std::string> VersionStrings::Value(std::string_view name) const {
    for (const auto& [key, value] : values)
        if (SameKey(key, name)) return value;
    return std::nullopt;
}

VersionStrings ReadVersionStrings(std::span<const uint8_t> data, const AnsiCodec& codec) {
    VersionStrings out;
    // The layout test below needs bytes 4 to 7.
    if (data.size() < 8) return out;
    // The 32-bit layout has a type field before its UTF-16 key; the 16-bit one
    // has an 8-bit key right behind the two lengths.
    const bool wide = data[6] == 'V' && data[7] == 0;
    if (!wide && data[4] != 'V') return out;
    BlockParser parser(data, wide, codec);
    Node root;
    size_t length = 0;
    if (!parser.Parse(0, data.size(), 0, root, length)) return out;
    // The root key is compared without case.
    if (!SameKey(root.key, "VS_VERSION_INFO")) return out;

    const Node* strings = Child(root, "StringFileInfo");
    const Node* table = nullptr;
    if (const Node* vars = Child(root, "VarFileInfo")) {
        if (const Node* translation = Child(*vars, "Translation")) {
            // The pairs in order: the first one with a string table of its own.
            const auto& v = translation->value;
            // The loop runs only when a StringFileInfo exists; each pair is four bytes, the
            // language and then the code page.
            for (size_t at = 0; strings && at + 4 <= v.size(); at += 4) {
                const auto language = Le16(v, at);
                const auto code_page = Le16(v, at + 2);
                // The key is built from the language followed by the code page, and Child compares
                // it without case.
                const std::string key = HexPadded(language, 4) + HexPadded(code_page, 4);
                if (const Node* match = Child(*strings, key)) {
                    out.language = language;
                    out.code_page = code_page;
                    out.from_translation = true;
                    out.block = key;
                    table = match;
                    break;
                }
            }
            // A translation without any string table still names the language.
            if (!table && v.size() >= 4 && (!strings || strings->children.empty())) {
                out.language = Le16(v, 0);
                out.code_page = Le16(v, 2);
                out.from_translation = true;
                out.block = HexPadded(out.language, 4) + HexPadded(out.code_page, 4);
            }
        }
    }
    // Without a matching translation, the first table is used, and its key is read as hex:
    // "040904B0" gives language 0x0409 and code page 0x04B0.
    if (!out.from_translation) {
        // Without a translation that names one of the string tables, the first
        // table speaks for itself.
        if (!strings || strings->children.empty()) return out;
        table = &strings->children.front();
        uint32_t id = 0;
        // A key that is not hex leaves the language and code page at zero, but the block name is
        // still recorded.
        if (ParseHex(table->key, id)) {
            out.language = static_cast<uint16_t>(id >> 16);
            out.code_page = static_cast<uint16_t>(id);
        }
        out.block = table->key;
    }
    // found is true even when only a translation was seen and no table exists.
    out.found = true;
    if (table)
        for (const Node& s : table->children)
            out.values.emplace_back(s.key, parser.Text(s));
    return out;
}

std::string VersionText(const VersionStrings& strings) {
    // An empty string means no version block was found.
    if (!strings.found) return {};
    static constexpr const char* kNames[] = {
        "FileVersion",    "ProductVersion", "FileDescription", "CompanyName",      "Comments",
        "LegalCopyright", "ProductName",    "InternalName",    "OriginalFilename",
    };
    std::string text = "VS_VERSION_INFO\r\n\r\nStringFileInfo: " + LanguageText(strings.language) +
                       ", " + CodePageText(strings.code_page) + "\r\n{";
    // Keys are written in this fixed order, and missing ones are skipped; lines end in CRLF and
    // are indented with a tab inside the braces.
    for (const char* name : kNames)
        if (const auto value = strings.Value(name))
            text += "\r\n\t" + std::string(name) + ": " + *value;
    return text + "\r\n}";
}

}  // namespace ostrel
