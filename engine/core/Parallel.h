// Spreads independent work over the machine's cores.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace ostrel {

// Calls `fn(i)` for every i in [0, count), the range cut into one contiguous part
// per core. Small counts (below `min_parallel`) stay on the calling thread. `fn`
// must not touch shared state other than its own slot of the output.
template <typename Fn>
void ParallelFor(size_t count, size_t min_parallel, Fn&& fn) {
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    const size_t parts = count < min_parallel ? 1 : std::min(cores, count);
    if (parts <= 1) {
        for (size_t i = 0; i < count; ++i)
            fn(i);
        return;
    }
    auto run = [&fn, count, parts](size_t part) {
        const size_t begin = count * part / parts, end = count * (part + 1) / parts;
        for (size_t i = begin; i < end; ++i)
            fn(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    for (size_t part = 1; part < parts; ++part)
        helpers.emplace_back(run, part);
    run(0);
    for (auto& helper : helpers)
        helper.join();
}

}  // namespace ostrel
