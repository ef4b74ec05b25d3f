#include "core/DetailList.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/Text.h"

namespace ostrel {

namespace {

// The least text of a row's ranges written as JSON: "null", or each as "[o,l]",
// separated, in brackets.
int64_t LeastRangesText(size_t ranges) {
    return ranges == 0 ? 4 : 6 * static_cast<int64_t>(ranges) + 1;
}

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

template <typename T>
std::pair<uint32_t, uint32_t> DetailList::Blocks<T>::Take(size_t n) {
    // Blocks grow from 256 items to 64 Ki, so a short list costs little; a piece
    // larger than that gets a block of its own.
    constexpr size_t kFirst = 256, kLargest = size_t{1} << 16;
    if (blocks.empty() || size.back() - used.back() < n) {
        const size_t next = blocks.empty() ? kFirst : std::min<size_t>(size.back() * 2, kLargest);
        const size_t room = std::max(next, n);
        blocks.push_back(std::make_unique_for_overwrite<T[]>(room));
        used.push_back(0);
        size.push_back(static_cast<uint32_t>(room));
    }
    const auto block = static_cast<uint32_t>(blocks.size() - 1);
    const uint32_t at = used.back();
    used.back() += static_cast<uint32_t>(n);
    return {block, at};
}

void DetailList::Clear() {
    rows_.clear();
    texts_.Clear();
    ranges_.Clear();
    next_order_ = 0;
    ++generation_;
}

void DetailList::Reset() {
    Clear();
    columns_.clear();
    tag_.clear();
}

DetailList DetailList::TakeAll() {
    DetailList out;
    out.columns_ = std::move(columns_);
    out.rows_ = std::move(rows_);
    out.texts_ = std::move(texts_);
    out.ranges_ = std::move(ranges_);
    out.tag_ = std::move(tag_);
    out.next_order_ = next_order_;
    Reset();
    return out;
}

void DetailList::ReplaceWith(DetailList&& other) {
    const uint64_t generation = std::max(generation_, other.generation_) + 1;
    columns_ = std::move(other.columns_);
    rows_ = std::move(other.rows_);
    texts_ = std::move(other.texts_);
    ranges_ = std::move(other.ranges_);
    tag_ = std::move(other.tag_);
    next_order_ = other.next_order_;
    generation_ = generation;
}

namespace {

// The least text of a row written as JSON: each field quoted and separated, the
// row's brackets, then its ranges ("null", or each as "[o,l]" within brackets).
int64_t LeastText(std::span<const std::string_view> fields, size_t ranges) {
    int64_t size = 2 + (fields.empty() ? 0 : static_cast<int64_t>(fields.size()) - 1);
    for (const std::string_view f : fields)
        size += static_cast<int64_t>(f.size()) + 2;
    return size + LeastRangesText(ranges);
}

}  // namespace

bool DetailList::Afford(std::span<const std::string_view> fields, size_t ranges) {
    if (!budget_) return true;
    if (budget_->exceeded) return false;
    budget_->left -= LeastText(fields, ranges);
    if (budget_->left >= 0) return true;
    budget_->exceeded = true;
    return false;
}

size_t DetailList::Append(std::span<const std::string_view> fields) {
    if (!Afford(fields, 0)) return rows_.size();
    size_t size = 0;
    for (const std::string_view f : fields)
        size += f.size() + (f.size() < 0x80 ? 1 : f.size() < 0x4000 ? 2 : 5);
    RowData row;
    const auto [block, at] = texts_.Take(size);
    char* out = texts_.At(block, at);
    for (const std::string_view f : fields) {
        size_t n = f.size();
        do {
            *out++ = static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
            n >>= 7;
        } while (n);
        std::copy(f.begin(), f.end(), out);
        out += f.size();
    }
    row.text_block = block;
    row.text_at = at;
    row.text_size = static_cast<uint32_t>(out - texts_.At(block, at));
    row.order = next_order_++;
    rows_.push_back(row);
    ++generation_;
    return rows_.size() - 1;
}

std::string_view DetailList::Text(const RowData& row) const {
    if (row.text_size == 0) return {};
    return std::string_view(texts_.At(row.text_block, row.text_at), row.text_size);
}

size_t DetailList::Add_Item_Ex(std::string_view text) {
    std::vector<std::string_view> fields;
    SplitInto(text, '\t', fields);
    return Append(fields);
}

size_t DetailList::Add_Item(std::string_view text) {
    return Append(std::span<const std::string_view>(&text, 1));
}

size_t DetailList::AddRow(std::initializer_list<std::string_view> fields) {
    return Append(std::span<const std::string_view>(fields.begin(), fields.size()));
}

size_t DetailList::AddRow(std::initializer_list<std::string_view> fields,
                          std::vector<ByteRange> ranges) {
    const size_t row = AddRow(fields);
    SetRanges(row, std::move(ranges));
    return row;
}

size_t DetailList::AddRow(std::vector<std::string> fields) {
    std::vector<std::string_view> views(fields.begin(), fields.end());
    return Append(views);
}

void DetailList::StoreRanges(RowData& row, std::span<const ByteRange> ranges) {
    row.range_count = static_cast<uint32_t>(ranges.size());
    if (ranges.empty()) return;
    const auto [block, at] = ranges_.Take(ranges.size());
    std::copy(ranges.begin(), ranges.end(), ranges_.At(block, at));
    row.range_block = block;
    row.range_at = at;
}

void DetailList::SetRanges(size_t row, std::vector<ByteRange> ranges) {
    if (row >= rows_.size()) return;
    RowData& r = rows_[row];
    if (budget_ && !budget_->exceeded) {
        budget_->left -= LeastRangesText(ranges.size()) - LeastRangesText(r.range_count);
        if (budget_->left < 0) budget_->exceeded = true;
    }
    StoreRanges(r, ranges);
    ++generation_;
}

bool DetailList::HasRanges() const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const RowData& row) { return row.range_count > 0; });
}

