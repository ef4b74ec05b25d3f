// The one door from the engine to whoever shows it: message boxes and questions,
// the load-status label and the progress indicator. A load may run on a thread of
// its own: a host that shows a window passes these calls on to the window's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

enum class MsgIcon { None, Information, Warning, Question, Error };
enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// The title message boxes get when a caller names none.
inline constexpr std::string_view kDefaultTitle = "Ostrel";

class Host {
  public:
    virtual ~Host() = default;

    virtual MsgAnswer MessageBox(std::string_view text, std::string_view title, MsgIcon icon,
                                 MsgButtons buttons) = 0;

    // Load-status label: `ChangeLoadInfo` receives the full text ("Load...Header").
    virtual void ShowLoadInfo(bool /*visible*/) {}
    virtual void ChangeLoadInfo(std::string_view /*text*/) {}

    // Progress indicator. The engine calls SetProgressPosition only when the shown
    // percentage changes, so hosts may repaint on every call.
    virtual void SetProgressRange(int64_t /*maximum*/) {}
    virtual void SetProgressPosition(int64_t /*position*/) {}

    // The file the load flow works on changed (the caption banner shows it).
    virtual void CurrentFileChanged(std::string_view /*path*/) {}
};

// A host that answers every question with a fixed answer and shows nothing.
class SilentHost : public Host {
  public:
    explicit SilentHost(MsgAnswer answer = MsgAnswer::Yes) : answer_(answer) {}
    MsgAnswer MessageBox(std::string_view, std::string_view, MsgIcon, MsgButtons buttons) override {
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : answer_;
    }

  private:
    MsgAnswer answer_;
};

}  // namespace ostrel
