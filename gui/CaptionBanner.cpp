#include "CaptionBanner.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <cmath>

namespace {

constexpr int kIconSize = 32;

// The file's own first icon. Reading icons out of executables is the engine's
// job and is not there yet; until it is, no file has an icon of its own and the
// banner shows the one the desktop associates with the file.
QPixmap OwnFirstIcon(const QString& /*path*/) {
    return {};
}

QPixmap DesktopIcon(const QString& path) {
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    return icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, kIconSize);
}

}  // namespace

CaptionBanner::CaptionBanner(QWidget* parent) : QWidget(parent) {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(12);
    font.setBold(true);
    setFont(font);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CaptionBanner::SetFile(const QString& path) {
    file_ = path;
    file_.remove(QChar(0));
    const QFileInfo info(file_);
    exists_ = !file_.isEmpty() && info.exists();
    icon_ = QPixmap();
    if (exists_) {
        icon_ = OwnFirstIcon(file_);
        if (icon_.isNull()) icon_ = DesktopIcon(file_);
    }
    update();
}

void CaptionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Black at the left edge to pure blue at the right, in steps of 1 %.
    for (int step = 0; step <= 100; ++step) {
        const double t = step / 100.0;
        const int x0 = static_cast<int>(std::lround(t * w));
        const int x1 = static_cast<int>(std::lround((t + 0.01) * w));
        painter.fillRect(x0, 0, x1 - x0, h, QColor(0, 0, static_cast<int>(std::lround(t * 255))));
    }
    if (!exists_) return;

    painter.setPen(Qt::white);
    painter.drawText(QRect(50, 8, std::max(0, w - 50), std::max(0, h - 8)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, file_);
    if (!icon_.isNull()) painter.drawPixmap(QRect(2, 4, kIconSize, kIconSize), icon_);
}
