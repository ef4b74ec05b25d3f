#include "resources/ResourceText.h"

#include <algorithm>

#include "core/Helpers.h"
#include "core/LittleEndian.h"
#include "core/Text.h"

namespace ostrel {

namespace {

constexpr const char* kCrLf = "\r\n";

// Bounds-checked little-endian reads; `ok` turns false on the first read that
// does not fit (and stays false).
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> data) : d_(data) {}
    size_t Size() const { return d_.size(); }
    bool Fits(size_t at, size_t n) const { return at <= d_.size() && d_.size() - at >= n; }
    uint8_t U8(size_t at) { return Checked(ReadLe<uint8_t>(d_, at)); }
    uint16_t U16(size_t at) { return Checked(ReadLe<uint16_t>(d_, at)); }
    uint32_t U32(size_t at) { return Checked(ReadLe<uint32_t>(d_, at)); }
    std::span<const uint8_t> Span(size_t at, size_t n) const { return d_.subspan(at, n); }
    bool ok = true;

  private:
    template <typename T>
    T Checked(std::optional<T> value) {
        if (!value) ok = false;
        return value.value_or(0);
    }
    std::span<const uint8_t> d_;
};

std::string Utf16Units(std::span<const uint8_t> bytes) {
    return Utf16LeBytesToUtf8(bytes.first(bytes.size() / 2 * 2));
}