void DetailList::SetInfoValueColumns() {
    ColumnAdd(0, "Info", 200);
    ColumnAdd(1, "Value", 400);
}

namespace {

// Calls `f` with each field of a row's stored text; stops when `f` returns false.
template <typename F>
void EachField(std::string_view text, F&& f) {
    size_t i = 0;
    while (i < text.size()) {
        size_t n = 0;
        int shift = 0;
        unsigned char c;
        do {
            c = static_cast<unsigned char>(text[i++]);
            n |= static_cast<size_t>(c & 0x7F) << shift;
            shift += 7;
        } while (c & 0x80);
        if (!f(text.substr(i, n))) return;
        i += n;
    }
}

}  // namespace

std::vector<std::string> DetailList::Row(size_t row) const {
    std::vector<std::string> out;
    if (row >= rows_.size()) return out;
    EachField(Text(rows_[row]), [&out](std::string_view f) {
        out.emplace_back(f);
        return true;
    });
    return out;
}

size_t DetailList::FieldCount(size_t row) const {
    size_t count = 0;
    if (row >= rows_.size()) return count;
    EachField(Text(rows_[row]), [&count](std::string_view) {
        ++count;
        return true;
    });
    return count;
}

std::span<const ByteRange> DetailList::RangesView(size_t row) const {
    if (row >= rows_.size() || rows_[row].range_count == 0) return {};
    const RowData& r = rows_[row];
    return std::span<const ByteRange>(ranges_.At(r.range_block, r.range_at), r.range_count);
}

std::vector<ByteRange> DetailList::Ranges(size_t row) const {
    const auto ranges = RangesView(row);
    return std::vector<ByteRange>(ranges.begin(), ranges.end());
}

std::string_view DetailList::FieldView(size_t row, int column) const {
    if (row >= rows_.size() || column < 0) return {};
    std::string_view out;
    int at = 0;
    EachField(Text(rows_[row]), [&](std::string_view f) {
        if (at++ < column) return true;
        out = f;
        return false;
    });
    return out;
}

std::string DetailList::RowText(size_t row) const {
    std::string out;
    if (row >= rows_.size()) return out;
    bool first = true;
    EachField(Text(rows_[row]), [&](std::string_view f) {
        if (!first) out += '\t';
        first = false;
        out += f;
        return true;
    });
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
        const std::string_view f = FieldView(i, column);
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
        sorted.push_back(rows_[i]);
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
        for (const ByteRange& range : RangesView(r))
            if (offset >= range.offset && offset - range.offset < range.length &&
                (best < 0 || range.length < best_length)) {
                best = static_cast<int>(r);
                best_length = range.length;
            }
    return best;
}

}  // namespace ostrel
