#include "WidgetHost.h"

#include <QMessageBox>
#include <QString>

ostrel::MsgAnswer ShowMessageBox(QWidget* owner, std::string_view text, std::string_view title,
                                 ostrel::MsgIcon icon, ostrel::MsgButtons buttons) {
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
        case ostrel::MsgIcon::Information:
            qicon = QMessageBox::Information;
            break;
        case ostrel::MsgIcon::Warning:
            qicon = QMessageBox::Warning;
            break;
        case ostrel::MsgIcon::Question:
            qicon = QMessageBox::Question;
            break;
        case ostrel::MsgIcon::Error:
            qicon = QMessageBox::Critical;
            break;
        case ostrel::MsgIcon::None:
            break;
    }
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    switch (buttons) {
        case ostrel::MsgButtons::YesNo:
            shown = QMessageBox::Yes | QMessageBox::No;
            break;
        case ostrel::MsgButtons::YesNoCancel:
            shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case ostrel::MsgButtons::Ok:
            break;
    }
    if (title.empty()) title = ostrel::kDefaultTitle;
    QString body = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(qicon, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
                    body, shown, owner);
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    if (buttons == ostrel::MsgButtons::Ok) return ostrel::MsgAnswer::Ok;
    if (answer == QMessageBox::Yes) return ostrel::MsgAnswer::Yes;
    if (answer == QMessageBox::Cancel) return ostrel::MsgAnswer::Cancel;
    return ostrel::MsgAnswer::No;
}
