// The about box "Info about Ostrel": version, copyright, links to the maker's web
// page and e-mail address, and the check for a newer version over HTTP.
#pragma once

#include <QDialog>
#include <memory>

#include "WidgetHost.h"
#include "update/VersionCheck.h"

class QLabel;
class QPushButton;
class QtDownloadSocket;

namespace ostrel {
class SettingsStore;
}

class frmSplash : public QDialog {
    Q_OBJECT

  public:
    frmSplash(const ostrel::SettingsStore& settings, QWidget* owner);
    ~frmSplash() override;

    // "Check for Updates": a new check replaces an earlier one.
    void CheckForUpdates();
    // The check under way or done last (nullptr before the first click).
    ostrel::UpdateCheck* Check() const { return check_.get(); }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* MakeLabel(const QString& name, const QRect& place, const QString& text);

    WidgetHost host_;
    ostrel::AboutLinks links_;
    std::unique_ptr<QtDownloadSocket> socket_;
    std::unique_ptr<ostrel::UpdateCheck> check_;  // dropped before the socket
    QPushButton* cmd_update_ = nullptr;
    QPushButton* cmd_close_ = nullptr;
};
