#include "core/DetailList.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/Text.h"

namespace ostrel {

namespace {
const std::string kEmpty;

std::optional<long double> NumberOf(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        uint64_t v = 0;
        auto [p, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
        if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
        return static_cast<long double>(v);
    }
    // Decimal numbers, possibly with thousands separators ("1,024").
    std::string digits;
    for (char c : s)
        if (c != ',') digits += c;
    double v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
    return v;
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
        std::optional<long double> number;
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
        if (type == SortType::Natural) keys[i].number = NumberOf(f);
    }
    // -1, 0 or 1 as row a's key sorts before, with or after row b's.
    auto compare = [&keys](uint32_t ia, uint32_t ib) {
        const Key& a = keys[ia];
        const Key& b = keys[ib];
        if (a.number && b.number) return *a.number < *b.number ? -1 : *b.number < *a.number;
        if (a.number.has_value() != b.number.has_value())
            return a.number.has_value() ? -1 : 1;  // numbers before words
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
