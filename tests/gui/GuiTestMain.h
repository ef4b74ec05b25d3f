// The main function every window test program shares: settings go to a fresh
// folder, never to the user's own; without a display the tests draw offscreen.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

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
