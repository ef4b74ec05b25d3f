// The main function every window test program shares: settings go to a fresh
// folder, never to the user's own; without a display the tests draw offscreen.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "QtSettingsStore.h"
#include "Theme.h"
#include "frmMain.h"

// Runs the event loop until the window has taken in every load asked for (a load
// runs on a worker thread); false when that takes longer than `timeout_ms`.
inline bool WaitLoaded(frmMain& window, int timeout_ms = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (window.IsLoading()) {
        if (clock.hasExpired(timeout_ms)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Loads a file in the window as the user does, and waits until it is shown.
inline bool LoadAndWait(frmMain& window, const QString& path, bool menu_update) {
    window.LoadData(path, menu_update);
    return WaitLoaded(window);
}

// Notes and accepts every message box that comes up while it runs: a box would
// otherwise wait for an answer no test gives.
class MessageBoxCatcher : public QObject {
  public:
    MessageBoxCatcher() {
        timer_.setInterval(100);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->accept();
            }
        });
    }
    // Starts watching with no box noted.
    void start() {
        boxes.clear();
        timer_.start();
    }
    void stop() { timer_.stop(); }

    QStringList boxes;

  private:
    QTimer timer_;
};

// A fresh main window for a test function, with settings of its own and `boxes`
// watching for message boxes: called from init(); false when the window never shows.
inline bool OpenTestWindow(std::unique_ptr<QtSettingsStore>& settings,
                           std::unique_ptr<frmMain>& window, MessageBoxCatcher& boxes) {
    boxes.start();
    settings = std::make_unique<QtSettingsStore>();
    window = std::make_unique<frmMain>(*settings);
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

// Closes what OpenTestWindow opened: called from cleanup().
inline void CloseTestWindow(std::unique_ptr<QtSettingsStore>& settings,
                            std::unique_ptr<frmMain>& window, MessageBoxCatcher& boxes) {
    window.reset();
    settings.reset();
    boxes.stop();
}

// Saves `widget` as drawn to $OSTREL_SCREENSHOTS/NAME.png when that folder is set.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const QByteArray dir = qgetenv("OSTREL_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    widget.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
}

template <typename Test>
int RunGuiTest(int argc, char** argv,
               const QString& organization = QStringLiteral("VB and VBA Program Settings"),
               const QString& application = QStringLiteral("Quarn Ostrel")) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // OSTREL_THEME=dark (or light) draws the windows of a screenshot run in that theme.
    if (const QString theme = qEnvironmentVariable("OSTREL_THEME"); !theme.isEmpty())
        ApplyTheme(ThemeFromName(theme));
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
