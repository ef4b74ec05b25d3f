// Records of the loaded file read at most once: a counter of each reader's runs
// (tests hold the engine to one run per load), and a slot that keeps what a reader
// returned together with the diagnostics it recorded. The tree builder and every
// view ask the slot; the first to ask reads, the first to pass a diagnostics list
// gets the entries, exactly as if it had read itself. Slots are safe to use from
// several threads, and nothing a view shows depends on who asked first.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/Diagnostics.h"

namespace ostrel {

// How often one reader ran in this process. Readers declare one each (a static of
// their source file) and count every run; the list of all of them is for tests.
class ReaderRuns {
  public:
    explicit ReaderRuns(const char* name) : name_(name) {
        static std::mutex lock;
        std::lock_guard<std::mutex> hold(lock);
        All().push_back(this);
    }
    ReaderRuns(const ReaderRuns&) = delete;
    ReaderRuns& operator=(const ReaderRuns&) = delete;

    void Count() { runs_.fetch_add(1, std::memory_order_relaxed); }
    uint64_t Runs() const { return runs_.load(std::memory_order_relaxed); }
    const char* Name() const { return name_; }

    // Every reader's counter (filled before main, while statics are made).
    static std::vector<ReaderRuns*>& All() {
        static std::vector<ReaderRuns*> all;
        return all;
    }

  private:
    const char* name_;
    std::atomic<uint64_t> runs_{0};
};

// One record of the loaded file, read on first use.
template <class T>
class ReadOnce {
  public:
    // The record; `read(Diagnostics*)` makes it the first time. The entries it
    // recorded go to the first `notes` given, once.
    template <class Read>
    const T& Get(Diagnostics* notes, Read&& read) {
        std::vector<Diagnostic> deliver;
        const T* value = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!value_) {
                Diagnostics found;
                found.SetSink([this](const Diagnostic& d) { pending_.push_back(d); });
                value_.emplace(std::forward<Read>(read)(&found));
            }
            if (notes && !delivered_) {
                delivered_ = true;
                deliver = std::move(pending_);
                pending_ = {};
            }
            value = &*value_;
        }
        // Outside the lock: the list's sink may show a message, and whatever runs
        // meanwhile may ask this slot again.
        if (notes)
            for (Diagnostic& d : deliver)
                notes->Add(std::move(d));
        return *value;
    }

  private:
    std::mutex lock_;
    std::optional<T> value_;
    std::vector<Diagnostic> pending_;
    bool delivered_ = false;
};

}  // namespace ostrel
