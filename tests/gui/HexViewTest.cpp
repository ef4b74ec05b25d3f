// The hex view pane under the offscreen platform: rows and their texts, scrolling
// to every row of a large range, selecting with mouse and keys and copying, show
// operations that reset or clear, and the pane in the main window after a click.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <memory>
#include <numeric>
#include <vector>

#include "AnalysisTreeModel.h"
#include "GuiTestMain.h"
#include "HexView.h"
#include "QtSettingsStore.h"
#include "frmMain.h"
#include "resources/HexDump.h"

namespace {

std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

QString CorpusFile(const QString& relative) {
    const QByteArray configured = qgetenv("OSTREL_CORPUS");
    const QString dir = configured.isEmpty() ? QStringLiteral("../shared/corpus")
                                             : QString::fromLocal8Bit(configured);
    const QFileInfo info(
        QDir(QDir(QStringLiteral(OSTREL_SOURCE_DIR)).absoluteFilePath(dir)).filePath(relative));
    return info.isFile() ? info.absoluteFilePath() : QString();
}

// The colour at a point given in device-independent pixels.
QColor Pixel(const QImage& image, QPoint point) {
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(qRound(point.x() * ratio), qRound(point.y() * ratio));
}

// True when every pixel of `area` has the colour `color`.
bool Filled(const QImage& image, const QRect& area, QColor color) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Pixel(image, {x, y}) != color) return false;
    return true;
}

}  // namespace

class HexViewTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void rowsOfASmallRange();
    void everyRowOfALargeRangeIsReachable();
    void selectsWithMouseAndKeysAndCopies();
    void showStartsAtTopAndEmptyShowClears();
    void highlightsAreDrawnUnderTheSelection();
    void windowShowsTheBytesOfTheClickedNode();

  private:
    std::unique_ptr<HexView> view_;
};

void HexViewTest::init() {
    view_ = std::make_unique<HexView>();
    view_->resize(630, 244);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
}

void HexViewTest::cleanup() {
    view_.reset();
}

void HexViewTest::rowsOfASmallRange() {
    std::vector<uint8_t> bytes = Counting(20);
    bytes[0] = 0x00;
    bytes[1] = 0x41;
    bytes[2] = 0xE9;
    view_->SetBytes(bytes);

    QCOMPARE(view_->RowCount(), 2);
    QCOMPARE(view_->VisibleRowText(0),
             QStringLiteral("0000000000  00 41 E9 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  "
                            ".A\u00E9............."));
    QCOMPARE(view_->VisibleRowText(1),
             QStringLiteral("0000000010  10 11 12 13                                      ...."));
    QCOMPARE(view_->VisibleRowText(2), QString());
    // The same text as the dump tool prints for these bytes.
    QCOMPARE(view_->VisibleRowText(0), QString::fromStdString(ostrel::HexRowText(bytes, 0)));

    // Cells of the hex grid and the character column line up row by row and stay
    // inside the pane's design width.
    const QRect first = view_->HexCellRect(0);
    const QRect last = view_->HexCellRect(15);
    QCOMPARE(view_->HexCellRect(16).top(), first.bottom() + 1);
    QCOMPARE(view_->CharCellRect(16).top(), first.bottom() + 1);
    QVERIFY(last.right() < view_->CharCellRect(0).left());
    QVERIFY(view_->CharCellRect(15).right() < 630);
    QVERIFY(view_->HexCellRect(20).isEmpty());
    QVERIFY(!view_->verticalScrollBar()->isEnabled() || view_->verticalScrollBar()->maximum() == 0);
}

