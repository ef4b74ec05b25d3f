// Relays read positions to the host's progress indicator, but only when the
// percentage shown changes: readers issue millions of small reads.
#pragma once

#include <cstdint>

#include "core/Host.h"

namespace ostrel {

class Progress {
  public:
    explicit Progress(Host* host = nullptr) : host_(host) {}
    void SetHost(Host* host) { host_ = host; }
    Host* GetHost() const { return host_; }

    void SetRange(int64_t maximum) {
        max_ = maximum > 0 ? maximum : 1;
        percent_ = -1;
        if (host_) host_->SetProgressRange(max_);
    }
    void SetPosition(int64_t position) {
        if (!host_) return;
        if (position < 0) position = 0;
        if (position > max_) position = max_;
        const int percent = static_cast<int>(position * 100 / max_);
        if (percent == percent_) return;
        percent_ = percent;
        host_->SetProgressPosition(position);
    }
    void SetToMaximum() { SetPosition(max_); }
    int64_t Maximum() const { return max_; }

    // Reads made while one lives do not move the indicator (work after a load).
    class Quiet {
      public:
        explicit Quiet(Progress& progress) : progress_(progress), host_(progress.GetHost()) {
            progress_.SetHost(nullptr);
        }
        ~Quiet() { progress_.SetHost(host_); }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

      private:
        Progress& progress_;
        Host* host_;
    };

  private:
    Host* host_;
    int64_t max_ = 100;
    int percent_ = -1;
};

}  // namespace ostrel
