#include "frmEntropy.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "OffThread.h"

namespace {

constexpr int kMargin = 30;      // left of the plot: the scale
constexpr int kBandHeight = 22;  // the sections' band below the plot
constexpr double kMaxEntropy = 8.0;

QString HexOffset(int64_t value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

}  // namespace

EntropyPlot::EntropyPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("plotEntropy"));
    setMouseTracking(true);
    setMinimumSize(320, 160);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void EntropyPlot::SetBlocks(ostrel::EntropyBlocks blocks) {
    blocks_ = std::move(blocks);
    update();
}

QRect EntropyPlot::PlotRect() const {
    return QRect(kMargin, 12, std::max(1, width() - kMargin - 8),
                 std::max(1, height() - 20 - kBandHeight - 6));
}

QRect EntropyPlot::BandRect() const {
    const QRect plot = PlotRect();
    return QRect(plot.left(), plot.bottom() + 6, plot.width(), kBandHeight);
}

int64_t EntropyPlot::BlockAtX(int x) const {
    const QRect plot = PlotRect();
    const int64_t count = static_cast<int64_t>(blocks_.entropy.size());
    if (count == 0 || x < plot.left() || x > plot.right()) return -1;
    return std::min<int64_t>(count - 1, int64_t{x - plot.left()} * count / plot.width());
}

int EntropyPlot::XOfBlock(int64_t block) const {
    const QRect plot = PlotRect();
    const int64_t count = std::max<int64_t>(1, static_cast<int64_t>(blocks_.entropy.size()));
    return plot.left() + static_cast<int>((2 * block + 1) * plot.width() / (2 * count));
}

void EntropyPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect plot = PlotRect();
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    // The scale: 0, 4 and 8 bits per byte.
    p.setPen(pal.color(QPalette::Text));
    for (int bits = 0; bits <= 8; bits += 4) {
        const int y = plot.bottom() - static_cast<int>(bits / kMaxEntropy * (plot.height() - 1));
        p.drawText(QRect(0, y - 8, kMargin - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(bits));
        p.setPen(pal.color(QPalette::Midlight));
        p.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        p.setPen(pal.color(QPalette::Text));
    }
    const int64_t count = static_cast<int64_t>(blocks_.entropy.size());
    const int64_t size = std::max<int64_t>(1, blocks_.file_size);
    // The sections and the overlay: alternating shades in the band, their starts as
    // lines through the plot.
    const QRect band = BandRect();
    for (size_t i = 0; i < blocks_.regions.size(); ++i) {
        const ostrel::NamedRange& r = blocks_.regions[i];
        const int x0 = band.left() + static_cast<int>(r.range.offset * band.width() / size);
        const int x1 =
            band.left() +
            static_cast<int>(std::min(size, r.range.offset + r.range.length) * band.width() / size);
        const QRect part(x0, band.top(), std::max(1, x1 - x0), band.height());
        const bool overlay = r.name == "Overlay";
        p.fillRect(part, overlay ? pal.color(QPalette::Dark)
                                 : (i % 2 ? pal.color(QPalette::AlternateBase)
                                          : pal.color(QPalette::Button)));
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(part.adjusted(0, 0, -1, -1));
        p.drawLine(x0, plot.top() + 1, x0, plot.bottom() - 1);
        p.setPen(overlay ? pal.color(QPalette::BrightText) : pal.color(QPalette::ButtonText));
        p.drawText(part.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                   p.fontMetrics().elidedText(QString::fromLatin1(r.name.c_str()), Qt::ElideRight,
                                              std::max(0, part.width() - 4)));
    }
    if (count == 0) return;
    // The blocks: a filled area under the line of their entropies.
    QPolygonF line;
    line.reserve(count + 2);
    line << QPointF(plot.left(), plot.bottom());
    for (int64_t i = 0; i < count; ++i) {
        const double y = plot.bottom() - blocks_.entropy[static_cast<size_t>(i)] / kMaxEntropy *
                                             (plot.height() - 1);
        const double x0 = plot.left() + double(i) * plot.width() / count;
        const double x1 = plot.left() + double(i + 1) * plot.width() / count;
        line << QPointF(x0, y) << QPointF(x1, y);
    }
    line << QPointF(plot.right(), plot.bottom());
    QColor fill = pal.color(QPalette::Highlight);
    fill.setAlpha(110);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(QPen(pal.color(QPalette::Highlight), 1.5));
    p.drawPolygon(line);
}

void EntropyPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int64_t block = BlockAtX(event->position().toPoint().x());
    if (block >= 0) emit BlockClicked(block);
}

void EntropyPlot::mouseMoveEvent(QMouseEvent* event) {
    emit BlockHovered(BlockAtX(event->position().toPoint().x()));
}

frmEntropy::frmEntropy(std::function<void(ostrel::ByteRange)> show_bytes, QWidget* parent)
    : QDialog(parent), show_bytes_(std::move(show_bytes)) {
    setObjectName(QStringLiteral("frmEntropy"));
    setWindowTitle(tr("Entropy"));
    setWindowFlag(Qt::Tool);
    resize(760, 340);
    plot_ = new EntropyPlot(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plot_, 1);
    layout->addWidget(status_);
    connect(plot_, &EntropyPlot::BlockHovered, this, &frmEntropy::Describe);
    connect(plot_, &EntropyPlot::BlockClicked, this, [this](int64_t block) {
        Describe(block);
        const ostrel::ByteRange range = plot_->Blocks().Block(static_cast<size_t>(block));
        if (range.length > 0) show_bytes_(range);
    });
}

void frmEntropy::Start(std::span<const uint8_t> image, std::shared_ptr<const void> owner,
                       std::vector<ostrel::NamedRange> parts) {
    busy_ = true;
    status_->setText(tr("Working out the entropy..."));
    RunOffThread<ostrel::EntropyBlocks>(
        this,
        [image, owner = std::move(owner), parts = std::move(parts)] {
            return ostrel::BlockEntropy(image, parts);
        },
        [this](ostrel::EntropyBlocks blocks) {
            busy_ = false;
            status_->setText(tr("%1 blocks of %2 bytes; click a block to show its bytes")
                                 .arg(blocks.entropy.size())
                                 .arg(blocks.block_size));
            plot_->SetBlocks(std::move(blocks));
            emit BlocksReady();
        });
}

void frmEntropy::Describe(int64_t block) {
    const ostrel::EntropyBlocks& blocks = plot_->Blocks();
    if (block < 0 || static_cast<size_t>(block) >= blocks.entropy.size()) return;
    const ostrel::ByteRange r = blocks.Block(static_cast<size_t>(block));
    const int owner = ostrel::RangeIndex(blocks.regions).Find(r.offset);
    status_->setText(
        tr("Block %1: %2 to %3, entropy %4%5")
            .arg(block)
            .arg(HexOffset(r.offset), HexOffset(r.offset + r.length - 1))
            .arg(blocks.entropy[static_cast<size_t>(block)], 0, 'f', 3)
            .arg(owner < 0 ? QString()
                           : QStringLiteral(" (") +
                                 QString::fromLatin1(
                                     blocks.regions[static_cast<size_t>(owner)].name.c_str()) +
                                 QStringLiteral(")")));
}
