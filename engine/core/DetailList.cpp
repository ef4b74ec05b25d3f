#include "core/DetailList.h"

#include <algorithm>
#include <optional>

#include "core/Text.h"

namespace ostrel {

namespace {
const std::string kEmpty;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Bytes per unit of a size text ("KB", "MiB", "bytes"); 0 for a word that is none.
long double UnitFactor(std::string_view unit) {
    const std::string u = AsciiLower(unit);
    if (u == "b" || u == "byte" || u == "bytes") return 1;
    if (u == "k" || u == "kb" || u == "kib") return 1024.0L;
    if (u == "m" || u == "mb" || u == "mib") return 1024.0L * 1024;
    if (u == "g" || u == "gb" || u == "gib") return 1024.0L * 1024 * 1024;
    if (u == "t" || u == "tb" || u == "tib") return 1024.0L * 1024 * 1024 * 1024;
    return 0;
}

// The value a cell starts with and the text after it. A value is a 0x hexadecimal
// number, a hexadecimal number with an "h" suffix that starts with a digit ("0FFh",
// "1A2Bh"), or a decimal number with optional sign, thousands separators and
// fraction, optionally followed by a size unit ("1.5 KB", "1,024 bytes"). After the
// value comes the end or a character that is neither letter nor digit ("123 (0x7B)");
// "item10" or "10abc" have none.
struct CellValue {
    long double number = 0;
    std::string_view rest;
};

std::optional<CellValue> LeadingValueOf(std::string_view s) {
    s = TrimSpaces(s);
    if (s.empty()) return std::nullopt;
    // The text after the value: nothing, or what follows a break.
    auto finish = [&s](size_t end, long double value) -> std::optional<CellValue> {
        if (end < s.size() && IsAlnum(s[end])) return std::nullopt;
        return CellValue{value, TrimSpaces(s.substr(end))};
    };
    auto hex_value = [&s](size_t first, size_t end) {
        long double v = 0;
        for (size_t i = first; i < end; ++i) {
            const char c = s[i];
            v = v * 16 + (IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    };
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && IsHexDigit(s[2])) {
        size_t end = 2;
        while (end < s.size() && IsHexDigit(s[end]))
            ++end;
        return finish(end, hex_value(2, end));
    }
    if (IsDigit(s[0])) {
        size_t end = 0;
        while (end < s.size() && IsHexDigit(s[end]))
            ++end;
        if (end < s.size() && (s[end] == 'h' || s[end] == 'H'))
            if (auto v = finish(end + 1, hex_value(0, end))) return v;
    }
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i >= s.size() || !IsDigit(s[i])) return std::nullopt;
    long double v = 0;
    size_t group = 0;  // digits since the start or the last separator
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) {
            v = v * 10 + (s[i] - '0');
            ++group;
        } else if (s[i] == ',' && i + 3 < s.size() && IsDigit(s[i + 1]) && IsDigit(s[i + 2]) &&
                   IsDigit(s[i + 3]) && (i + 4 >= s.size() || !IsDigit(s[i + 4])) && group <= 3) {
            group = 0;  // a thousands separator: exactly three digits follow
        } else {
            break;
        }
    }
    if (i + 1 < s.size() && s[i] == '.' && IsDigit(s[i + 1])) {
        long double scale = 1;
        for (++i; i < s.size() && IsDigit(s[i]); ++i) {
            scale /= 10;
            v += (s[i] - '0') * scale;
        }
    }
    if (negative) v = -v;
    // A size unit, right after the number or after blanks.
    size_t unit = i;
    while (unit < s.size() && s[unit] == ' ')
        ++unit;
    size_t unit_end = unit;
    while (unit_end < s.size() && ((s[unit_end] | 0x20) >= 'a' && (s[unit_end] | 0x20) <= 'z'))
        ++unit_end;
    if (unit_end > unit) {
        const long double factor = UnitFactor(s.substr(unit, unit_end - unit));
        if (factor > 0)
            if (auto sized = finish(unit_end, v * factor)) return sized;
    }
    return finish(i, v);
}

// Orders texts with their runs of digits compared by value: "item9" before "item10".
int NaturalCompare(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            std::string_view da = a.substr(i, ei - i), db = b.substr(j, ej - j);
            while (da.size() > 1 && da.front() == '0')
                da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0')
                db.remove_prefix(1);
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db)) return c < 0 ? -1 : 1;
            i = ei, j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i, ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Whether every non-empty cell of the column is hex digits of one width of at least
// four ("00401000", "0000F000"): such a column orders by its texts, which for one
// width is the order of the values.
bool IsFixedWidthHexColumn(const std::vector<std::string_view>& cells) {
    size_t width = 0;
    for (const std::string_view cell : cells) {
        if (cell.empty()) continue;
        if (width == 0) width = cell.size();
        if (cell.size() != width || width < 4) return false;
        if (!std::all_of(cell.begin(), cell.end(), IsHexDigit)) return false;
    }
    return width != 0;
}
}  // namespace

void DetailList::ColumnAdd(int column, std::string_view text, int width, Align align) {
    column = std::clamp(column, 0, ColumnCount());
    columns_.insert(columns_.begin() + column, ListColumn{std::string(text), width, align});
    ++generation_;
}

void DetailList::ColumnRemove(int column) {
    if (column < 0 || column >= ColumnCount()) return;
    columns_.erase(columns_.begin() + column);
    ++generation_;
}

void DetailList::Clear() {
    rows_.clear();
    next_order_ = 0;
    ++generation_;
}

void DetailList::Reset() {
    rows_.clear();
    columns_.clear();
    tag_.clear();
    next_order_ = 0;
    ++generation_;
}

