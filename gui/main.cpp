// The desktop program: one main window, the file named on the command line loaded.
#include <QApplication>

#include "CommandLine.h"
#include "QtSettingsStore.h"
#include "TreeImages.h"
#include "frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VB and VBA Program Settings"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarn Ostrel"));
    QApplication::setWindowIcon(TreeImages::AppIcon());

    QtSettingsStore settings;
    const QString file = CommandLineText(app.arguments().mid(1));
    frmMain window(settings);
    window.show();
    if (!file.isEmpty()) window.LoadData(file, true);
    return app.exec();
}
