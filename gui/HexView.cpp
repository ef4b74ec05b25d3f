#include "HexView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "HexFindBar.h"
#include "OffThread.h"
#include "Theme.h"
#include "core/AnsiText.h"
#include "core/BytePattern.h"
#include "core/Text.h"
#include "resources/HexDump.h"

namespace {

constexpr int kPerRow = ostrel::kHexBytesPerRow;
// Design sizes at 8.25 pt and 96 dpi, where the font is 11 pixels high.
constexpr double kDesignFontPixels = 11.0;
constexpr int kRowHeight = 12;
constexpr int kHexCell = 20;
constexpr int kCharCell = 10;
constexpr int kOffsetWidth = 81;
constexpr int kHexWidth = 337;
constexpr int kCharWidth = 177;
constexpr int kGap = 3;
constexpr QSize kDesignSize(630, 244);
constexpr int kAutoScrollMs = 50;

QFont PaneFont() {
    QFont font;
    if (QFontDatabase::hasFamily(QStringLiteral("Verdana"))) {
        font = QFont(QStringLiteral("Verdana"));
    } else {
        // Every cell is placed by itself, but a fixed-pitch face keeps the
        // characters of a row evenly spaced like the hex digits above them.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    font.setPointSizeF(8.25);
    return font;
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

HexView::HexView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(PaneFont());
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);

    auto_scroll_.setInterval(kAutoScrollMs);
    connect(&auto_scroll_, &QTimer::timeout, this, &HexView::AutoScroll);

    auto action = [this](const QString& name, const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    copy_hex_ = action(QStringLiteral("actCopyHex"), tr("Copy as Hex"), &HexView::CopyHex);
    copy_text_ = action(QStringLiteral("actCopyText"), tr("Copy as Text"), &HexView::CopyText);
    copy_offset_ = action(QStringLiteral("actCopyOffset"), tr("Copy Offset"), &HexView::CopyOffset);
    select_all_ = action(QStringLiteral("actSelectAll"), tr("Select All"), &HexView::SelectAll);
    // Shown in the menu only; the keys are handled in keyPressEvent.
    copy_hex_->setShortcut(QKeySequence::Copy);
    select_all_->setShortcut(QKeySequence::SelectAll);
    for (QAction* a : {copy_hex_, select_all_})
        a->setShortcutContext(Qt::WidgetShortcut);
    file_offsets_ = new QAction(tr("File offsets"), this);
    file_offsets_->setObjectName(QStringLiteral("actFileOffsets"));
    file_offsets_->setCheckable(true);
    connect(file_offsets_, &QAction::toggled, this, [this](bool on) {
        if (on == show_file_offsets_) return;
        SetShowFileOffsets(on);
        emit ShowFileOffsetsChanged(on);
    });

    save_selection_ = action(QStringLiteral("actSaveSelection"), tr("Save selection as..."),
                             &HexView::SaveSelectionAs);

    find_bar_ = new HexFindBar(this);
    find_bar_->hide();
    connect(find_bar_, &HexFindBar::FindRequested, this, &HexView::Find);
    connect(find_bar_, &HexFindBar::CloseRequested, this, &HexView::CloseFind);

    SetCodec(ostrel::AnsiCodec::Default());
    Measure();
    UpdateActions();
}

HexView::~HexView() = default;

// ---- Content ---------------------------------------------------------------------

void HexView::SetBytes(std::span<const uint8_t> bytes, std::shared_ptr<const void> keep_alive) {
    bytes_ = bytes;
    keep_alive_ = std::move(keep_alive);
    ++bytes_generation_;
    suspended_ = false;
    file_offset_ = -1;
    highlights_.clear();
    anchor_ = caret_ = -1;
    dragging_ = false;
    auto_scroll_.stop();
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateActions();
    viewport()->update();
    emit SelectionChanged();
}

void HexView::UpdateBytes(std::span<const uint8_t> bytes, std::shared_ptr<const void> keep_alive) {
    if (bytes.size() != bytes_.size()) {
        SetBytes(bytes, std::move(keep_alive));
        return;
    }
    bytes_ = bytes;
    keep_alive_ = std::move(keep_alive);
    ++bytes_generation_;
    if (std::exchange(suspended_, false)) UpdateActions();
    viewport()->update();
}

void HexView::Suspend() {
    suspended_ = true;
    ++bytes_generation_;
    UpdateActions();
}

void HexView::Clear() {
    SetBytes({});
}

void HexView::SetCodec(const ostrel::AnsiCodec& codec) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        chars_[b] = FromUtf8(ostrel::HexCharText(byte, codec));
        hex_texts_[b].setText(FromUtf8(ostrel::HexByteText(byte)));
        char_texts_[b].setText(chars_[b]);
    }
    for (int b = 0; b < 256; ++b) {
        hex_texts_[b].setTextFormat(Qt::PlainText);
        char_texts_[b].setTextFormat(Qt::PlainText);
        hex_texts_[b].prepare(QTransform(), font());
        char_texts_[b].prepare(QTransform(), font());
    }
    viewport()->update();
}