std::string RemoveZeros(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

std::string CutAtZero(std::string text) {
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

const char* CompressionName(int32_t compression) {
    switch (compression) {
        case 0:
            return "no compression";
        case 1:
            return "RLE8";
        case 2:
            return "RLE4";
        case 3:
            return "Bitfields";
        default:
            return nullptr;
    }
}

const char* HeaderKind(int32_t header_size) {
    switch (header_size) {
        case 12:
            return "OS/2 1.x Bitmap";
        case 64:
            return "OS/2 2.x Bitmap";
        case 40:
            return "Windows V3 Bitmap";
        case 108:
            return "Windows V4 Bitmap";
        case 124:
            return "Windows V5 Bitmap";
        default:
            return "";
    }
}

}  // namespace

// ---- Pictures ------------------------------------------------------------------

IconGroup ReadIconGroup(std::span<const uint8_t> data, bool cursors) {
    ByteReader r(data);
    IconGroup group;
    group.count = static_cast<int16_t>(r.U16(4));
    for (int n = 0; n < group.count; ++n) {
        const size_t at = 6 + 14 * static_cast<size_t>(n);
        if (!r.Fits(at, 14)) break;
        IconGroupMember m;
        if (cursors) {
            m.width = r.U16(at);
            m.height = r.U16(at + 2);
        } else {
            m.width = r.U8(at);
            m.height = r.U8(at + 1);
            m.colors = r.U8(at + 2);
            m.reserved = r.U8(at + 3);
        }
        m.planes = r.U16(at + 4);
        m.bits = r.U16(at + 6);
        m.bytes = r.U32(at + 8);
        m.id = r.U16(at + 12);
        group.members.push_back(m);
    }
    return group;
}

std::string IconGroupText(const IconGroup& group) {
    if (group.count <= 0) return {};
    std::string text = "Items: " + std::to_string(group.count) + kCrLf + kCrLf;
    for (const IconGroupMember& m : group.members) {
        text += "Icon Name = " + std::to_string(m.id) + kCrLf;
        text += "\tSize: " + std::to_string(m.PixelWidth()) + " x " +
                std::to_string(m.PixelHeight()) + kCrLf;
        text += "\tBits per Pixel: " + std::to_string(m.bits) + kCrLf;
        text += "\tColors: " + std::to_string(m.bits) + " Bits" + kCrLf;
        text += "\tBytes: " + std::to_string(m.bytes) + kCrLf;
        text += "\tColor Planes: " + std::to_string(m.planes) + kCrLf;
    }
    return text;
}

std::string BitmapHeaderText(const BitmapHeaderFields& h) {
    const char* compression = CompressionName(h.compression);
    std::string text = HeaderKind(h.header_size);
    text += kCrLf;
    text += kCrLf;
    text += "Bits per Pixel: " + std::to_string(h.bits) + kCrLf;
    text += "Size: " + std::to_string(h.width) + " x " + std::to_string(h.height) + kCrLf;
    text +=
        "Compression: " + (compression ? std::string(compression) : std::to_string(h.compression)) +
        kCrLf;
    text += "Bytes: " + std::to_string(h.image_size);
    return text;
}

std::string PngText(bool icon, const PngFacts& facts) {
    return std::string(icon ? "PNG Icon" : "PNG Image") + kCrLf +
           "Size: " + std::to_string(facts.width) + " x " + std::to_string(facts.height) + kCrLf +
           "Bit Depth: " + std::to_string(facts.bit_depth);
}

// ---- Menus -----------------------------------------------------------------------

std::string MenuText(std::span<const uint8_t> data) {
    static constexpr std::pair<uint16_t, const char*> kFlags[] = {
        {0x0001, "GRAYED"},       {0x0002, "INACTIVE"},  {0x0004, "BITMAP"},
        {0x0100, "OWNERDRAW"},    {0x0008, "CHECKED"},   {0x0010, "POPUP"},
        {0x0020, "MENUBARBREAK"}, {0x0040, "MENUBREAK"}, {0x0080, "ENDMENU"},
    };
    ByteReader r(data);
    const uint16_t version = r.U16(0);
    std::string text = "Header Version: " + std::to_string(version) + kCrLf + kCrLf;
    if (version != 0) return text;
    size_t p = 4;
    while (p < r.Size()) {
        const uint16_t flags = r.U16(p);
        std::string names;
        for (const auto& [bit, name] : kFlags) {
            if ((flags & bit) == 0) continue;
            if (!names.empty()) names += " / ";
            names += name;
        }
        const bool popup = (flags & 0x0010) != 0;
        const uint16_t id = popup ? 0 : r.U16(p + 2);
        size_t q = p + (popup ? 2 : 4);
        std::u16string units;
        bool terminated = false;
        while (r.ok && r.Fits(q, 2)) {
            const uint16_t unit = r.U16(q);
            q += 2;
            if (unit == 0) {
                terminated = true;
                break;
            }
            units.push_back(static_cast<char16_t>(unit));
        }
        if (!r.ok || !terminated) break;
        std::string caption = Utf16ToUtf8(units);
        if (caption.empty()) caption = "--- ";
        if (popup)
            text += kCrLf + caption + " (Flags: " + names + ")";
        else
            text += kCrLf + caption + ", ID: " + std::to_string(id) + " (Flags: " + names + ")";
        p = q;
    }
    if (p < r.Size()) text += std::string(kCrLf) + kCrLf + "Error parsing Menu-Resource!";
    return text;
}

// ---- String tables ---------------------------------------------------------------

std::string StringTableText(std::span<const uint8_t> data, StringLayout layout, int32_t block,
                            const AnsiCodec& codec) {
    ByteReader r(data);
    std::string lines;
    bool complete = true;
    auto add_line = [&](int64_t id, const std::string& value) {
        std::string line = "ID " + std::to_string(id) + ":\t" + value;
        line = ReplaceAllText(line, "\n", "\r\n\t");
        line = RemoveZeros(TrimBlanks(line));
        lines += line + kCrLf;
    };
    size_t p = 0;
    if (layout == StringLayout::Wide) {
        for (int64_t slot = 0; r.Fits(p, 2); ++slot) {
            const auto length = static_cast<int16_t>(r.U16(p));
            p += 2;
            if (length <= 0) continue;
            const size_t bytes = static_cast<size_t>(length) * 2;
            if (!r.Fits(p, bytes)) {
                complete = false;
                break;
            }
            add_line((int64_t{block} - 1) * 16 + slot, Utf16Units(r.Span(p, bytes)));
            p += bytes;
        }
    } else {
        for (int64_t slot = 0; r.Fits(p, 1); ++slot) {
            const uint8_t length = r.U8(p);
            p += 1;
            if (length == 0) continue;
            if (!r.Fits(p, length)) {
                complete = false;
                break;
            }
            std::string raw;
            for (uint8_t c : r.Span(p, length))
                if (c != 0) raw.push_back(static_cast<char>(c));
            add_line((int64_t{block} - 1) * 16 + slot, codec.Decode(raw));
            p += length;
        }
    }
    const std::string head = complete ? "Resource Data:" : "Resource Data: (not all, ERROR)";
    return head + kCrLf + kCrLf + lines;
}

// ---- Accelerators ----------------------------------------------------------------

std::string AcceleratorKeyName(int key) {
    static constexpr std::pair<int, const char*> kNames[] = {
        {3, "CANCEL"},      {8, "BACKSPACE"},     {9, "TAB"},          {12, "CLEAR"},
        {13, "ENTER"},      {16, "SHIFT"},        {17, "CTRL"},        {18, "MENU"},
        {19, "PAUSE"},      {20, "CAPS LOCK"},    {27, "ESC"},         {32, "SPACEBAR"},
        {33, "PAGE UP"},    {34, "PAGE DOWN"},    {35, "END"},         {36, "HOME"},
        {37, "LEFT ARROW"}, {38, "UP ARROW"},     {39, "RIGHT ARROW"}, {40, "DOWN ARROW"},
        {41, "SELECT"},     {42, "PRINT SCREEN"}, {43, "EXECUTE"},     {44, "SNAPSHOT"},
        {45, "INS"},        {46, "DEL"},          {47, "HELP"},        {144, "NUM LOCK"},
    };
    for (const auto& [value, name] : kNames)
        if (value == key) return name;
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        return std::string(1, static_cast<char>(key));
    if (key >= 112 && key <= 127) return "F" + std::to_string(key - 111);
    return "Virtual Key " + std::to_string(key);
}

std::string AcceleratorText(std::span<const uint8_t> data, AcceleratorLayout layout) {
    ByteReader r(data);
    std::string text;
    const bool narrow = layout == AcceleratorLayout::Narrow;
    const size_t entry = narrow ? 5 : 8;
    const size_t entries = r.Size() / entry;
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = i * entry;
        const uint16_t flags = narrow ? r.U8(at) : r.U16(at);
        const size_t fields = narrow ? at + 1 : at + 2;
        const auto key = static_cast<int16_t>(r.U16(fields));
        const uint16_t command = r.U16(fields + 2);
        if (flags & 0x04) text += "Shift+";
        if (flags & 0x08) text += "Ctrl+";
        if (flags & 0x10) text += "Alt+";
        text += AcceleratorKeyName(key);
        text += "   (cmdID = " + std::to_string(command) + ") ";
        if (flags & 0x02) text += ", NOINVERT";
        if (flags & 0x01) text += ", VIRTKEY";
        text += kCrLf;
        // The 16-bit table ends with the entry flagged 0x80; what follows is padding.
        if (narrow && (flags & 0x80)) break;
    }
    return text;
}

