// Work that may take any time or space on hostile input, done in a child process
// that can be ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// What the child reports for one item.
struct ApartResult {
    std::optional<std::string> text;  // none: the item has no result
    size_t cost = 0;                  // bytes the item made, kept or not
};

// Calls `work(i)` for every i in [0, count), in order, in a child process, and hands
// each result to `take(i, result)` here, in order. The child is ended and the items
// left are given up when one item takes longer than `patience`, when the child's
// memory grows by more than `memory` bytes, when `take` returns false, or when the
// child dies. Results are limited to 1 GB. Returns the number of items handed over;
// 0 when no child process can be started.
size_t RunApart(size_t count, const std::function<ApartResult(size_t)>& work,
                std::chrono::milliseconds patience, size_t memory,
                const std::function<bool(size_t, ApartResult&&)>& take);

}  // namespace ostrel
