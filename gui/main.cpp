// The desktop program: one main window, the file named on the command line loaded.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "CommandLine.h"
#include "MainWindow.h"
#include "QtSettingsStore.h"
#include "TreeImages.h"
#include "frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VB and VBA Program Settings"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarn Ostrel"));
    QApplication::setWindowIcon(TreeImages::AppIcon());

    QtSettingsStore settings;
    QString file = CommandLineText(app.arguments().mid(1));
    // A relative path is kept as the absolute path of the same file, so the recent-file
    // list and the banner still name it after the working folder changes.
    if (!file.isEmpty() && QFileInfo(file).isRelative())
        file = QDir::cleanPath(QDir::current().absoluteFilePath(file));
    ApplyStoredTheme(settings);
    MainWindow window(settings);
    window.show();
    if (!file.isEmpty()) window.Form()->LoadData(file, true);
    return app.exec();
}