void HexView::SetFileOffset(int64_t offset) {
    if (offset == file_offset_) return;
    file_offset_ = offset;
    viewport()->update();
}

void HexView::SetShowFileOffsets(bool on) {
    show_file_offsets_ = on;
    if (file_offsets_->isChecked() != on) {
        const QSignalBlocker blocker(file_offsets_);
        file_offsets_->setChecked(on);
    }
    viewport()->update();
}

uint64_t HexView::ShownOffset(int64_t index) const {
    const bool file = show_file_offsets_ && file_offset_ >= 0;
    return static_cast<uint64_t>(file ? file_offset_ + index : index);
}

QString HexView::RowOffsetText(int64_t row) const {
    if (!show_file_offsets_ || file_offset_ < 0) return FromUtf8(ostrel::HexRowOffsetText(row));
    return FromUtf8(ostrel::HexPadded(ShownOffset(row * kPerRow), 10));
}

void HexView::SetHighlights(std::vector<IndexRange> ranges) {
    const int64_t size = static_cast<int64_t>(bytes_.size());
    std::sort(ranges.begin(), ranges.end());
    highlights_.clear();
    for (auto [first, last] : ranges) {
        first = std::max<int64_t>(first, 0);
        last = std::min(last, size - 1);
        if (first > last) continue;
        if (!highlights_.empty() && first <= highlights_.back().second + 1)
            highlights_.back().second = std::max(highlights_.back().second, last);
        else
            highlights_.emplace_back(first, last);
    }
    viewport()->update();
}

void HexView::ClearHighlights() {
    if (highlights_.empty()) return;
    highlights_.clear();
    viewport()->update();
}

void HexView::RevealByte(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(bytes_.size())) return;
    const int64_t row = index / kPerRow;
    if (row >= TopRow() && row < TopRow() + FullRowsPerPage()) return;
    ScrollToRow(row - FullRowsPerPage() / 4);
}

int64_t HexView::RowCount() const {
    return ostrel::HexRowCount(static_cast<int64_t>(bytes_.size()));
}

// ---- Scrolling -------------------------------------------------------------------

int64_t HexView::TopRow() const {
    return verticalScrollBar()->value();
}

void HexView::ScrollToRow(int64_t row) {
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<int64_t>(row, 0, INT_MAX)));
}

int HexView::RowsPerPage() const {
    return std::max(1, (viewport()->height() + row_height_ - 1) / row_height_);
}

int HexView::FullRowsPerPage() const {
    return std::max(1, viewport()->height() / row_height_);
}

void HexView::UpdateScrollBars() {
    // The last row can come up to the bottom of the pane; every byte is reachable.
    const int64_t last_top = std::max<int64_t>(0, RowCount() - FullRowsPerPage());
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, static_cast<int>(std::min<int64_t>(last_top, INT_MAX)));
    v->setSingleStep(1);
    v->setPageStep(FullRowsPerPage());
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, ContentWidth() - viewport()->width()));
    h->setSingleStep(char_cell_);
    h->setPageStep(std::max(1, viewport()->width()));
}

void HexView::scrollContentsBy(int, int) {
    viewport()->update();
}

void HexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    PlaceFindBar();
    UpdateScrollBars();
}

HexView::Colours HexView::ColoursFor(const QPalette& palette) {
    if (IsDark(palette))
        return {QColor(70, 70, 74), QColor(30, 30, 30), QColor(220, 220, 220), QColor(120, 92, 20)};
    return {kOffsetBackground, Qt::white, Qt::black, kHighlightBackground};
}