void HexViewTest::everyRowOfALargeRangeIsReachable() {
    const std::vector<uint8_t> bytes = Counting(1'000'000);
    view_->SetBytes(bytes);
    const int page = view_->FullRowsPerPage();
    QVERIFY(page >= 10);
    const int64_t last_top = 62'500 - page;
    QCOMPARE(view_->verticalScrollBar()->maximum(), last_top);

    struct Step {
        Qt::Key key;
        int64_t top;
    };
    const Step steps[] = {
        {Qt::Key_Down, 1},        {Qt::Key_PageDown, 1 + page},
        {Qt::Key_Up, page},       {Qt::Key_PageUp, 0},
        {Qt::Key_Up, 0},          {Qt::Key_End, last_top},
        {Qt::Key_Down, last_top}, {Qt::Key_Home, 0},
    };
    view_->setFocus();
    for (const Step& s : steps) {
        QTest::keyClick(view_.get(), s.key);
        QCOMPARE(view_->TopRow(), s.top);
    }

    // At the end the last row, beyond what a 32000-row limit would reach, is in view.
    QTest::keyClick(view_.get(), Qt::Key_End);
    QCOMPARE(view_->VisibleRowText(page - 1).left(10), QStringLiteral("00000F4230"));
    QVERIFY(view_->VisibleRowText(page - 1).endsWith(QStringLiteral("0123456789:;<=>?")));
    QCOMPARE(view_->VisibleRowText(page), QString());

    // The wheel and the scroll bar move by rows too.
    view_->ScrollToRow(100);
    const QPoint centre = view_->viewport()->rect().center();
    QWheelEvent wheel(centre, view_->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_->viewport(), &wheel);
    QCOMPARE(view_->TopRow(), 100 + QApplication::wheelScrollLines());
    view_->verticalScrollBar()->setValue(40'000);
    QCOMPARE(view_->VisibleRowText(0).left(10), QStringLiteral("000009C400"));
}

void HexViewTest::selectsWithMouseAndKeysAndCopies() {
    std::vector<uint8_t> bytes = Counting(1000);
    const uint8_t head[] = {0x4D, 0x5A, 0x90, 0x00, 0x41};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    view_->SetBytes(bytes);
    QWidget* vp = view_->viewport();

    // Drag across the hex grid.
    QVERIFY(!view_->HasSelection());
    QTest::mousePress(vp, Qt::LeftButton, {}, view_->HexCellRect(0).center());
    QTest::mouseMove(vp, view_->HexCellRect(3).center());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, view_->HexCellRect(3).center());
    QCOMPARE(view_->SelectionFirst(), 0);
    QCOMPARE(view_->SelectionLast(), 3);
    QTest::keyClick(view_.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("4D 5A 90 00"));

    // Shift+click in the character column extends it, also backwards.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, view_->CharCellRect(17).center());
    QCOMPARE(view_->SelectionFirst(), 0);
    QCOMPARE(view_->SelectionLast(), 17);
    QTest::mouseClick(vp, Qt::LeftButton, {}, view_->CharCellRect(4).center());
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, view_->HexCellRect(2).center());
    QCOMPARE(view_->SelectionFirst(), 2);
    QCOMPARE(view_->SelectionLast(), 4);

    // The context menu's commands.
    view_->findChild<QAction*>(QStringLiteral("actCopyText"))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("..A"));
    view_->findChild<QAction*>(QStringLiteral("actCopyOffset"))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0000000002"));
    view_->findChild<QAction*>(QStringLiteral("actCopyHex"))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("90 00 41"));

    // Shift with the arrow keys moves the end of the selection.
    QTest::keyClick(view_.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(view_->SelectionLast(), 2 + 16);

    // Dragging below the pane selects on and scrolls down.
    QTest::mousePress(vp, Qt::LeftButton, {}, view_->HexCellRect(0).center());
    QMouseEvent below(QEvent::MouseMove,
                      QPointF(view_->HexCellRect(0).center().x(), vp->height() + 5),
                      vp->mapToGlobal(QPointF(0, vp->height() + 5)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(vp, &below);
    QTRY_VERIFY(view_->TopRow() > 0);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, view_->HexCellRect(view_->TopRow() * 16).center());
    QVERIFY(view_->SelectionLast() >= (view_->FullRowsPerPage() + 1) * 16);

    // Ctrl+A takes everything; copying it gives 1000 bytes of hex.
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view_->SelectionFirst(), 0);
    QCOMPARE(view_->SelectionLast(), 999);
    QTest::keyClick(view_.get(), Qt::Key_C, Qt::ControlModifier);
    const QString all = QApplication::clipboard()->text();
    QCOMPARE(all.size(), 1000 * 3 - 1);
    QVERIFY(all.startsWith(QStringLiteral("4D 5A 90 00 41 05 ")));
    QVERIFY(all.endsWith(QStringLiteral(" E6 E7")));

    // The selection is drawn in both areas.
    view_->ScrollToRow(0);
    view_->SetSelection(0, 0);
    const QImage image = view_->viewport()->grab().toImage();
    const QColor highlight = view_->palette().color(QPalette::Highlight);
    QCOMPARE(Pixel(image, view_->HexCellRect(0).topLeft()), highlight);
    QCOMPARE(Pixel(image, view_->CharCellRect(0).topLeft()), highlight);
    QCOMPARE(Pixel(image, view_->HexCellRect(1).topLeft()), QColor(Qt::white));
}

