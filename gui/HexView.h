// The hex view pane: a paged hex dump of a byte range with a column of row
// offsets (relative to the start of the range, or file offsets on request), a grid
// of two-digit hex values and a column of characters, with the selection and the
// highlighted ranges drawn behind them. It paints only the rows in view, straight from the
// bytes it was handed, and never copies them: it holds the handle that keeps them
// alive, when it is given one (the file image, a stream's bytes), and otherwise the
// owner keeps them alive and unchanged until it hands over others or clears the pane.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QStaticText>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class QAction;
class HexFindBar;

namespace ostrel {
class AnsiCodec;
}

class HexView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    // Background of the offsets column.
    static constexpr QColor kOffsetBackground{192, 192, 192};
    // Background of highlighted bytes: a light amber, apart from the selection's
    // palette colour, under the black text of the white grid in any palette.
    static constexpr QColor kHighlightBackground{255, 216, 110};

    // The pane's own look: black on white with grey offsets, or its dark
    // counterpart under a dark palette.
    struct Colours {
        QColor offsets, ground, text, lit;
    };
    static Colours ColoursFor(const QPalette& palette);

    explicit HexView(QWidget* parent = nullptr);
    ~HexView() override;

    // Shows `bytes` from their first row, without a selection. An empty range
    // clears the pane.
    void SetBytes(std::span<const uint8_t> bytes, std::shared_ptr<const void> keep_alive = {});
    // The same range handed over again (its memory may have moved): keeps the
    // scroll position and the selection. A range of another size is shown afresh.
    void UpdateBytes(std::span<const uint8_t> bytes, std::shared_ptr<const void> keep_alive = {});
    void Clear();
    // The owner is about to change or free the bytes (an analysis step runs): until
    // they are handed over again the pane draws and copies none of them.
    void Suspend();
    // The 8-bit code page of the character column (Windows-1252 until set).
    void SetCodec(const ostrel::AnsiCodec& codec);
    // The file offset of the first byte shown; -1 (what SetBytes sets) when the bytes
    // are not the file's (a stream's value).
    void SetFileOffset(int64_t offset);
    int64_t FileOffset() const { return file_offset_; }
    // The offsets column gives file offsets instead of offsets within the range,
    // where the bytes are the file's (the "File offsets" entry of the context menu).
    void SetShowFileOffsets(bool on);
    bool ShowsFileOffsets() const { return show_file_offsets_; }

    std::span<const uint8_t> Bytes() const { return bytes_; }
    int64_t RowCount() const;
    // The first row drawn, counted from 0.
    int64_t TopRow() const;
    void ScrollToRow(int64_t row);
    // Rows drawn, the last one possibly cut off; and the rows wholly in view.
    int RowsPerPage() const;
    int FullRowsPerPage() const;
    // The row `visible_row` places below the top as the pane shows it: offset, hex
    // digits and characters ("0000000010  4D 5A ...  MZ"); empty past the end.
    QString VisibleRowText(int visible_row) const;
    // Where byte `index` is drawn in the hex grid and in the character column, in
    // viewport coordinates; empty when it is not in view.
    QRect HexCellRect(int64_t index) const;
    QRect CharCellRect(int64_t index) const;

    // The selection as the first and last byte index; HasSelection() false when none.
    bool HasSelection() const { return anchor_ >= 0; }
    int64_t SelectionFirst() const;
    int64_t SelectionLast() const;
    void SetSelection(int64_t first, int64_t last);
    void SelectAll();
    void ClearSelection();
    // "4D 5A 90 00", the characters as the pane shows them, the offset of the first
    // selected byte relative to the range ("0000000010").
    QString SelectionHexText() const;
    QString SelectionCharText() const;
    QString SelectionOffsetText() const;

    // Byte ranges drawn highlighted, as first and last byte index: ordered, and
    // overlapping or touching ones joined; cut to the bytes shown. SetBytes clears them.
    using IndexRange = std::pair<int64_t, int64_t>;
    void SetHighlights(std::vector<IndexRange> ranges);
    void ClearHighlights();
    const std::vector<IndexRange>& Highlights() const { return highlights_; }
    // Scrolls byte `index` into view when it is not in view: its row comes a quarter
    // of a page below the top.
    void RevealByte(int64_t index);
    void CopyHex() const;
    void CopyText() const;
    // Copies the file offset of the first byte selected (its offset within the bytes
    // shown when they are not the file's).
    void CopyOffset() const;

    // The find bar below the bytes (Ctrl+F in the pane): OpenFind shows it with the
    // cursor in its pattern box; FindNext and FindPrevious look for its pattern after
    // or before the start of the selection (from the top when nothing is selected,
    // going round the ends once), select the match and scroll it into view. Without
    // a pattern they open the bar. A search of more than kSyncFindBytes runs on a
    // thread of its own; FindBusy() tells while it does.
    static constexpr int64_t kSyncFindBytes = int64_t{8} << 20;
    void OpenFind();
    void CloseFind();
    void FindNext();
    void FindPrevious();
    bool FindBusy() const { return find_busy_; }
    HexFindBar* FindBar() const { return find_bar_; }

    // Writes the selected bytes to `path`; false, with the reason in `error`, when
    // that fails. SaveSelectionAs asks for the file ("Save selection as...").
    bool SaveSelection(const QString& path, QString* error = nullptr) const;
    void SaveSelectionAs();

    QSize sizeHint() const override;

  signals:
    void SelectionChanged();
    // The "File offsets" entry was switched.
    void ShowFileOffsetsChanged(bool on);
    // "Disassemble here" was chosen for the byte at `index` of the bytes shown.
    void DisassembleRequested(int64_t index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void Find(bool forward);
    // The match found at `at` (-1: none) for a pattern of `size` bytes; `wrapped`
    // when the search went round an end of the bytes.
    void ShowFound(int64_t at, int64_t size, bool wrapped);
    void PlaceFindBar();
    void Measure();
    void UpdateScrollBars();
    void UpdateActions();
    // The byte under a viewport position, clamped into the range; -1 when empty.
    int64_t ByteAt(QPoint pos) const;
    void ExtendSelectionTo(int64_t index);
    void AutoScroll();
    int ContentWidth() const;
    QRect CellRect(int64_t index, int area_x) const;
    // The offsets column's text for row `row`, as the pane shows it.
    QString RowOffsetText(int64_t row) const;
    uint64_t ShownOffset(int64_t index) const;

    std::span<const uint8_t> bytes_;
    std::shared_ptr<const void> keep_alive_;
    bool suspended_ = false;
    std::array<QString, 256> chars_;
    std::array<QStaticText, 256> hex_texts_;
    std::array<QStaticText, 256> char_texts_;

    // Layout in device-independent pixels, from the font (12 px rows, 20 px hex
    // cells and 10 px character cells at 8.25 pt and 96 dpi).
    int row_height_ = 12;
    int hex_cell_ = 20;
    int char_cell_ = 10;
    int offset_x_ = 0;
    int offset_width_ = 81;
    int hex_x_ = 84;
    int hex_width_ = 337;
    int char_x_ = 424;
    int char_width_ = 177;
    int cell_pad_ = 4;
    int baseline_ = 10;

    int64_t file_offset_ = -1;
    bool show_file_offsets_ = false;
    std::vector<IndexRange> highlights_;

    int64_t anchor_ = -1;
    int64_t caret_ = -1;
    bool dragging_ = false;
    QPoint drag_pos_;
    QTimer auto_scroll_;

    QAction* copy_hex_ = nullptr;
    QAction* copy_text_ = nullptr;
    QAction* copy_offset_ = nullptr;
    QAction* select_all_ = nullptr;
    QAction* file_offsets_ = nullptr;
    QAction* save_selection_ = nullptr;

    HexFindBar* find_bar_ = nullptr;
    bool find_busy_ = false;
    // Counts the byte ranges handed over: a search that ran off the window's thread
    // is dropped when the bytes changed meanwhile.
    uint64_t bytes_generation_ = 0;
};
