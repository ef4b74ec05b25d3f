#include "core/FieldList.h"

#include <algorithm>
#include <ctime>

#include "core/Text.h"

namespace ostrel {

void SetFieldColumns(DetailList& list) {
    list.ColumnAdd(0, "Field", 200);
    list.ColumnAdd(1, "Offset", 100);
    list.ColumnAdd(2, "Size", 50, Align::Right);
    list.ColumnAdd(3, "Value", 160);
    list.ColumnAdd(4, "Meaning", 400);
}

std::string FieldOffsetText(int64_t offset) {
    return "0x" + HexPadded(static_cast<uint64_t>(offset), 8);
}

std::string FieldHexText(uint64_t value, int64_t size) {
    const int digits = size >= 1 && size <= 8 ? static_cast<int>(2 * size) : 1;
    return "0x" + HexPadded(value, digits);
}

std::string FieldBytesText(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += HexPadded(b, 2);
    }
    return out;
}

std::string UtcTimeText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    if (!::gmtime_r(&t, &utc)) return {};
    char text[64] = {};
    ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string FlagNamesText(uint64_t value, std::span<const FlagName> names) {
    std::string out;
    uint64_t named = 0;
    for (const FlagName& flag : names) {
        if (flag.bits == 0 || (value & flag.bits) != flag.bits) continue;
        named |= flag.bits;
        if (!out.empty()) out += " | ";
        out += flag.name;
    }
    if (const uint64_t rest = value & ~named) {
        if (!out.empty()) out += " | ";
        out += Hex0x(rest);
    }
    return out;
}

FieldRows::FieldRows(DetailList& list, ByteView file)
    : list_(list), file_(file), text_left_((int64_t{1} << 20) + 2 * file.Size()) {
    if (list_.ColumnCount() == 0) SetFieldColumns(list_);
}

uint64_t FieldRows::Read(int64_t offset, int64_t size) const {
    switch (size) {
        case 1:
            return file_.ReadOrZero<uint8_t>(offset);
        case 2:
            return file_.ReadOrZero<uint16_t>(offset);
        case 4:
            return file_.ReadOrZero<uint32_t>(offset);
        case 8:
            return file_.ReadOrZero<uint64_t>(offset);
        default:
            return 0;
    }
}

void FieldRows::Number(std::string_view name, int64_t offset, int64_t size, std::string meaning) {
    if (!Has(offset, size)) return;
    Text(name, offset, size, FieldHexText(Read(offset, size), size), std::move(meaning));
}

void FieldRows::Number(std::string_view name, int64_t offset, int64_t size,
                       const std::function<std::string(uint64_t)>& meaning) {
    if (!Has(offset, size)) return;
    const uint64_t value = Read(offset, size);
    Text(name, offset, size, FieldHexText(value, size), meaning ? meaning(value) : std::string());
}

void FieldRows::Bytes(std::string_view name, int64_t offset, int64_t size, std::string meaning) {
    if (!Has(offset, size)) return;
    Text(name, offset, size, FieldBytesText(file_.Sub(offset, size).Bytes()), std::move(meaning));
}

void FieldRows::Text(std::string_view name, int64_t offset, int64_t size, std::string value,
                     std::string meaning) {
    if (!Has(offset, size)) return;
    list_.AddRow({name, FieldOffsetText(offset), std::to_string(size), value, meaning},
                 {ByteRange{offset, size}});
}

std::string FieldRows::StoredText(int64_t offset, int64_t limit, int64_t& size) {
    size = 0;
    std::string out;
    const ByteView bytes = file_.Sub(offset, std::min(limit, text_left_));
    for (const uint8_t b : bytes.Bytes()) {
        ++size;
        if (b == 0) break;
        // A TAB would split the row where it is written as TAB-separated text.
        AppendUtf8(out, b == '\t' ? ' ' : b);
    }
    text_left_ -= size;
    return out;
}

void FieldRows::Name(std::string_view name, int64_t offset, int64_t limit, std::string meaning) {
    int64_t size = 0;
    std::string text = StoredText(offset, limit, size);
    if (size > 0) Text(name, offset, size, std::move(text), std::move(meaning));
}

}  // namespace ostrel
