// Relays read positions to the host's progress indicator, but only when the
// percentage shown changes: readers issue millions of small reads. It also keeps
// the window answering during a long analysis: Pulse lets the host handle its
// events whenever the last chance lies more than a few hundredths of a second back.
#pragma once

#include <chrono>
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
        Pulse();
    }
    // Long steps call this between pieces of work. Only a load pulses: a view that
    // is being filled must not let the window redraw its half-made state.
    void Pulse() {
        if (!host_ || !pulsing_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_pulse_ < kPulseInterval) return;
        last_pulse_ = now;
        host_->ProcessEvents();
    }
    void SetToMaximum() { SetPosition(max_); }
    void EnablePulse(bool on) { pulsing_ = on; }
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
    static constexpr std::chrono::milliseconds kPulseInterval{40};

    Host* host_;
    std::chrono::steady_clock::time_point last_pulse_{};
    bool pulsing_ = false;
    int64_t max_ = 100;
    int percent_ = -1;
};

}  // namespace ostrel
