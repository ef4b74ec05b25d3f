// Message boxes for the engine's questions, owned by a window, and a Host that
// shows them over a given window (the dialogs' own hosts).
#pragma once

#include <string_view>

#include "core/Host.h"

class QWidget;

// Shows `text` (CR LF line ends allowed) as plain text in a message box owned by
// `owner`, with the default title when `title` is empty.
ostrel::MsgAnswer ShowMessageBox(QWidget* owner, std::string_view text, std::string_view title,
                                 ostrel::MsgIcon icon, ostrel::MsgButtons buttons);

class WidgetHost : public ostrel::Host {
  public:
    explicit WidgetHost(QWidget* owner) : owner_(owner) {}
    ostrel::MsgAnswer MessageBox(std::string_view text, std::string_view title,
                                 ostrel::MsgIcon icon, ostrel::MsgButtons buttons) override {
        return ShowMessageBox(owner_, text, title, icon, buttons);
    }

  private:
    QWidget* owner_;
};