void HexViewTest::showStartsAtTopAndEmptyShowClears() {
    const std::vector<uint8_t> first = Counting(5000);
    const std::vector<uint8_t> second(3000, 0xAA);
    view_->SetBytes(first);
    view_->ScrollToRow(100);
    view_->SetSelection(1700, 1800);

    // The same range handed over again keeps its place.
    const std::vector<uint8_t> moved = first;
    view_->UpdateBytes(moved);
    QCOMPARE(view_->TopRow(), 100);
    QCOMPARE(view_->SelectionFirst(), 1700);
    QCOMPARE(view_->Bytes().data(), moved.data());
    // While the owner changes its bytes the pane touches none of them.
    view_->Suspend();
    QCOMPARE(view_->VisibleRowText(0), QString());
    QCOMPARE(view_->SelectionHexText(), QString());
    view_->viewport()->grab();
    view_->UpdateBytes(first);
    QCOMPARE(view_->TopRow(), 100);
    QCOMPARE(view_->VisibleRowText(0).left(10), QStringLiteral("0000000640"));
    QCOMPARE(view_->SelectionFirst(), 1700);

    view_->SetBytes(second);
    QCOMPARE(view_->TopRow(), 0);
    QCOMPARE(view_->verticalScrollBar()->value(), 0);
    QVERIFY(!view_->HasSelection());
    QCOMPARE(view_->VisibleRowText(0).left(14), QStringLiteral("0000000000  AA"));

    // Nothing to show: no rows, nothing to copy, and nothing of the old bytes drawn.
    view_->SetBytes({});
    QCOMPARE(view_->RowCount(), 0);
    QCOMPARE(view_->VisibleRowText(0), QString());
    QVERIFY(!view_->findChild<QAction*>(QStringLiteral("actCopyHex"))->isEnabled());
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(!view_->HasSelection());
    const QImage image = view_->viewport()->grab().toImage();
    view_->SetBytes(second);
    const QRect hex_area = view_->HexCellRect(0).united(view_->HexCellRect(16 * 5 + 15));
    view_->Clear();
    QVERIFY(Filled(image, hex_area, Qt::white));
    QVERIFY(Filled(image, QRect(0, 0, 60, 40), HexView::kOffsetBackground));
}

void HexViewTest::highlightsAreDrawnUnderTheSelection() {
    view_->SetBytes(Counting(1000));
    // Ordered, joined where they touch, cut to the bytes shown.
    view_->SetHighlights({{30, 35}, {10, 12}, {13, 14}, {990, 2000}, {-5, -1}});
    QCOMPARE(view_->Highlights(),
             (std::vector<HexView::IndexRange>{{10, 14}, {30, 35}, {990, 999}}));
    view_->SetSelection(31, 31);
    const QImage image = view_->viewport()->grab().toImage();
    const QColor amber = HexView::kHighlightBackground;
    const QColor selected = view_->palette().color(QPalette::Highlight);
    // Both areas, across the end of a row (30 and 31 end row 1, 32 to 35 start row 2).
    const std::pair<int64_t, QColor> cases[] = {
        {9, Qt::white}, {10, amber}, {14, amber}, {15, Qt::white}, {30, amber},
        {31, selected}, {32, amber}, {35, amber}, {36, Qt::white},
    };
    for (const auto& [index, colour] : cases) {
        QCOMPARE(Pixel(image, view_->HexCellRect(index).topLeft()), colour);
        QCOMPARE(Pixel(image, view_->CharCellRect(index).topLeft()), colour);
    }
    // Pages further down find their highlight too.
    view_->ScrollToRow(61);
    QCOMPARE(Pixel(view_->viewport()->grab().toImage(), view_->HexCellRect(995).topLeft()), amber);

    view_->SetBytes(Counting(1000));
    QVERIFY(view_->Highlights().empty());
}

