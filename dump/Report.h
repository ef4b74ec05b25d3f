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

}  // namespace ostrel::dump
