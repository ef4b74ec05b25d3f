// Two loaded files compared by what their analyses show: structures are matched by
// what they are (a section by its name and its place among the sections of that
// name, an imported module by its name, a resource by type, name and language, a
// header field by its field), not by their place in the tree, and the rows of their
// lists by what names them (a function by its name, an export by ordinal and name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

class Context;

enum class DiffChange { Added, Removed, Changed };

// "added", "removed", "changed".
const char* DiffChangeName(DiffChange change);

// One file's side of a difference: the node that shows it (empty when the file has
// no such structure), the value and the file ranges it was read from.
struct DiffSide {
    std::string key;
    std::string value;
    std::vector<ByteRange> ranges;
};

// One difference: a structure or a row that only one file has, or a value that
// differs. `path` names the structure (node captions joined by " › ", as the first
// file shows them, else the second); `row` the row within it ("Fields › CheckSum"
// for a row of the field view; empty for the structure itself); `column` the
// column whose cells differ ("bytes" for the bytes a node shows, "data" for a
// resource's). Every changed byte is named: bytes no other entry names are ranges
// under the innermost structure that holds them, or under "Bytes outside the
// structures".
struct DiffEntry {
    DiffChange change = DiffChange::Changed;
    std::string path;
    std::string row;
    std::string column;
    DiffSide a, b;
};

struct FileDiff {
    std::vector<DiffEntry> entries;
    // Whether the comparison stopped early (a hostile file's views hold more rows
    // than a pass over every node reads); what was compared so far stays.
    bool partial = false;
    bool Same() const { return entries.empty(); }
};

// Differing byte runs listed at most for one structure; the last run then reaches to
// the end of the differences.
inline constexpr size_t kMaxDiffRuns = 64;
// The path of the bytes no structure holds.
inline constexpr const char* kOutsideStructures = "Bytes outside the structures";

// Compares the analyses of two loaded sessions: every node's view (its list, its
// field view and its bytes), each resource's languages and data, and the bytes of
// the files that no structure holds. Entries follow the first file's tree, a
// structure only the second has after those of its parent.
FileDiff CompareAnalyses(Context& a, Context& b);

}  // namespace ostrel
