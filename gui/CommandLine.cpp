#include "CommandLine.h"

QString CommandLineText(const QStringList& arguments) {
    QString text = arguments.join(QLatin1Char(' '));
    if (!text.isEmpty() && text.front() == QLatin1Char('"'))
        text = text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
    return text;
}