void HexView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (int b = 0; b < 256; ++b) {
            hex_texts_[b].prepare(QTransform(), font());
            char_texts_[b].prepare(QTransform(), font());
        }
        Measure();
        UpdateScrollBars();
        viewport()->update();
    }
}

// ---- Layout and painting ---------------------------------------------------------

void HexView::Measure() {
    const QFontMetrics fm(font());
    const double scale = std::max(1.0, QFontInfo(font()).pixelSize() / kDesignFontPixels);
    auto scaled = [scale](int px) { return static_cast<int>(std::lround(px * scale)); };
    row_height_ = std::max(scaled(kRowHeight), fm.ascent() + fm.descent() - 1);
    hex_cell_ = std::max(scaled(kHexCell), fm.horizontalAdvance(QStringLiteral("00")) + 4);
    char_cell_ = std::max(scaled(kCharCell), fm.horizontalAdvance(QLatin1Char('0')) + 2);
    cell_pad_ = scaled(kGap);
    const int gap = scaled(kGap);
    offset_x_ = 0;
    offset_width_ = std::max(scaled(kOffsetWidth),
                             fm.horizontalAdvance(QStringLiteral("0000000000")) + 2 * cell_pad_);
    hex_x_ = offset_x_ + offset_width_ + gap;
    hex_width_ = std::max(scaled(kHexWidth), kPerRow * hex_cell_ + 2 * cell_pad_);
    char_x_ = hex_x_ + hex_width_ + gap;
    char_width_ = std::max(scaled(kCharWidth), kPerRow * char_cell_ + 2 * cell_pad_);
    // Text centred in its row; a tall font may reach into the row's neighbours.
    baseline_ = (row_height_ + fm.ascent() - fm.descent()) / 2;
}

int HexView::ContentWidth() const {
    return char_x_ + char_width_;
}

QSize HexView::sizeHint() const {
    return kDesignSize;
}

QRect HexView::CellRect(int64_t index, int area_x) const {
    if (index < 0 || index >= static_cast<int64_t>(bytes_.size())) return {};
    const int64_t visible_row = index / kPerRow - TopRow();
    if (visible_row < 0 || visible_row >= RowsPerPage()) return {};
    const int col = static_cast<int>(index % kPerRow);
    const int cell = area_x == hex_x_ ? hex_cell_ : char_cell_;
    const int x = area_x + cell_pad_ + col * cell - horizontalScrollBar()->value();
    return QRect(x, static_cast<int>(visible_row) * row_height_, cell, row_height_);
}

QRect HexView::HexCellRect(int64_t index) const {
    return CellRect(index, hex_x_);
}

QRect HexView::CharCellRect(int64_t index) const {
    return CellRect(index, char_x_);
}