DetailList DetailList::TakeAll() {
    DetailList out;
    out.columns_ = std::move(columns_);
    out.rows_ = std::move(rows_);
    out.tag_ = std::move(tag_);
    out.next_order_ = next_order_;
    Reset();
    return out;
}

void DetailList::ReplaceWith(DetailList&& other) {
    const uint64_t generation = std::max(generation_, other.generation_) + 1;
    columns_ = std::move(other.columns_);
    rows_ = std::move(other.rows_);
    tag_ = std::move(other.tag_);
    next_order_ = other.next_order_;
    generation_ = generation;
}

size_t DetailList::Add_Item_Ex(std::string_view text) {
    RowData row;
    SplitInto(text, '\t', row.fields);
    row.order = next_order_++;
    rows_.push_back(std::move(row));
    ++generation_;
    return rows_.size() - 1;
}

size_t DetailList::Add_Item(std::string_view text) {
    return AddRow(std::vector<std::string>{std::string(text)});
}

size_t DetailList::AddRow(std::initializer_list<std::string_view> fields) {
    std::vector<std::string> v;
    v.reserve(fields.size());
    for (auto f : fields)
        v.emplace_back(f);
    return AddRow(std::move(v));
}

size_t DetailList::AddRow(std::initializer_list<std::string_view> fields,
                          std::vector<ByteRange> ranges) {
    const size_t row = AddRow(fields);
    rows_[row].ranges = std::move(ranges);
    return row;
}

void DetailList::SetRanges(size_t row, std::vector<ByteRange> ranges) {
    if (row >= rows_.size()) return;
    rows_[row].ranges = std::move(ranges);
    ++generation_;
}

bool DetailList::HasRanges() const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const RowData& row) { return !row.ranges.empty(); });
}

size_t DetailList::AddRow(std::vector<std::string> fields) {
    rows_.push_back(RowData{std::move(fields), next_order_++, {}});
    ++generation_;
    return rows_.size() - 1;
}

void DetailList::SetInfoValueColumns() {
    ColumnAdd(0, "Info", 200);
    ColumnAdd(1, "Value", 400);
}

const std::string& DetailList::Field(size_t row, int column) const {
    if (row >= rows_.size() || column < 0) return kEmpty;
    const auto& f = rows_[row].fields;
    return static_cast<size_t>(column) < f.size() ? f[static_cast<size_t>(column)] : kEmpty;
}

std::string DetailList::RowText(size_t row) const {
    std::string out;
    if (row >= rows_.size()) return out;
    for (size_t i = 0; i < rows_[row].fields.size(); ++i) {
        if (i) out += '\t';
        out += rows_[row].fields[i];
    }
    return out;
}

void DetailList::Sort(int column, bool ascending, SortType type) {
    // Keys are computed once per row, not once per comparison; a field without
    // capitals is its own key. The sort moves row numbers, not rows.
    struct Key {
        std::string_view text;
        std::optional<CellValue> value;
    };
    const size_t n = rows_.size();
    std::vector<Key> keys(n);
    std::vector<std::string> lowered;
    lowered.reserve(n);  // no reallocation: keys point into it
    for (size_t i = 0; i < n; ++i) {
        const std::string& f = Field(i, column);
        if (std::any_of(f.begin(), f.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            lowered.push_back(AsciiLower(f));
            keys[i].text = lowered.back();
        } else {
            keys[i].text = f;
        }
    }
    const bool natural = type == SortType::Natural;
    bool hex_column = false;
    if (natural) {
        std::vector<std::string_view> cells(n);
        for (size_t i = 0; i < n; ++i) {
            keys[i].text = TrimSpaces(keys[i].text);
            cells[i] = keys[i].text;
        }
        hex_column = IsFixedWidthHexColumn(cells);
        if (!hex_column)
            for (size_t i = 0; i < n; ++i)
                keys[i].value = LeadingValueOf(keys[i].text);
    }
    // -1, 0 or 1 as row a's key sorts before, with or after row b's.
    auto compare = [&keys, natural, hex_column](uint32_t ia, uint32_t ib) {
        const Key& a = keys[ia];
        const Key& b = keys[ib];
        if (hex_column && a.text.empty() != b.text.empty())
            return a.text.empty() ? 1 : -1;  // values before empty cells
        if (a.value && b.value) {
            if (a.value->number != b.value->number)
                return a.value->number < b.value->number ? -1 : 1;
            if (const int c = NaturalCompare(a.value->rest, b.value->rest)) return c;
            const int c = a.text.compare(b.text);
            return c < 0 ? -1 : c > 0;
        }
        if (a.value.has_value() != b.value.has_value())
            return a.value.has_value() ? -1 : 1;  // numbers before words
        if (natural && !hex_column)
            if (const int c = NaturalCompare(a.text, b.text)) return c;
        const int c = a.text.compare(b.text);
        return c < 0 ? -1 : c > 0;
    };
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    // Equal keys keep their present order in both directions.
    const int direction = ascending ? 1 : -1;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return compare(a, b) * direction < 0; });
    std::vector<RowData> sorted;
    sorted.reserve(n);
    for (const uint32_t i : order)
        sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);
    ++generation_;
}

void DetailList::RestoreInsertionOrder() {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const RowData& a, const RowData& b) { return a.order < b.order; });
    ++generation_;
}

int DetailList::RowHolding(int64_t offset) const {
    int best = -1;
    int64_t best_length = 0;
    for (size_t r = 0; r < rows_.size(); ++r)
        for (const ByteRange& range : rows_[r].ranges)
            if (offset >= range.offset && offset - range.offset < range.length &&
                (best < 0 || range.length < best_length)) {
                best = static_cast<int>(r);
                best_length = range.length;
            }
    return best;
}

}  // namespace ostrel
