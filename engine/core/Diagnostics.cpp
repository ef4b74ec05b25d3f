#include "core/Diagnostics.h"

namespace ostrel {

namespace {

// An entry as one text, to tell the same report recorded again (by the load and
// then by a view, or by a view shown again), whatever structure it names.
std::string EntryKey(const Diagnostic& d) {
    std::string key;
    key.reserve(d.text.size() + 48);
    key += static_cast<char>('0' + static_cast<int>(d.kind));
    key += std::to_string(d.place);
    key += ':';
    key += std::to_string(d.length);
    key += ':';
    key += d.text;
    return key;
}

}  // namespace

std::string_view DiagnosticKindName(DiagnosticKind kind) {
    switch (kind) {
        case DiagnosticKind::Damage:
            return "Damage";
        case DiagnosticKind::Failure:
            return "Failure";
        default:
            return "Notice";
    }
}

void Diagnostics::Add(Diagnostic entry) {
    if (entry.structure.empty()) entry.structure = scope_;
    if (entries_.size() < kMaxEntries) {
        if (kept_.insert(EntryKey(entry)).second) {
            entries_.push_back(std::move(entry));
            if (sink_) sink_(entries_.back());
            return;
        }
    } else {
        ++dropped_;
    }
    if (sink_) sink_(entry);
}

bool Diagnostics::HasReports() const {
    if (dropped_ > 0) return true;
    for (const Diagnostic& d : entries_)
        if (d.kind != DiagnosticKind::Notice) return true;
    return false;
}

bool Diagnostics::FirstShowing(const Diagnostic& entry) {
    if (entry.kind == DiagnosticKind::Notice || entry.each_time) return true;
    return shown_.insert(entry.text).second;
}

}  // namespace ostrel