void HexView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const int h = viewport()->height();
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    p.translate(-horizontalScrollBar()->value(), 0);
    const Colours colours = ColoursFor(palette());
    p.fillRect(QRect(offset_x_, 0, offset_width_, h), colours.offsets);
    p.fillRect(QRect(hex_x_, 0, hex_width_, h), colours.ground);
    p.fillRect(QRect(char_x_, 0, char_width_, h), colours.ground);
    if (bytes_.empty() || suspended_) return;

    p.setFont(font());
    const QFontMetrics fm(font());
    const int text_top = baseline_ - fm.ascent();
    const bool focused = hasFocus();
    const QColor highlight =
        palette().color(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    const QColor highlighted_text =
        palette().color(focused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
    const int64_t size = static_cast<int64_t>(bytes_.size());
    const int64_t sel_first = HasSelection() ? SelectionFirst() : -1;
    const int64_t sel_last = HasSelection() ? SelectionLast() : -2;

    const int first_visible = std::max(0, event->rect().top() / row_height_);
    const int last_visible = std::min(RowsPerPage() - 1, event->rect().bottom() / row_height_);
    auto fill = [&](int r, int64_t first, int64_t from, int64_t to, const QColor& colour) {
        const int c0 = static_cast<int>(from - first);
        const int n = static_cast<int>(to - from + 1);
        const int y = r * row_height_;
        p.fillRect(QRect(hex_x_ + cell_pad_ + c0 * hex_cell_, y, n * hex_cell_, row_height_),
                   colour);
        p.fillRect(QRect(char_x_ + cell_pad_ + c0 * char_cell_, y, n * char_cell_, row_height_),
                   colour);
    };
    // The highlights and the selection first, in both areas, so that no fill covers
    // text drawn before; the selection above the highlights. The highlights are
    // ordered and apart: the first one a row meets is found by a binary search.
    if (!highlights_.empty()) {
        const int64_t page_first = (TopRow() + first_visible) * kPerRow;
        auto h = std::lower_bound(
            highlights_.begin(), highlights_.end(), page_first,
            [](const IndexRange& range, int64_t index) { return range.second < index; });
        for (int r = first_visible; r <= last_visible && h != highlights_.end(); ++r) {
            const int64_t first = (TopRow() + r) * kPerRow;
            const int64_t last = std::min(first + kPerRow, size) - 1;
            for (; h != highlights_.end() && h->first <= last; ++h) {
                fill(r, first, std::max(h->first, first), std::min(h->second, last), colours.lit);
                if (h->second > last) break;  // it goes on in the next row
            }
        }
    }
    for (int r = first_visible; r <= last_visible; ++r) {
        const int64_t first = (TopRow() + r) * kPerRow;
        const int64_t s0 = std::max(sel_first, first);
        const int64_t s1 = std::min({sel_last, first + kPerRow - 1, size - 1});
        if (s0 <= s1) fill(r, first, s0, s1, highlight);
    }
    const int offset_text_x =
        offset_x_ + (offset_width_ - fm.horizontalAdvance(QStringLiteral("0000000000"))) / 2;
    for (int r = first_visible; r <= last_visible; ++r) {
        const int64_t row = TopRow() + r;
        const int64_t first = row * kPerRow;
        if (first >= size) break;
        const int y = r * row_height_;
        p.setPen(colours.text);
        p.drawText(offset_text_x, y + baseline_, RowOffsetText(row));
        const int count = static_cast<int>(std::min<int64_t>(kPerRow, size - first));
        for (int c = 0; c < count; ++c) {
            const int64_t index = first + c;
            const uint8_t byte = bytes_[static_cast<size_t>(index)];
            p.setPen(index >= sel_first && index <= sel_last ? highlighted_text : colours.text);
            const QStaticText& hex = hex_texts_[byte];
            const QStaticText& ch = char_texts_[byte];
            const int hx = hex_x_ + cell_pad_ + c * hex_cell_ +
                           (hex_cell_ - static_cast<int>(hex.size().width())) / 2;
            const int cx = char_x_ + cell_pad_ + c * char_cell_ +
                           (char_cell_ - static_cast<int>(ch.size().width())) / 2;
            p.drawStaticText(hx, y + text_top, hex);
            p.drawStaticText(cx, y + text_top, ch);
        }
    }
}

QString HexView::VisibleRowText(int visible_row) const {
    const int64_t row = TopRow() + visible_row;
    if (suspended_ || visible_row < 0 || visible_row >= RowsPerPage() || row >= RowCount())
        return {};
    // The layout of the dump tool's rows, with the pane's own characters.
    const int64_t first = row * kPerRow;
    const int64_t last = std::min<int64_t>(first + kPerRow, static_cast<int64_t>(bytes_.size()));
    QString hex, chars;
    for (int64_t i = first; i < first + kPerRow; ++i) {
        if (i < last) {
            const uint8_t byte = bytes_[static_cast<size_t>(i)];
            hex += hex_texts_[byte].text();
            chars += chars_[byte];
        } else {
            hex += QStringLiteral("  ");
        }
        hex += QLatin1Char(' ');
    }
    return RowOffsetText(row) + QStringLiteral("  ") + hex + QLatin1Char(' ') + chars;
}

// ---- Selection and copying -------------------------------------------------------

int64_t HexView::SelectionFirst() const {
    return HasSelection() ? std::min(anchor_, caret_) : -1;
}

int64_t HexView::SelectionLast() const {
    return HasSelection() ? std::max(anchor_, caret_) : -1;
}

void HexView::SetSelection(int64_t first, int64_t last) {
    const int64_t size = static_cast<int64_t>(bytes_.size());
    if (size == 0) return;
    anchor_ = std::clamp<int64_t>(first, 0, size - 1);
    caret_ = std::clamp<int64_t>(last, 0, size - 1);
    UpdateActions();
    viewport()->update();
    emit SelectionChanged();
}

void HexView::SelectAll() {
    SetSelection(0, static_cast<int64_t>(bytes_.size()) - 1);
}

void HexView::ClearSelection() {
    if (!HasSelection()) return;
    anchor_ = caret_ = -1;
    UpdateActions();
    viewport()->update();
    emit SelectionChanged();
}

void HexView::ExtendSelectionTo(int64_t index) {
    if (index < 0) return;
    if (!HasSelection()) anchor_ = index;
    if (caret_ == index) return;
    caret_ = index;
    UpdateActions();
    viewport()->update();
    emit SelectionChanged();
}

QString HexView::SelectionHexText() const {
    if (!HasSelection() || suspended_) return {};
    const auto first = static_cast<size_t>(SelectionFirst());
    const auto count = static_cast<size_t>(SelectionLast()) - first + 1;
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString text(static_cast<qsizetype>(count * 3 - 1), Qt::Uninitialized);
    QChar* out = text.data();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes_[first + i];
        if (i != 0) *out++ = u' ';
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 0x0F];
    }
    return text;
}

