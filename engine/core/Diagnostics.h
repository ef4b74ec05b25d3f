// What readers and views ran into while they worked on the loaded file: damaged
// or cut structures, failed look-ups, facts the user is told. Readers record
// entries here and never show anything themselves; whoever owns the list installs
// a sink that sees every entry the moment it is recorded (the session shows the
// message entries in a message box there and then, a report of damaged data only
// the first time its text comes in a load).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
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
    // The bytes from `place` the entry is about; 0 when it names no length.
    int64_t length = 0;
    // The structure the entry is about ("Segments › CODE"); left empty, it is the
    // one read or shown when the entry was recorded (Diagnostics::Scope).
    std::string structure;
    // A message that answers what the user did (a click on a node) comes every time;
    // a report of damaged data comes once per load.
    bool each_time = false;

    static Diagnostic Message(DiagnosticKind kind, std::string text,
                              std::string_view title = kDefaultTitle, MsgIcon icon = MsgIcon::None,
                              int64_t place = -1) {
        Diagnostic d = Note(kind, std::move(text), place);
        d.message = true;
        d.title = std::string(title);
        d.icon = icon;
        return d;
    }
    static Diagnostic Note(DiagnosticKind kind, std::string text, int64_t place = -1) {
        Diagnostic d;
        d.kind = kind;
        d.text = std::move(text);
        d.place = place;
        return d;
    }
    // The same entry about `length` bytes of `structure`.
    Diagnostic&& About(std::string about, int64_t bytes) && {
        structure = std::move(about);
        length = bytes;
        return std::move(*this);
    }
    // The same entry, shown every time it is recorded.
    Diagnostic&& EachTime() && {
        each_time = true;
        return std::move(*this);
    }
};

// The name of a kind ("Damage").
std::string_view DiagnosticKindName(DiagnosticKind kind);

class Diagnostics {
  public:
    using Sink = std::function<void(const Diagnostic&)>;

    // The sink sees every entry as it is recorded, before Add returns.
    void SetSink(Sink sink) { sink_ = std::move(sink); }

    void Add(Diagnostic entry);

    // The entries recorded since the last Clear, oldest first. A damaged file may
    // make thousands, so only the first kMaxEntries are kept (the sink sees all),
    // and an entry recorded again (same kind, text, place and length: the load and
    // then a view, or a view shown twice, found it) is kept once, naming the
    // structure it named first.
    const std::vector<Diagnostic>& Entries() const { return entries_; }
    size_t Dropped() const { return dropped_; }
    // Whether any entry kept (or dropped) reports damage or a failure.
    bool HasReports() const;
    void Clear() {
        entries_.clear();
        kept_.clear();
        shown_.clear();
        dropped_ = 0;
        scope_.clear();
    }

    // Whether the message entry `entry` is to be shown now: a notice and a message
    // that comes every time always are, a report of damage or a failure only the
    // first time its text comes after the last Clear.
    bool FirstShowing(const Diagnostic& entry);

    // The structure entries recorded from now on are about when they name none;
    // empty for none.
    void SetScope(std::string structure) { scope_ = std::move(structure); }
    const std::string& GetScope() const { return scope_; }
    // Sets the scope for its lifetime and then gives the one before back.
    class Scope {
      public:
        Scope(Diagnostics& diagnostics, std::string structure)
            : diagnostics_(diagnostics), before_(diagnostics.GetScope()) {
            diagnostics_.SetScope(std::move(structure));
        }
        ~Scope() { diagnostics_.SetScope(std::move(before_)); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Diagnostics& diagnostics_;
        std::string before_;
    };

    static constexpr size_t kMaxEntries = 4096;

  private:
    std::vector<Diagnostic> entries_;
    std::set<std::string> kept_;   // the entries kept, each as one text
    std::set<std::string> shown_;  // the texts of the reports shown
    size_t dropped_ = 0;
    std::string scope_;
    Sink sink_;
};

}  // namespace ostrel
