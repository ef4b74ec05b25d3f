#include "CaptionBanner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Theme.h"

namespace {

constexpr int kIconSize = 32;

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
    icon_ = exists_ ? DesktopIcon(file_) : QPixmap();
    update();
}

void CaptionBanner::WarmUpDesktopIcons() {
    DesktopIcon(QCoreApplication::applicationFilePath());
}

int CaptionBanner::IconPixels() const {
    return std::max(kIconSize, static_cast<int>(std::lround(kIconSize * devicePixelRatioF())));
}

// On a dense screen the window asks for the member that fits the screen's pixels: a
// larger one is scaled down smoothly, a smaller one up without blurring its edges.
void CaptionBanner::SetOwnIcon(const ostrel::RgbaImage& icon) {
    if (!exists_ || icon.Empty()) return;
    const int side = IconPixels();
    QImage image =
        QImage(icon.pixels.data(), icon.width, icon.height, icon.width * 4, QImage::Format_RGBA8888)
            .copy();
    if (image.size() != QSize(side, side))
        image =
            image.scaled(side, side, Qt::IgnoreAspectRatio,
                         image.width() > side ? Qt::SmoothTransformation : Qt::FastTransformation);
    image.setDevicePixelRatio(static_cast<qreal>(side) / kIconSize);
    icon_ = QPixmap::fromImage(image);
    update();
}

void CaptionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Black at the left edge to pure blue at the right, in steps of 1 %; under a
    // dark palette the blue ends deeper, so the banner does not outshine the window.
    const int blue = IsDark(palette()) ? 150 : 255;
    for (int step = 0; step <= 100; ++step) {
        const double t = step / 100.0;
        const int x0 = static_cast<int>(std::lround(t * w));
        const int x1 = static_cast<int>(std::lround((t + 0.01) * w));
        painter.fillRect(x0, 0, x1 - x0, h, QColor(0, 0, static_cast<int>(std::lround(t * blue))));
    }
    if (!exists_) return;

    painter.setPen(Qt::white);
    painter.drawText(QRect(50, 8, std::max(0, w - 50), std::max(0, h - 8)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, file_);
    if (!icon_.isNull()) painter.drawPixmap(QRect(2, 4, kIconSize, kIconSize), icon_);
}
