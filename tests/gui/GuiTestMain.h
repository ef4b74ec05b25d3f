// The main function every window test program shares: settings go to a fresh
// folder, never to the user's own; without a display the tests draw offscreen.
#pragma once

#include <QApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

template <typename Test>
int RunGuiTest(int argc, char** argv,
               const QString& organization = QStringLiteral("VB and VBA Program Settings"),
               const QString& application = QStringLiteral("Quarn Ostrel")) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
