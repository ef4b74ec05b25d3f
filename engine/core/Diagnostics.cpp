#include "core/Diagnostics.h"

namespace ostrel {

void Diagnostics::Add(Diagnostic entry) {
    if (entries_.size() < kMaxEntries) {
        entries_.push_back(std::move(entry));
        if (sink_) sink_(entries_.back());
        return;
    }
    ++dropped_;
    if (sink_) sink_(entry);
}

}  // namespace ostrel
