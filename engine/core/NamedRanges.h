// Named parts of a file (a PE file's sections by their raw data, its overlay) and
// the lookup of the part that holds a file offset, for the strings and the entropy
// blocks of the whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

struct NamedRange {
    std::string name;
    ByteRange range;
};

// Which of the ranges holds an offset: where ranges overlap, the earliest in the
// list. Built once (sorting the ends), each lookup a binary search.
class RangeIndex {
  public:
    RangeIndex() = default;
    explicit RangeIndex(const std::vector<NamedRange>& ranges);
    // The index into the ranges given of the one holding `offset`, or -1.
    int Find(int64_t offset) const;

  private:
    // Elementary intervals [start, next start) and the range that wins there
    // (-1: none).
    std::vector<int64_t> starts_;
    std::vector<int> owner_;
};

}  // namespace ostrel
