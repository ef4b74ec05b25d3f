// The dump tool's host: answers questions as the command line said, records every
// message box for the report and writes them to stderr when asked to.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "core/Host.h"

namespace ostrel::dump {

struct RecordedMessage {
    std::string title;
    std::string text;
    MsgIcon icon;
    MsgAnswer answer;
};

class DumpHost : public Host {
  public:
    explicit DumpHost(MsgAnswer answer) : answer_(answer) {}

    MsgAnswer MessageBox(std::string_view text, std::string_view title, MsgIcon icon,
                         MsgButtons buttons) override {
        const MsgAnswer answer = buttons == MsgButtons::Ok ? MsgAnswer::Ok : answer_;
        messages_.push_back({std::string(title), std::string(text), icon, answer});
        if (echo_) std::cerr << text << "\n";
        return answer;
    }

    void SetEcho(bool echo) { echo_ = echo; }
    const std::vector<RecordedMessage>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }
    void SetMessages(std::vector<RecordedMessage> messages) { messages_ = std::move(messages); }

  private:
    MsgAnswer answer_;
    bool echo_ = true;
    std::vector<RecordedMessage> messages_;
};

}  // namespace ostrel::dump
