#include "Records.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "Analysis.h"

namespace ostrel::python {

Record& Record::AddRange(int64_t offset, int64_t length) {
    if (offset >= 0 && length > 0) ranges.push_back({offset, length});
    return *this;
}

std::string SnakeCase(std::string_view caption) {
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto lower = [](char c) { return (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        const char prev = i ? caption[i - 1] : '\0';
        const char next = i + 1 < caption.size() ? caption[i + 1] : '\0';
        if (upper(c) || lower(c) || digit(c)) {
            // A word starts at an upper-case letter after a lower-case one or a digit,
            // and at the last capital of a run followed by a lower-case letter.
            const bool starts =
                upper(c) && (lower(prev) || digit(prev) || (upper(prev) && lower(next)));
            if (starts && !out.empty() && out.back() != '_') out += '_';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c == '-' && digit(next)) {
            // "SHA-256": one word.
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    if (!out.empty() && digit(out.front())) out.insert(0, "_");
    return out;
}

namespace {

std::map<std::string, RecordBuilder> MakeGroups() {
    std::map<std::string, RecordBuilder> groups;
    AddPeGroups(groups);
    AddOtherGroups(groups);
    return groups;
}

// A field's stored value as a number: "0x1A2B" or decimal digits; else its text.
Value StoredValue(const std::string& text) {
    std::string_view digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return text;
    return value;
}

// "01 14 02 00 ...": bytes as the field view shows them.
bool IsHexBytes(std::string_view text) {
    if (text.size() < 2) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = std::isxdigit(static_cast<unsigned char>(c)) != 0;
        if (i % 3 == 2 ? !(c == ' ' || c == '.') : !(hex || c == '.')) return false;
    }
    return true;
}

// Names unique within one record: a repeated name gets "_2", "_3", ...
std::string UniqueName(const Record& record, std::string name) {
    if (name.empty()) name = "value";
    std::string unique = name;
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const auto& [have, value] : record.fields)
            taken = taken || have == unique;
        if (!taken) return unique;
        unique = name + "_" + std::to_string(n);
    }
}

}  // namespace

const std::map<std::string, RecordBuilder>& RecordGroups() {
    static const std::map<std::string, RecordBuilder> groups = MakeGroups();
    return groups;
}

Value BuildGroup(Analysis& analysis, const std::string& name) {
    return RecordGroups().at(name)(analysis);
}

std::vector<Record> RowRecords(Analysis& analysis, const std::string& key,
                               const std::string& kind) {
    std::vector<Record> out;
    const auto view = analysis.View(key);
    if (!view || !view->list) return out;
    const DetailList& list = *view->list;
    std::vector<std::string> names;
    for (const ListColumn& column : list.Columns())
        names.push_back(SnakeCase(column.caption));
    out.reserve(list.Count());
    for (size_t r = 0; r < list.Count(); ++r) {
        Record record(kind);
        const auto& row = list.Row(r);
        for (size_t c = 0; c < names.size(); ++c)
            record.Set(UniqueName(record, names[c]), c < row.size() ? row[c] : std::string());
        record.ranges = list.Ranges(r);
        out.push_back(std::move(record));
    }
    return out;
}

Value InfoRecord(Analysis& analysis, const std::string& key, const std::string& kind,
                 bool numbers) {
    const auto view = analysis.View(key);
    if (!view || !view->list) return {};
    const DetailList& list = *view->list;
    auto record = std::make_shared<Record>(kind);
    for (size_t r = 0; r < list.Count(); ++r) {
        const auto& row = list.Row(r);
        if (row.empty() || row[0].empty()) continue;
        const std::string name = UniqueName(*record, SnakeCase(row[0]));
        const std::string value = row.size() > 1 ? row[1] : std::string();
        record->Set(name, numbers ? StoredValue(value) : Value{value});
        const auto& ranges = list.Ranges(r);
        if (!ranges.empty()) {
            record->field_ranges[name] = ranges;
            record->ranges.insert(record->ranges.end(), ranges.begin(), ranges.end());
        }
    }
    return std::shared_ptr<const Record>(std::move(record));
}

Value FieldRecord(Analysis& analysis, const std::string& key, const std::string& kind) {
    const auto view = analysis.View(key);
    if (!view || !view->fields) return {};
    const DetailList& fields = *view->fields;
    int value_column = 3, meaning_column = 4;
    for (int c = 0; c < fields.ColumnCount(); ++c) {
        if (fields.Columns()[c].caption == "Value") value_column = c;
        if (fields.Columns()[c].caption == "Meaning") meaning_column = c;
    }
    auto record = std::make_shared<Record>(kind);
    for (size_t r = 0; r < fields.Count(); ++r) {
        const auto& row = fields.Row(r);
        if (row.empty() || row[0].empty()) continue;
        const std::string name = UniqueName(*record, SnakeCase(row[0]));
        Value value;
        if (static_cast<size_t>(value_column) < row.size()) value = StoredValue(row[value_column]);
        // Bytes shown as hex ("5C 00 5C 00 ...": a text, a GUID) read as what they mean.
        const std::string* meaning =
            static_cast<size_t>(meaning_column) < row.size() ? &row[meaning_column] : nullptr;
        if (std::holds_alternative<std::string>(value) && meaning && !meaning->empty() &&
            IsHexBytes(std::get<std::string>(value)))
            value = *meaning;
        record->Set(name, std::move(value));
        const auto& ranges = fields.Ranges(r);
        if (!ranges.empty()) {
            record->field_ranges[name] = ranges;
            record->ranges.insert(record->ranges.end(), ranges.begin(), ranges.end());
        }
    }
    return std::shared_ptr<const Record>(std::move(record));
}

}  // namespace ostrel::python
