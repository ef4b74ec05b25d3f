// Where a byte of the loaded file lies in the analysis: the innermost structure the
// tree and the detail lists show that holds it ("where am I" of the hex pane and
// the dump tool's --where).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

class Context;

struct Location {
    int node = 0;  // handle of the tree node
    int row = -1;  // row of the node's detail list; -1 for the node's own bytes
    // Whether `row` is a row of the node's field view rather than of its list.
    bool field = false;
    ByteRange range;
    // The captions from the top of the tree down to the node, then the row's first
    // field, joined by " › " ("PE Header › NumberOfSections").
    std::string path;
};

// The innermost structure that holds the byte at file offset `offset`: of the
// ranges the views name (each row's ranges, each stored field of the field views,
// the hex pane's bytes of each node, the data of each resource leaf), the smallest
// that holds it, the deeper node winning a tie, then a row over a node's own bytes,
// a list row over a field, then the first in tree order. Nothing
// when no range holds it. A range that spans the whole file (the main data stream)
// names no structure and is left out.
//
// The ranges are gathered the first time they are asked for and kept until the
// tree changes (a load); each later call is one binary search.
std::optional<Location> Locate(Context& ctx, int64_t offset);

// Separates the captions of a path.
inline constexpr std::string_view kPathSeparator = " \u203A ";
// The captions from the top of the tree down to the node, joined by kPathSeparator;
// the top-level header nodes, all captioned "Header", are told apart by their format
// ("PE Header"). Without `counts`, the captions leave out the count of children
// some end with ("Imports (3)" is "Imports").
std::string NodePath(const Context& ctx, int handle, bool counts = true);
// A caption without the count of children it ends with: "kernel32.dll (12)" is
// "kernel32.dll".
std::string_view CaptionWithoutCount(std::string_view caption);

// Rows (and resource languages) a pass over every node's view reads at most: a
// million plus one for every eight bytes of the file, far more than any real file's
// views hold, while a hostile file whose tables share their entries thousands of
// times stops there.
int64_t RowBudget(int64_t file_size);

class LocationIndex;
// The session's index of where bytes lie, gathered on first use.
const LocationIndex& Locations(Context& ctx);

// The ranges of one session by file position, gathered from every node's view.
class LocationIndex {
  public:
    // Runs the view of every node of the session's tree. Views whose lists hold
    // more rows than the file could name bytes for (a hostile file's shared
    // tables) stop the gathering: the ranges read so far stay.
    explicit LocationIndex(Context& ctx);

    uint64_t TreeGeneration() const { return generation_; }
    size_t RangeCount() const { return entries_.size(); }
    // Whether the gathering stopped early.
    bool Partial() const { return partial_; }

    struct Entry {
        ByteRange range;
        int node = 0;
        int row = -1;
        int depth = 0;
        bool field = false;  // a row of the node's field view
        // The first field of the row, in the names kept beside the entries.
        uint64_t name_at = 0;
        uint32_t name_size = 0;
    };
    // The parts of `within` that no entry holds, in file order.
    std::vector<ByteRange> Gaps(ByteRange within) const;
    // The innermost entry holding `offset`, or none.
    const Entry* Find(int64_t offset) const;
    std::string_view RowName(const Entry& entry) const {
        return std::string_view(names_).substr(entry.name_at, entry.name_size);
    }

  private:
    void Add(ByteRange range, int node, int row, int depth, std::string_view name = {},
             bool field = false);
    void AddRows(const DetailList& list, int node, int depth, bool fields);
    void BuildPieces();

    // Elementary file intervals [start, end) with the innermost entry spanning them.
    struct Piece {
        int64_t start = 0, end = 0;
        uint32_t entry = 0;
    };
    std::vector<Entry> entries_;
    std::vector<Piece> pieces_;
    std::string names_;
    int64_t file_size_ = 0;
    uint64_t generation_ = 0;
    bool partial_ = false;
};

}  // namespace ostrel
