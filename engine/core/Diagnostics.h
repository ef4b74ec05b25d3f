// What readers and views ran into while they worked on the loaded file: damaged
// or cut structures, failed look-ups, facts the user is told. Readers record
// entries here and never show anything themselves; whoever owns the list installs
// a sink that sees every entry the moment it is recorded (the session shows the
// message entries in a message box there and then).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Host.h"

namespace ostrel {

enum class DiagnosticKind {
    Notice,   // a fact the user is told (a link's target)
    Damage,   // the file's structures are damaged or cut short
    Failure,  // a read or a look-up failed (a position outside a table, a file not read)
};

struct Diagnostic {
    DiagnosticKind kind = DiagnosticKind::Notice;
    std::string text;
    int64_t place = -1;  // the file offset the entry is about; -1 for none
    // A message entry is shown to the user as a message box with an OK button,
    // with this title and icon.
    bool message = false;
    std::string title = std::string(kDefaultTitle);
    MsgIcon icon = MsgIcon::None;

    static Diagnostic Message(DiagnosticKind kind, std::string text,
                              std::string_view title = kDefaultTitle, MsgIcon icon = MsgIcon::None,
                              int64_t place = -1) {
        return Diagnostic{kind, std::move(text), place, true, std::string(title), icon};
    }
    static Diagnostic Note(DiagnosticKind kind, std::string text, int64_t place = -1) {
        return Diagnostic{kind,         std::move(text), place, false, std::string(kDefaultTitle),
                          MsgIcon::None};
    }
};

class Diagnostics {
  public:
    using Sink = std::function<void(const Diagnostic&)>;

    // The sink sees every entry as it is recorded, before Add returns.
    void SetSink(Sink sink) { sink_ = std::move(sink); }

    void Add(Diagnostic entry);

    // The entries recorded since the last Clear, oldest first; a damaged file may
    // make thousands, so only the first kMaxEntries are kept (the sink sees all).
    const std::vector<Diagnostic>& Entries() const { return entries_; }
    size_t Dropped() const { return dropped_; }
    void Clear() {
        entries_.clear();
        dropped_ = 0;
    }

    static constexpr size_t kMaxEntries = 4096;

  private:
    std::vector<Diagnostic> entries_;
    size_t dropped_ = 0;
    Sink sink_;
};

}  // namespace ostrel