void HexViewTest::windowShowsTheBytesOfTheClickedNode() {
    const QString path = CorpusFile(QStringLiteral("pe/rizin_Lab01-03.exe"));
    if (path.isEmpty()) QSKIP("corpus file pe/rizin_Lab01-03.exe not found (set OSTREL_CORPUS)");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();

    // Message boxes no test expects are closed, so that a failure cannot hang.
    QStringList boxes;
    QTimer watchdog;
    connect(&watchdog, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->reject();
        }
    });
    watchdog.start(200);
    QtSettingsStore settings;
    frmMain window(settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(LoadAndWait(window, path, false));

    auto* hex = window.findChild<HexView*>(QStringLiteral("HexView1"));
    QVERIFY(hex);
    QVERIFY(hex->isHidden());
    auto* tree = window.findChild<QTreeView*>(QStringLiteral("InfoTree"));
    const auto node = [tree](const QString& key) {
        const QAbstractItemModel* model = tree->model();
        const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole,
                                                  key, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return hits.isEmpty() ? QModelIndex() : hits.first();
    };

    // The second section: 652 bytes at 0x1000, the pane below the list.
    tree->setCurrentIndex(node(QStringLiteral("sec2")));
    QVERIFY(hex->isVisible());
    QCOMPARE(hex->Bytes().size(), 652u);
    QVERIFY(std::equal(hex->Bytes().begin(), hex->Bytes().end(),
                       reinterpret_cast<const uint8_t*>(contents.constData()) + 0x1000));
    QCOMPARE(hex->VisibleRowText(0).left(23), QStringLiteral("0000000000  83 1C EC 24"));
    hex->ScrollToRow(20);
    hex->SetSelection(0x200, 0x20F);
    // The scroll bars follow their ranges once the events are through.
    QTRY_VERIFY(!hex->horizontalScrollBar()->isVisible());
    window.grab().save(QStringLiteral("/tmp/ostrel-hex-window.png"));

    // Another section starts at its top; the same one clicked again does too.
    tree->setCurrentIndex(node(QStringLiteral("sec3")));
    QCOMPARE(hex->Bytes().size(), 512u);
    QCOMPARE(hex->TopRow(), 0);
    QVERIFY(!hex->HasSelection());

    // The group node keeps the pane as it is.
    hex->ScrollToRow(3);
    tree->setCurrentIndex(node(QStringLiteral("sections")));
    QVERIFY(hex->isVisible());
    QCOMPARE(hex->Bytes().size(), 512u);
    QCOMPARE(hex->TopRow(), 3);

    // The first section has no bytes in the file: the pane is empty, not stale.
    tree->setCurrentIndex(node(QStringLiteral("sec1")));
    QVERIFY(hex->isVisible());
    QCOMPARE(hex->RowCount(), 0);

    // A data stream shows the whole file.
    tree->setCurrentIndex(node(QStringLiteral("ads1")));
    QCOMPARE(hex->Bytes().size(), static_cast<size_t>(contents.size()));

    // Loading again empties the pane before anything else.
    QVERIFY(LoadAndWait(window, path, false));
    QVERIFY(hex->isHidden());
    QCOMPARE(hex->RowCount(), 0);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QStringLiteral("; "))));
}

int main(int argc, char** argv) {
    return RunGuiTest<HexViewTest>(argc, argv);
}

#include "HexViewTest.moc"
