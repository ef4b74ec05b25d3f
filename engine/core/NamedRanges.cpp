#include "core/NamedRanges.h"

#include <algorithm>
#include <set>

namespace ostrel {

RangeIndex::RangeIndex(const std::vector<NamedRange>& ranges) {
    // A sweep over the ends: at each boundary the ranges open there join the active
    // set and those ending there leave; the earliest active range owns the interval.
    struct Edge {
        int64_t at;
        bool open;
        int index;
    };
    std::vector<Edge> edges;
    edges.reserve(ranges.size() * 2);
    for (size_t i = 0; i < ranges.size(); ++i) {
        const ByteRange& r = ranges[i].range;
        if (r.length <= 0 || r.offset < 0 || r.offset > INT64_MAX - r.length) continue;
        edges.push_back({r.offset, true, static_cast<int>(i)});
        edges.push_back({r.offset + r.length, false, static_cast<int>(i)});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::multiset<int> active;
    for (size_t i = 0; i < edges.size();) {
        const int64_t at = edges[i].at;
        for (; i < edges.size() && edges[i].at == at; ++i) {
            if (edges[i].open)
                active.insert(edges[i].index);
            else
                active.erase(active.find(edges[i].index));
        }
        const int owner = active.empty() ? -1 : *active.begin();
        if (!owner_.empty() && owner_.back() == owner) continue;
        starts_.push_back(at);
        owner_.push_back(owner);
    }
}

int RangeIndex::Find(int64_t offset) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    if (it == starts_.begin()) return -1;
    return owner_[static_cast<size_t>(it - starts_.begin()) - 1];
}

}  // namespace ostrel
