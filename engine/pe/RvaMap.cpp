#include "pe/RvaMap.h"

#include <algorithm>
#include <set>
#include <utility>

namespace ostrel {

RvaMap::RvaMap(std::vector<MappedSection> sections, uint32_t size_of_headers,
               uint32_t section_alignment, uint32_t file_alignment)
    : sections_(std::move(sections)),
      size_of_headers_(size_of_headers),
      section_alignment_(section_alignment),
      file_alignment_(file_alignment) {
    BuildIndex();
}

uint32_t RvaMap::RawPointer(uint32_t stored) const {
    if (file_alignment_ < kMinFileAlignment) return stored;
    return stored & ~(kMinFileAlignment - 1);
}

uint64_t RvaMap::RawSize(const MappedSection& s) const {
    const uint64_t stored = s.size_of_raw_data;
    if (file_alignment_ < kMinFileAlignment || file_alignment_ > kMaxFileAlignment) return stored;
    return (stored + file_alignment_ - 1) / file_alignment_ * file_alignment_;
}

uint64_t RvaMap::VirtualSpan(const MappedSection& s) const {
    return s.virtual_size != 0 ? s.virtual_size : RawSize(s);
}

void RvaMap::BuildIndex() {
    // Cut the address space at every section boundary and note, for each piece,
    // the earliest section spanning it; a conversion is then one binary search.
    struct Event {
        uint64_t at;
        bool start;
        uint32_t section;
    };
    std::vector<Event> events;
    events.reserve(sections_.size() * 2);
    for (uint32_t i = 0; i < sections_.size(); ++i) {
        const MappedSection& s = sections_[i];
        const uint64_t span = VirtualSpan(s);
        if (span == 0) continue;
        events.push_back({s.virtual_address, true, i});
        events.push_back({uint64_t{s.virtual_address} + span, false, i});
    }
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.at < b.at; });
    std::multiset<uint32_t> active;
    index_.clear();
    for (size_t i = 0; i < events.size();) {
        const uint64_t at = events[i].at;
        for (; i < events.size() && events[i].at == at; ++i) {
            if (events[i].start)
                active.insert(events[i].section);
            else
                active.erase(active.find(events[i].section));
        }
        if (active.empty() || i == events.size()) continue;
        const uint32_t earliest = *active.begin();
        const uint64_t end = events[i].at;
        if (!index_.empty() && index_.back().end == at && index_.back().section == earliest)
            index_.back().end = end;
        else
            index_.push_back({at, end, earliest});
    }
}

const MappedSection* RvaMap::SectionAt(uint64_t rva) const {
    auto it = std::upper_bound(index_.begin(), index_.end(), rva,
                               [](uint64_t value, const Span& s) { return value < s.start; });
    if (it == index_.begin()) return nullptr;
    --it;
    return rva < it->end ? &sections_[it->section] : nullptr;
}

int64_t RvaMap::Map(uint64_t rva) const {
    if (rva > 0xFFFFFFFFu) return -1;
    if (const MappedSection* s = SectionAt(rva))
        return static_cast<int64_t>(rva - s->virtual_address) + RawPointer(s->pointer_to_raw_data);
    if (Flat() || rva < size_of_headers_) return static_cast<int64_t>(rva);
    return -1;
}

int64_t RvaMap::MapToFile(uint64_t rva) const {
    if (rva > 0xFFFFFFFFu) return -1;
    if (const MappedSection* s = SectionAt(rva)) {
        const uint64_t delta = rva - s->virtual_address;
        if (delta >= RawSize(*s)) return -1;
        return static_cast<int64_t>(delta) + RawPointer(s->pointer_to_raw_data);
    }
    return Map(rva);
}

int64_t RvaMap::OffsetToRva(int64_t offset) const {
    if (offset < 0 || offset > 0xFFFFFFFF) return -1;
    const auto at = static_cast<uint64_t>(offset);
    // Every section whose raw data holds the byte is a candidate; the RVA counts
    // only where no earlier section takes that address over.
    for (const MappedSection& s : sections_) {
        const uint64_t raw = RawPointer(s.pointer_to_raw_data);
        if (at < raw || at - raw >= RawSize(s)) continue;
        const uint64_t rva = s.virtual_address + (at - raw);
        if (MapToFile(rva) == offset) return static_cast<int64_t>(rva);
    }
    return MapToFile(at) == offset ? offset : -1;
}

}  // namespace ostrel
