// The dump tool's outputs: the tree as text, one view as TSV, everything as JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace ostrel {
class Context;
class DetailList;
}  // namespace ostrel

namespace ostrel::dump {

class DumpHost;

void PrintTree(const Context& ctx, std::ostream& out);
void PrintListTsv(const DetailList& list, std::ostream& out);
// Offsets, hex digits and characters, 16 bytes a line.
void PrintHexDump(std::span<const uint8_t> bytes, std::ostream& out);
// The bytes of views a report of a file of `file_size` bytes may hold: far more than
// any file needs (about 1.5 times the file), but a hostile file whose thousands of
// resources share their data would otherwise fill gigabytes.
size_t ReportViewLimit(int64_t file_size);

// A JSON text in parts written one after the other: a large report is never grown
// or copied in one piece. The text after the first part may lie in part in a
// temporary file (`spilled`, written between the first part and the others), so a
// report made or waiting for its turn in a scan holds little memory.
struct JsonParts {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::vector<std::string> parts;
    std::unique_ptr<std::FILE, Closer> spilled;
    size_t spilled_size = 0;

    size_t Size() const;
    // Writes the whole text to `out`; false when the temporary file cannot be read.
    bool WriteTo(std::ostream& out) const;
    // Holds `text` alone.
    void Assign(std::string text);
};

// Whether WriteJsonReport keeps the views past the first 4 MB of a report in a
// temporary file (JsonParts::spilled). Off until a program that writes its reports
// out with WriteTo turns it on.
void SpillLargeReports(bool on);

// Appends the whole analysis as one JSON object to `out` (empty before): file,
// format, messages, tree and the view of every node. Once the views take more than
// `view_limit` bytes, the views of the nodes left are not computed; the report then
// says how many are missing in a "truncated" member. Returns that number. A view
// that would not fit stops making its rows when they alone would not fit; views
// past the first 4 MB are kept in a temporary file when SpillLargeReports is on.
size_t WriteJsonReport(Context& ctx, DumpHost& host, JsonParts& out, size_t view_limit);
// Loads `file` into `ctx` and gives its report as one line of --jsonl: the JSON object
// of WriteJsonReport, with an "error" member (LoadError) when the file could not be
// loaded, and a line break. `loaded` tells whether it could; `errors` receives what
// belongs on stderr (with `jsonl`, not the messages of a file that cannot be loaded:
// its line says them).
JsonParts FileJsonReport(const std::string& file, DumpHost& host, Context& ctx, bool jsonl,
                         bool& loaded, std::string& errors);
// Why a file could not be loaded: the texts of the messages its load raised, one a
// line, or "cannot be loaded" when it raised none.
std::string LoadError(const DumpHost& host);
// Writes every resource of the tree into `dir` (created when missing), language by
// language: its bytes as "<key>-<n>.bin" (n counts the languages from 1) and each
// picture the viewer shows as "<key>-<n>.png" ("<key>-<n>-<id>.png" for the members
// of an icon or cursor group). Lists each file written on `out`; returns their
// number, or -1 when a file cannot be written.
int ExtractResources(Context& ctx, const std::string& dir, std::ostream& out);
// Writes the bytes of every managed resource of a .NET assembly that the file holds
// into `dir` (created when missing) as "<key>-<name>" (the resource's node key,
// "mres3", and its name with characters other than letters, digits, "-", "_" and
// "." replaced by "_"). Lists each file written on `out`; returns their number, or
// -1 when a file cannot be written.
int ExtractManagedResources(Context& ctx, const std::string& dir, std::ostream& out);

}  // namespace ostrel::dump
