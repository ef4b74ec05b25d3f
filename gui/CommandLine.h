// The command line as the program sees it: one text.
#pragma once

#include <QString>
#include <QStringList>

// The arguments (without the program name) joined by one space. A text that
// starts with a double quote loses its first and its last character, whatever
// that last character is.
QString CommandLineText(const QStringList& arguments);
