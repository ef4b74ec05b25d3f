// A detail list (or some of its rows) as text to hand to other programs: TSV for
// the clipboard and spreadsheets, CSV by RFC 4180, and JSON as an array of objects
// keyed by the column captions. The window's copy and save commands and
// `ostrel-dump --view KEY --format` write through these.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/DetailList.h"

namespace ostrel {

enum class ListFormat { Tsv, Csv, Json };

// "tsv", "csv" or "json" (any case); nothing for another name.
std::optional<ListFormat> ListFormatNamed(std::string_view name);

struct ListExportOptions {
    // TSV and CSV start with a line of the column captions.
    bool header = true;
};

// The rows `rows` of `list` (indices; ones outside the list are skipped) in their
// given order, one line or object each, with the list's columns. TSV: cells joined
// by TAB, a TAB, CR or LF inside a cell written as a space, lines ending in LF.
// CSV: cells with a comma, quote, CR or LF in double quotes with quotes doubled,
// lines ending in CR LF. JSON: an array of objects with one member per column in
// column order, keyed by caption (a repeated caption gets " (2)", " (3)"... and an
// empty one "column N", so every column keeps its member).
std::string ExportRows(const DetailList& list, std::span<const size_t> rows, ListFormat format,
                       const ListExportOptions& options = {});
// Every row of `list`, in the list's present order.
std::string ExportList(const DetailList& list, ListFormat format,
                       const ListExportOptions& options = {});

}  // namespace ostrel
