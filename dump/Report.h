// The dump tool's outputs: the tree as text, one view as TSV, everything as JSON.
#pragma once

#include <cstdint>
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
// The whole analysis as one JSON object: file, format, messages, tree and the view of
// every node.
void WriteJsonReport(Context& ctx, DumpHost& host, std::string& out);
// Writes every resource of the tree into `dir` (created when missing), language by
// language: its bytes as "<key>-<n>.bin" (n counts the languages from 1) and each
// picture the viewer shows as "<key>-<n>.png" ("<key>-<n>-<id>.png" for the members
// of an icon or cursor group). Lists each file written on `out`; returns their
// number, or -1 when a file cannot be written.
int ExtractResources(Context& ctx, const std::string& dir, std::ostream& out);

}  // namespace ostrel::dump