// ---- Message tables ----------------------------------------------------------------

std::string MessageTableText(std::span<const uint8_t> data, const AnsiCodec& codec) {
    ByteReader r(data);
    const uint32_t blocks = r.U32(0);
    if (!r.ok || blocks == 0) return {};
    if ((r.Size() - 4) / 12 < blocks) return {};
    std::string entries;
    // Entries of a sound table do not overlap, so together they are never longer
    // than the data; blocks that point into each other stop there.
    uint64_t budget = r.Size();
    for (uint32_t b = 0; b < blocks && budget > 0; ++b) {
        const size_t record = 4 + size_t{b} * 12;
        const uint32_t low = r.U32(record);
        const uint32_t high = r.U32(record + 4);
        size_t pos = r.U32(record + 8);
        for (uint64_t id = low; id <= high && budget > 0; ++id) {
            const uint16_t length = r.U16(pos);
            // A zero length skips the rest of the block; any other entry that
            // does not fit spoils the whole table.
            if (r.ok && length == 0) break;
            const uint16_t flags = r.U16(pos + 2);
            if (!r.ok || length < 4 || !r.Fits(pos, length)) return {};
            const auto body = r.Span(pos + 4, length - 4u);
            std::string text;
            if (flags == 1) {
                text = Utf16Units(body);
            } else {
                const auto zero = std::find(body.begin(), body.end(), uint8_t{0});
                text = codec.Decode(body.first(static_cast<size_t>(zero - body.begin())));
            }
            std::string entry = Hex(id) + ": " + text;
            entry = ReplaceAllText(entry, "\n", "\r\n");
            entry = ReplaceAllText(entry, "\r\r\n", "\r\n");
            entries += CutAtZero(entry);
            pos += length;
            budget -= std::min<uint64_t>(budget, length);
        }
    }
    return std::string("Resource Data:") + kCrLf + kCrLf + entries;
}

// ---- Plain text ---------------------------------------------------------------------

std::string PlainText(std::span<const uint8_t> data, const AnsiCodec& codec) {
    return codec.Decode(data);
}

}  // namespace ostrel
