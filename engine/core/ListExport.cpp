#include "core/ListExport.h"

#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <vector>

#include "core/Text.h"

namespace ostrel {

namespace {

void AppendTsvCell(std::string& out, std::string_view cell) {
    for (const char c : cell)
        out += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
}

void AppendCsvCell(std::string& out, std::string_view cell) {
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// One member name per column: the caption, told apart where captions repeat.
std::vector<std::string> MemberNames(const DetailList& list) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (int c = 0; c < list.ColumnCount(); ++c) {
        std::string base = list.Columns()[static_cast<size_t>(c)].caption;
        if (base.empty()) base = "column " + std::to_string(c + 1);
        std::string name = base;
        for (int n = 2; taken.count(name); ++n)
            name = base + " (" + std::to_string(n) + ")";
        taken.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

std::optional<ListFormat> ListFormatNamed(std::string_view name) {
    const std::string lower = AsciiLower(name);
    if (lower == "tsv") return ListFormat::Tsv;
    if (lower == "csv") return ListFormat::Csv;
    if (lower == "json") return ListFormat::Json;
    return std::nullopt;
}

std::string ExportRows(const DetailList& list, std::span<const size_t> rows, ListFormat format,
                       const ListExportOptions& options) {
    const int columns = list.ColumnCount();
    std::string out;
    if (format == ListFormat::Json) {
        const std::vector<std::string> names = MemberNames(list);
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const size_t row : rows) {
            if (row >= list.Count()) continue;
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            for (int c = 0; c < columns; ++c)
                object[names[static_cast<size_t>(c)]] = list.Field(row, c);
            array.push_back(std::move(object));
        }
        // Cells are whatever the file held: invalid UTF-8 becomes U+FFFD, not an error.
        out = array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        out += '\n';
        return out;
    }
    const bool csv = format == ListFormat::Csv;
    const char* eol = csv ? "\r\n" : "\n";
    auto cell = [&](std::string_view text) {
        if (csv)
            AppendCsvCell(out, text);
        else
            AppendTsvCell(out, text);
    };
    if (options.header && columns > 0) {
        for (int c = 0; c < columns; ++c) {
            if (c) out += csv ? ',' : '\t';
            cell(list.Columns()[static_cast<size_t>(c)].caption);
        }
        out += eol;
    }
    for (const size_t row : rows) {
        if (row >= list.Count()) continue;
        for (int c = 0; c < columns; ++c) {
            if (c) out += csv ? ',' : '\t';
            cell(list.FieldView(row, c));
        }
        out += eol;
    }
    return out;
}

std::string ExportList(const DetailList& list, ListFormat format,
                       const ListExportOptions& options) {
    std::vector<size_t> rows(list.Count());
    std::iota(rows.begin(), rows.end(), size_t{0});
    return ExportRows(list, rows, format, options);
}

}  // namespace ostrel
