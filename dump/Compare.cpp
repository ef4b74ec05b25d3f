#include "Compare.h"

#include <nlohmann/json.hpp>

#include "app/Compare.h"
#include "core/Text.h"

namespace ostrel::dump {

namespace {

using Json = nlohmann::ordered_json;

// A cell of a TSV line: tabs and line breaks inside it become spaces.
void AppendCell(std::string& out, const std::string& text) {
    for (const char c : text)
        out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
}

std::string RangesText(const std::vector<ByteRange>& ranges) {
    std::string text;
    for (const ByteRange& r : ranges) {
        if (!text.empty()) text += ' ';
        text += Hex0x(static_cast<uint64_t>(r.offset)) + "+" + std::to_string(r.length);
    }
    return text;
}

Json Side(const DiffSide& side) {
    Json ranges = Json::array();
    for (const ByteRange& r : side.ranges)
        ranges.push_back({r.offset, r.length});
    return {{"key", side.key}, {"value", side.value}, {"ranges", std::move(ranges)}};
}

}  // namespace

void PrintDiff(const FileDiff& diff, const std::string& file_a, const std::string& file_b,
               bool json, std::ostream& out) {
    std::string text;
    if (json) {
        Json differences = Json::array();
        for (const DiffEntry& e : diff.entries)
            differences.push_back({{"change", DiffChangeName(e.change)},
                                   {"path", e.path},
                                   {"row", e.row},
                                   {"column", e.column},
                                   {"a", e.change == DiffChange::Added ? Json() : Side(e.a)},
                                   {"b", e.change == DiffChange::Removed ? Json() : Side(e.b)}});
        const Json report = {{"a", file_a},
                             {"b", file_b},
                             {"same", diff.Same()},
                             {"partial", diff.partial},
                             {"differences", std::move(differences)}};
        text = report.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    } else {
        text = "change\tstructure\trow\tcolumn\ta\ta ranges\tb\tb ranges\n";
        for (const DiffEntry& e : diff.entries) {
            text += DiffChangeName(e.change);
            for (const std::string* cell : {&e.path, &e.row, &e.column, &e.a.value}) {
                text += '\t';
                AppendCell(text, *cell);
            }
            text += '\t' + RangesText(e.a.ranges) + '\t';
            AppendCell(text, e.b.value);
            text += '\t' + RangesText(e.b.ranges) + '\n';
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace ostrel::dump
