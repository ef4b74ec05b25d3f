// YARA rules over a file on the command line (--yara), as TSV or JSON.
#pragma once

#include <ostream>
#include <string>

namespace ostrel {
class Context;
class YaraRules;
}  // namespace ostrel

namespace ostrel::dump {

// Runs `rules` over the loaded file: one TSV line per string match (rule, tags,
// string identifier, offset, length; a rule that matched without a string gets one
// line with the last three empty) under a header line; with `json` one object with
// the file, the rules files run and each match with its strings and their ranges.
// Scans that stopped are said on `errors`, one line each.
void PrintYara(const Context& ctx, const std::string& file, const YaraRules& rules,
               int timeout_seconds, bool json, std::ostream& out, std::ostream& errors);

}  // namespace ostrel::dump