QString HexView::SelectionCharText() const {
    if (!HasSelection() || suspended_) return {};
    QString text;
    text.reserve(static_cast<qsizetype>(SelectionLast() - SelectionFirst() + 1));
    for (int64_t i = SelectionFirst(); i <= SelectionLast(); ++i)
        text += chars_[bytes_[static_cast<size_t>(i)]];
    return text;
}

QString HexView::SelectionOffsetText() const {
    if (!HasSelection()) return {};
    return FromUtf8(ostrel::HexPadded(ShownOffset(SelectionFirst()), 10));
}

void HexView::CopyHex() const {
    if (HasSelection() && !suspended_) QApplication::clipboard()->setText(SelectionHexText());
}

void HexView::CopyText() const {
    if (HasSelection() && !suspended_) QApplication::clipboard()->setText(SelectionCharText());
}

void HexView::CopyOffset() const {
    if (!HasSelection() || suspended_) return;
    // The file offset of the first byte selected, whatever the offsets column shows;
    // bytes that are not the file's have their offset within the bytes shown.
    const int64_t first = SelectionFirst();
    QApplication::clipboard()->setText(FromUtf8(ostrel::HexPadded(
        static_cast<uint64_t>(file_offset_ >= 0 ? file_offset_ + first : first), 10)));
}

void HexView::UpdateActions() {
    const bool selected = HasSelection() && !suspended_;
    copy_hex_->setEnabled(selected);
    copy_text_->setEnabled(selected);
    copy_offset_->setEnabled(selected);
    save_selection_->setEnabled(selected);
    select_all_->setEnabled(!bytes_.empty() && !suspended_);
}

// ---- Keyboard and mouse ----------------------------------------------------------

void HexView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Find)) {
        OpenFind();
        return;
    }
    if (event->key() == Qt::Key_F3) {
        if (event->modifiers() & Qt::ShiftModifier)
            FindPrevious();
        else
            FindNext();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopyHex();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const int64_t size = static_cast<int64_t>(bytes_.size());
    const int page = FullRowsPerPage();
    // With Shift the keys move the end of the selection; without, they scroll.
    if (event->modifiers() & Qt::ShiftModifier && size > 0) {
        int64_t caret = HasSelection() ? caret_ : TopRow() * kPerRow;
        switch (event->key()) {
            case Qt::Key_Left:
                caret -= 1;
                break;
            case Qt::Key_Right:
                caret += 1;
                break;
            case Qt::Key_Up:
                caret -= kPerRow;
                break;
            case Qt::Key_Down:
                caret += kPerRow;
                break;
            case Qt::Key_PageUp:
                caret -= int64_t{page} * kPerRow;
                break;
            case Qt::Key_PageDown:
                caret += int64_t{page} * kPerRow;
                break;
            case Qt::Key_Home:
                caret = 0;
                break;
            case Qt::Key_End:
                caret = size - 1;
                break;
            default:
                QAbstractScrollArea::keyPressEvent(event);
                return;
        }
        caret = std::clamp<int64_t>(caret, 0, size - 1);
        if (!HasSelection()) anchor_ = std::clamp<int64_t>(TopRow() * kPerRow, 0, size - 1);
        ExtendSelectionTo(caret);
        const int64_t row = caret / kPerRow;
        if (row < TopRow()) ScrollToRow(row);
        if (row >= TopRow() + page) ScrollToRow(row - page + 1);
        return;
    }
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_Up:
            v->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Down:
            v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            v->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            v->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case Qt::Key_Home:
            v->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        case Qt::Key_End:
            v->triggerAction(QAbstractSlider::SliderToMaximum);
            break;
        case Qt::Key_Escape:
            ClearSelection();
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}

