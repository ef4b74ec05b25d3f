// The "Entropy" window: the file's entropy block by block as a plot, with the
// sections and the overlay marked below it; a click shows that part of the file in
// the hex pane.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/EntropyBlocks.h"

class QLabel;

// The plot: one bar per block, 0 to 8 bits per byte from bottom to top, in the
// palette's colours; below it a band with each section and the overlay.
class EntropyPlot : public QWidget {
    Q_OBJECT

  public:
    explicit EntropyPlot(QWidget* parent = nullptr);
    void SetBlocks(ostrel::EntropyBlocks blocks);
    const ostrel::EntropyBlocks& Blocks() const { return blocks_; }
    // The block drawn at x (widget coordinates); -1 outside the plot.
    int64_t BlockAtX(int x) const;
    // The x coordinate of the middle of a block's bar.
    int XOfBlock(int64_t block) const;

    QSize sizeHint() const override { return {720, 300}; }

  signals:
    void BlockClicked(int64_t block);
    void BlockHovered(int64_t block);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QRect PlotRect() const;
    QRect BandRect() const;

    ostrel::EntropyBlocks blocks_;
};

class frmEntropy : public QDialog {
    Q_OBJECT

  public:
    frmEntropy(std::function<void(ostrel::ByteRange)> show_bytes, QWidget* parent = nullptr);

    // Works out the blocks of `image` (kept alive by `owner`) on a thread of its own.
    void Start(std::span<const uint8_t> image, std::shared_ptr<const void> owner,
               std::vector<ostrel::NamedRange> parts);
    bool Busy() const { return busy_; }
    EntropyPlot* Plot() const { return plot_; }
    QLabel* Status() const { return status_; }

  signals:
    void BlocksReady();

  private:
    void Describe(int64_t block);

    std::function<void(ostrel::ByteRange)> show_bytes_;
    bool busy_ = false;
    EntropyPlot* plot_ = nullptr;
    QLabel* status_ = nullptr;
};
