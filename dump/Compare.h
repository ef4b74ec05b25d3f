// The comparison of two files on the command line (--diff), as TSV or JSON.
#pragma once

#include <ostream>
#include <string>

namespace ostrel {
struct FileDiff;
}

namespace ostrel::dump {

// One line per difference under a header line: change, structure, row, column, then
// each file's value and ranges ("0x3C+4", several separated by spaces); with `json`
// an object with both files' names, "same", "partial" and the differences.
void PrintDiff(const FileDiff& diff, const std::string& file_a, const std::string& file_b,
               bool json, std::ostream& out);

}  // namespace ostrel::dump