int64_t HexView::ByteAt(QPoint pos) const {
    const int64_t size = static_cast<int64_t>(bytes_.size());
    if (size == 0) return -1;
    const int x = pos.x() + horizontalScrollBar()->value();
    // Left of the middle of the gap between the areas counts as the hex grid.
    const int boundary = (hex_x_ + hex_width_ + char_x_) / 2;
    const int area_x = x < boundary ? hex_x_ : char_x_;
    const int cell = x < boundary ? hex_cell_ : char_cell_;
    const int64_t col = std::clamp<int64_t>(FloorDiv(x - area_x - cell_pad_, cell), 0, kPerRow - 1);
    const int64_t row = std::clamp<int64_t>(TopRow() + FloorDiv(pos.y(), row_height_), 0,
                                            std::max<int64_t>(0, RowCount() - 1));
    return std::min(row * kPerRow + col, size - 1);
}

void HexView::mousePressEvent(QMouseEvent* event) {
    const int64_t index = ByteAt(event->position().toPoint());
    if (index < 0) return;
    if (event->button() == Qt::LeftButton) {
        if (event->modifiers() & Qt::ShiftModifier && HasSelection()) {
            ExtendSelectionTo(index);
        } else {
            SetSelection(index, index);
        }
        dragging_ = true;
        drag_pos_ = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        // The context menu acts on the byte clicked unless it is already selected.
        if (!HasSelection() || index < SelectionFirst() || index > SelectionLast())
            SetSelection(index, index);
    }
}

void HexView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    drag_pos_ = event->position().toPoint();
    const bool outside = drag_pos_.y() < 0 || drag_pos_.y() >= viewport()->height();
    if (outside && !auto_scroll_.isActive()) auto_scroll_.start();
    if (!outside) auto_scroll_.stop();
    ExtendSelectionTo(ByteAt(drag_pos_));
}

void HexView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        auto_scroll_.stop();
    }
}

void HexView::AutoScroll() {
    if (!dragging_) {
        auto_scroll_.stop();
        return;
    }
    QScrollBar* v = verticalScrollBar();
    if (drag_pos_.y() < 0) v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (drag_pos_.y() >= viewport()->height())
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ExtendSelectionTo(ByteAt(drag_pos_));
}

void HexView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(copy_hex_);
    menu.addAction(copy_text_);
    menu.addAction(copy_offset_);
    menu.addAction(save_selection_);
    menu.addSeparator();
    menu.addAction(select_all_);
    menu.addSeparator();
    menu.addAction(file_offsets_);
    menu.addSeparator();
    const int64_t at = ByteAt(event->pos());
    QAction* disassemble = menu.addAction(tr("Disassemble here"));
    disassemble->setObjectName(QStringLiteral("actDisassembleHere"));
    disassemble->setEnabled(at >= 0 && at < static_cast<int64_t>(Bytes().size()));
    connect(disassemble, &QAction::triggered, this, [this, at] { emit DisassembleRequested(at); });
    menu.exec(event->globalPos());
}

// ---- Saving the selection --------------------------------------------------------

bool HexView::SaveSelection(const QString& path, QString* error) const {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    if (!HasSelection() || suspended_) return fail(tr("No bytes are selected."));
    const auto first = static_cast<size_t>(SelectionFirst());
    const auto count = static_cast<size_t>(SelectionLast()) - first + 1;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    const auto* data = reinterpret_cast<const char*>(bytes_.data() + first);
    if (file.write(data, static_cast<qint64>(count)) != static_cast<qint64>(count))
        return fail(file.errorString());
    if (!file.commit()) return fail(file.errorString());
    return true;
}

void HexView::SaveSelectionAs() {
    if (!HasSelection() || suspended_) return;
    // The dialog asks before a file is replaced.
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save selection as"), QString(), tr("All files (*)"));
    if (path.isEmpty()) return;
    QString error;
    if (!SaveSelection(path, &error))
        QMessageBox::warning(this, tr("Save selection"),
                             tr("Could not write \"%1\":\n%2").arg(path, error));
}

