// The top-level window: the main form with a menu bar above it. The menus reach
// every command of the form, with their keys, and the window remembers its place
// and size and the theme chosen.
#pragma once

#include <QMainWindow>

#include "Theme.h"

class QActionGroup;
class frmMain;

namespace ostrel {
class SettingsStore;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(ostrel::SettingsStore& settings, QWidget* parent = nullptr);

    frmMain* Form() const { return form_; }
    // Applies a theme to the program and remembers it.
    void SetTheme(Theme theme);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateMenus();
    QAction* Command(QMenu* menu, const QString& name, const QString& text,
                     const QKeySequence& keys = {});

    ostrel::SettingsStore& settings_;
    frmMain* form_ = nullptr;
    QActionGroup* themes_ = nullptr;
};

// The theme the settings hold, applied to the application (at start-up, before the
// first window).
void ApplyStoredTheme(const ostrel::SettingsStore& settings);