// ---- Finding bytes ---------------------------------------------------------------

void HexView::PlaceFindBar() {
    const int height = find_bar_->isHidden() ? 0 : find_bar_->sizeHint().height();
    setViewportMargins(0, 0, 0, height);
    if (height) {
        const QRect v = viewport()->geometry();
        find_bar_->setGeometry(v.left(), v.bottom() + 1, v.width(), height);
    }
}

void HexView::OpenFind() {
    // A short selection is what the user most likely looks for next.
    if (find_bar_->Pattern().isEmpty() && HasSelection() && !suspended_ &&
        SelectionLast() - SelectionFirst() < 32) {
        find_bar_->SetMode(ostrel::PatternMode::Hex);
        find_bar_->SetPattern(SelectionHexText());
    }
    if (find_bar_->isHidden()) {
        find_bar_->show();
        PlaceFindBar();
        UpdateScrollBars();
    }
    find_bar_->FocusPattern();
}

void HexView::CloseFind() {
    if (find_bar_->isHidden()) return;
    find_bar_->hide();
    PlaceFindBar();
    UpdateScrollBars();
    setFocus(Qt::OtherFocusReason);
}

void HexView::FindNext() {
    Find(true);
}

void HexView::FindPrevious() {
    Find(false);
}

void HexView::Find(bool forward) {
    if (find_busy_) return;
    if (find_bar_->Pattern().isEmpty()) {
        OpenFind();
        return;
    }
    if (find_bar_->isHidden()) {
        find_bar_->show();
        PlaceFindBar();
        UpdateScrollBars();
    }
    std::string error;
    const auto pattern = ostrel::ParseBytePattern(
        find_bar_->Pattern().toStdString(), find_bar_->Mode(), find_bar_->IgnoreCase(), error);
    if (!pattern) {
        find_bar_->ShowMessage(QString::fromStdString(error));
        return;
    }
    if (bytes_.empty() || suspended_) {
        find_bar_->ShowMessage(tr("Not found"));
        return;
    }
    const auto size = static_cast<int64_t>(bytes_.size());
    const int64_t from = forward ? (HasSelection() ? SelectionFirst() + 1 : 0)
                                 : (HasSelection() ? SelectionFirst() - 1 : size - 1);
    // From the selection to the end in the direction of the search, then once
    // round from the other end.
    auto search = [forward, from, size](std::span<const uint8_t> bytes,
                                        const ostrel::BytePattern& p) {
        int64_t at =
            forward ? ostrel::FindForward(bytes, p, from) : ostrel::FindBackward(bytes, p, from);
        if (at >= 0) return std::make_pair(at, false);
        at = forward ? ostrel::FindForward(bytes, p, 0) : ostrel::FindBackward(bytes, p, size - 1);
        return std::make_pair(at, at >= 0);
    };
    const auto length = static_cast<int64_t>(pattern->Size());
    if (size <= kSyncFindBytes || !keep_alive_) {
        const auto [at, wrapped] = search(bytes_, *pattern);
        ShowFound(at, length, wrapped);
        return;
    }
    // A large range: the window goes on answering while the bytes are searched.
    // The handle keeps them alive; the result is dropped if others are shown by then.
    find_busy_ = true;
    find_bar_->ShowMessage(tr("Searching..."));
    const uint64_t generation = bytes_generation_;
    RunOffThread<std::pair<int64_t, bool>>(
        this,
        [bytes = bytes_, keep = keep_alive_, p = *pattern, search] {
            (void)keep;  // held until the search is done
            return search(bytes, p);
        },
        [this, generation, length](std::pair<int64_t, bool> result) {
            find_busy_ = false;
            if (generation != bytes_generation_) {
                find_bar_->ShowMessage({});
                return;
            }
            ShowFound(result.first, length, result.second);
        });
}

void HexView::ShowFound(int64_t at, int64_t size, bool wrapped) {
    if (at < 0) {
        find_bar_->ShowMessage(tr("Not found"));
        return;
    }
    SetSelection(at, at + size - 1);
    RevealByte(at);
    find_bar_->ShowMessage(wrapped ? tr("Went round the end") : QString());
}
