// Finding bytes and taking data out of the window, under the offscreen platform:
// the hex pane's find bar, copying and saving detail rows, the hex selection and
// resources, the order a header click gives a size column, and tooltips on cells
// cut short.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <memory>
#include <vector>

#include "AnalysisTreeModel.h"
#include "ClippedTextDelegate.h"
#include "DetailListModel.h"
#include "GuiTestMain.h"
#include "HexFindBar.h"
#include "HexView.h"
#include "ListActions.h"
#include "QtSettingsStore.h"
#include "core/ListExport.h"
#include "frmMain.h"

namespace {

void Put16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A W3 container of three files whose sizes sort differently as texts and as
// values: "2.0 kB", "100.0 Bytes", "512.0 Bytes" (rows in name order).
QByteArray W3File() {
    QByteArray b(0x80, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = '\x80';
    b.append("W3");
    Put16(b, 0x400);
    Put16(b, 3);
    b.append(QByteArray(10, '\0'));
    const struct {
        const char* name;
        uint32_t offset, size;
    } files[] = {{"VMM     ", 0x100, 512}, {"VDD     ", 0x300, 2048}, {"VKD     ", 0x900, 100}};
    for (const auto& f : files) {
        b.append(f.name, 8);
        Put32(b, f.offset);
        Put32(b, f.size);
    }
    b.append(QByteArray(64, '\0'));
    return b;
}

void AddResource(QByteArray& file, int type, int name, const QByteArray& data, int flags = 0x1030,
                 int language = 0x0409) {
    Put32(file, static_cast<uint32_t>(data.size()));
    Put32(file, 32);
    Put16(file, 0xFFFF);
    Put16(file, type);
    Put16(file, 0xFFFF);
    Put16(file, name);
    Put32(file, 0);
    Put16(file, flags);
    Put16(file, language);
    Put32(file, 0);
    Put32(file, 0);
    file.append(data);
    while (file.size() % 4 != 0)
        file.append('\0');
}

QByteArray PngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class DataOutTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findNextAndPreviousSelectTheMatch();
    void findBarTellsBadPatternsAndMisses();
    void largeSearchRunsOffTheWindowThread();
    void copyPutsSelectedRowsOnTheClipboardAsTsv();
    void saveWritesTheListShownAsCsvAndJson();
    void headerClickSortsSizesByValue();
    void hexSelectionIsCopiedAndSaved();
    void resourceBytesAndPictureAreSaved();
    void clippedCellsGetATooltip();

  private:
    QString Write(const QString& name, const QByteArray& bytes);
    void Select(const QString& key);
    QTreeView* Tree() const { return window_->findChild<QTreeView*>(QStringLiteral("InfoTree")); }
    QTableView* List() const { return window_->findChild<QTableView*>(QStringLiteral("InfoList")); }
    QStringList Column(int column) const;
    // The window as drawn, into $OSTREL_SCREENSHOTS when set.
    void Screenshot(const QString& name) const;

    QTemporaryDir dir_;
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<frmMain> window_;
    MessageBoxCatcher watchdog_;
};

QString DataOutTest::Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return {};
    return path;
}

void DataOutTest::Select(const QString& key) {
    const QAbstractItemModel* model = Tree()->model();
    const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole, key,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY2(!hits.isEmpty(), qPrintable(key));
    Tree()->setCurrentIndex(hits.first());
}

QStringList DataOutTest::Column(int column) const {
    QStringList cells;
    const QAbstractItemModel* model = List()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, column).data().toString();
    return cells;
}

void DataOutTest::Screenshot(const QString& name) const {
    SaveScreenshot(*window_, name);
}

void DataOutTest::initTestCase() {
    QVERIFY(dir_.isValid());
}

void DataOutTest::init() {
    QVERIFY(OpenTestWindow(settings_, window_, watchdog_));
}

void DataOutTest::cleanup() {
    CloseTestWindow(settings_, window_, watchdog_);
    QCOMPARE(watchdog_.boxes, QStringList());
}

void DataOutTest::findNextAndPreviousSelectTheMatch() {
    // Calls at 5 and 40, "Ab" at 20; a match far down a large range at 900000.
    std::vector<uint8_t> bytes(1000000, 0);
    bytes[5] = bytes[40] = bytes[900000] = 0xE8;
    bytes[20] = 'A';
    bytes[21] = 'b';
    HexView view;
    view.resize(630, 244);
    view.SetBytes(bytes);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    HexFindBar* bar = view.FindBar();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->PatternBox()->hasFocus());
    QVERIFY2(bar->geometry().top() >= view.viewport()->geometry().bottom(),
             "the bar lies below the rows, not over them");
    bar->SetPattern(QStringLiteral("E8 ?? ?? ?? ??"));

    struct Step {
        bool forward;
        int64_t first;
        const char* message;
    };
    const Step steps[] = {{true, 5, ""},
                          {true, 40, ""},
                          {true, 900000, ""},
                          {true, 5, "Went round the end"},
                          {false, 900000, "Went round the end"},
                          {false, 40, ""},
                          {false, 5, ""}};
    for (const Step& step : steps) {
        if (step.forward)
            view.FindNext();
        else
            view.FindPrevious();
        QCOMPARE(view.SelectionFirst(), step.first);
        QCOMPARE(view.SelectionLast(), step.first + 4);
        QCOMPARE(bar->Message(), QString::fromUtf8(step.message));
        const int64_t row = step.first / 16;
        QVERIFY2(row >= view.TopRow() && row < view.TopRow() + view.FullRowsPerPage(),
                 "the match is scrolled into view");
    }
    // F3 and Shift+F3 in the pane, Enter in the pattern box.
    QTest::keyClick(&view, Qt::Key_F3);
    QCOMPARE(view.SelectionFirst(), 40);
    QTest::keyClick(&view, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(view.SelectionFirst(), 5);
    QTest::keyClick(bar->PatternBox(), Qt::Key_Return);
    QCOMPARE(view.SelectionFirst(), 40);

    // Text in either case.
    bar->SetMode(ostrel::PatternMode::Text);
    bar->SetPattern(QStringLiteral("aB"));
    view.FindPrevious();
    QCOMPARE(bar->Message(), QStringLiteral("Not found"));
    QCOMPARE(view.SelectionFirst(), 40);  // no match in the case typed
    bar->SetIgnoreCase(true);
    view.FindPrevious();
    QCOMPARE(view.SelectionFirst(), 20);
    QCOMPARE(view.SelectionLast(), 21);

    QTest::keyClick(bar->PatternBox(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
}

void DataOutTest::findBarTellsBadPatternsAndMisses() {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    HexView view;
    view.SetBytes(bytes);
    view.FindNext();  // no pattern yet: the bar opens
    QVERIFY(!view.FindBar()->isHidden());
    view.SetSelection(1, 1);
    struct Case {
        const char* pattern;
        const char* message;
    };
    const Case cases[] = {{"01 0", "odd number of hex digits in \"0\""},
                          {"05", "Not found"},
                          {"??", "the pattern has no byte that is not a wildcard"}};
    for (const Case& c : cases) {
        view.FindBar()->SetPattern(QString::fromUtf8(c.pattern));
        view.FindNext();
        QCOMPARE(view.FindBar()->Message(), QString::fromUtf8(c.message));
        QCOMPARE(view.SelectionFirst(), 1);  // the selection stays
    }
}

void DataOutTest::largeSearchRunsOffTheWindowThread() {
    auto bytes = std::make_shared<std::vector<uint8_t>>(HexView::kSyncFindBytes * 2, 0x11);
    const int64_t at = static_cast<int64_t>(bytes->size()) - 3;
    (*bytes)[static_cast<size_t>(at)] = 0x22;
    HexView view;
    view.SetBytes(*bytes, bytes);
    view.FindBar()->SetPattern(QStringLiteral("22 11"));
    view.FindNext();
    QVERIFY(view.FindBusy());
    view.FindNext();  // asked again meanwhile: ignored
    QTRY_VERIFY(!view.FindBusy());
    QCOMPARE(view.SelectionFirst(), at);

    // Bytes handed over during the search: its result is dropped.
    view.SetSelection(0, 0);
    view.FindNext();
    QVERIFY(view.FindBusy());
    const std::vector<uint8_t> other(16, 0x22);
    view.SetBytes(other);
    QTRY_VERIFY(!view.FindBusy());
    QVERIFY(!view.HasSelection());
}

void DataOutTest::copyPutsSelectedRowsOnTheClipboardAsTsv() {
    ostrel::DetailList list;
    list.ColumnAdd(0, "Name", 80);
    list.ColumnAdd(1, "Value", 80);
    list.AddRow({"a", "1"});
    list.AddRow({"b", "two\twords"});
    list.AddRow({"c", "3"});
    DetailListModel model(list);
    QTableView table;
    table.setModel(&model);
    InstallListActions(&table);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    table.selectionModel()->select(model.index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.selectionModel()->select(model.index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("b\ttwo words\nc\t3\n"));
    CopyAllRows(&table);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("Name\tValue\na\t1\nb\ttwo words\nc\t3\n"));
}

void DataOutTest::saveWritesTheListShownAsCsvAndJson() {
    QVERIFY(LoadAndWait(*window_, Write(QStringLiteral("w3.bin"), W3File()), false));
    Select(QStringLiteral("w3"));
    const QString csv = dir_.filePath(QStringLiteral("w3.csv"));
    QString error;
    QVERIFY2(window_->SaveViewAs(csv, ostrel::ListFormat::Csv, &error), qPrintable(error));
    QCOMPARE(ReadAll(csv), QByteArray("File,Offset,Size\r\n"
                                      "VDD     ,0x300,2.0 kB\r\n"
                                      "VKD     ,0x900,100.0 Bytes\r\n"
                                      "VMM     ,0x100,512.0 Bytes\r\n"));
    const QString json = dir_.filePath(QStringLiteral("w3.json"));
    QVERIFY(window_->SaveViewAs(json, ostrel::ListFormat::Json, &error));
    const QJsonArray rows = QJsonDocument::fromJson(ReadAll(json)).array();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].toObject()[QStringLiteral("Size")].toString(), QStringLiteral("100.0 Bytes"));
    QCOMPARE(rows[1].toObject().keys().size(), 3);

    // A file that cannot be written says why, and nothing is left behind.
    const QString bad = dir_.filePath(QStringLiteral("no/such/folder/w3.csv"));
    QVERIFY(!window_->SaveViewAs(bad, ostrel::ListFormat::Csv, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(bad));
}

void DataOutTest::headerClickSortsSizesByValue() {
    QVERIFY(LoadAndWait(*window_, Write(QStringLiteral("w3.bin"), W3File()), false));
    Select(QStringLiteral("w3"));
    QHeaderView* header = List()->horizontalHeader();
    header->setSortIndicator(2, Qt::AscendingOrder);
    QCOMPARE(Column(2), (QStringList{QStringLiteral("100.0 Bytes"), QStringLiteral("512.0 Bytes"),
                                     QStringLiteral("2.0 kB")}));
    header->setSortIndicator(2, Qt::DescendingOrder);
    QCOMPARE(Column(0), (QStringList{QStringLiteral("VDD     "), QStringLiteral("VMM     "),
                                     QStringLiteral("VKD     ")}));
    // The offsets, "0x100" and so on, by value as well.
    header->setSortIndicator(1, Qt::DescendingOrder);
    QCOMPARE(Column(1), (QStringList{QStringLiteral("0x900"), QStringLiteral("0x300"),
                                     QStringLiteral("0x100")}));
}

void DataOutTest::hexSelectionIsCopiedAndSaved() {
    const std::vector<uint8_t> bytes = {0x4D, 0x5A, 0x90, 0x00, 0x03};
    HexView view;
    view.SetBytes(bytes);
    view.SetSelection(1, 3);
    const QString path = dir_.filePath(QStringLiteral("selection.bin"));
    QString error;
    QVERIFY2(view.SaveSelection(path, &error), qPrintable(error));
    QCOMPARE(ReadAll(path), QByteArray("\x5A\x90\x00", 3));

    // The window's copy command follows the focus: the hex pane's bytes as hex text.
    QVERIFY(LoadAndWait(*window_, Write(QStringLiteral("w3.bin"), W3File()), false));
    window_->ShowWholeFile(true);
    auto* hex = window_->findChild<HexView*>(QStringLiteral("HexView1"));
    QVERIFY(hex->isVisible());
    hex->SetSelection(0, 1);
    QApplication::setActiveWindow(window_.get());
    hex->setFocus();
    QTRY_VERIFY(hex->hasFocus());
    window_->CopySelection();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("4D 5A"));
    // The find bar of the window's pane, over the whole file: the W3 header at 0x80.
    hex->OpenFind();
    hex->FindBar()->SetPattern(QStringLiteral("57 33 ?? 04"));
    hex->FindNext();
    QCOMPARE(hex->SelectionFirst(), 0x80);
    QCOMPARE(hex->FindBar()->Message(), QString());
    Screenshot(QStringLiteral("hex-find-bar"));

    // Elsewhere, the rows selected in the table shown.
    List()->setFocus();
    List()->selectRow(0);
    window_->CopySelection();
    QVERIFY(QApplication::clipboard()->text().endsWith(QLatin1Char('\n')));
    QVERIFY(QApplication::clipboard()->text().contains(QLatin1Char('\t')));
}

void DataOutTest::resourceBytesAndPictureAreSaved() {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    image.setPixelColor(1, 0, QColor(0, 255, 0, 128));
    const QByteArray png = PngOf(image);
    QByteArray res;
    AddResource(res, 0, 0, {}, 0, 0);
    AddResource(res, 10, 4, png);
    AddResource(res, 10, 5,
                QByteArray("\x01\x02\x03"
                           "ABC",
                           6));
    QVERIFY(LoadAndWait(*window_, Write(QStringLiteral("pictures.res"), res), false));
    QString error;
    QVERIFY2(!window_->SaveResourceBytes(dir_.filePath(QStringLiteral("none.bin")), &error),
             "no resource is shown yet");

    Select(QStringLiteral("nRC Datar1"));
    const QString bytes_path = dir_.filePath(QStringLiteral("r1.bin"));
    QVERIFY2(window_->SaveResourceBytes(bytes_path, &error), qPrintable(error));
    QCOMPARE(ReadAll(bytes_path), png);
    const QString png_path = dir_.filePath(QStringLiteral("r1.png"));
    QVERIFY2(window_->SavePicture(png_path, 0, &error), qPrintable(error));
    const QImage saved = QImage(png_path).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(saved.size(), QSize(2, 1));
    QCOMPARE(saved.pixelColor(0, 0), QColor(255, 0, 0, 255));
    QCOMPARE(saved.pixelColor(1, 0), QColor(0, 255, 0, 128));

    Select(QStringLiteral("nRC Datar2"));
    QVERIFY(window_->SaveResourceBytes(bytes_path, &error));
    QCOMPARE(ReadAll(bytes_path), QByteArray("\x01\x02\x03"
                                             "ABC",
                                             6));
    QVERIFY(!window_->SavePicture(png_path, 0, &error));
    QCOMPARE(error, QStringLiteral("No picture is shown."));

    // A right-click on a resource in the tree shows it and offers its commands.
    Select(QStringLiteral("rfile"));
    const QModelIndexList leaf = Tree()->model()->match(
        Tree()->model()->index(0, 0), AnalysisTreeModel::kKeyRole, QStringLiteral("nRC Datar1"), 1,
        Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!leaf.isEmpty());
    Tree()->scrollTo(leaf.first());
    const QPoint at = Tree()->visualRect(leaf.first()).center();
    QStringList offered;
    QTimer::singleShot(0, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                offered << a->text();
            menu->close();
        }
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, Tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Tree()->viewport(), &click);
    QCOMPARE(offered, (QStringList{QStringLiteral("Save resource bytes as..."),
                                   QStringLiteral("Save picture as PNG...")}));
    QCOMPARE(Tree()->currentIndex(), leaf.first());
}

void DataOutTest::clippedCellsGetATooltip() {
    ostrel::DetailList list;
    list.ColumnAdd(0, "Name", 60);
    list.AddRow({"a rather long text that a narrow column cuts short"});
    list.AddRow({"short"});
    DetailListModel model(list);
    QTableView table;
    table.setModel(&model);
    InstallListActions(&table);
    table.horizontalHeader()->resizeSection(0, 60);
    table.resize(600, 200);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    auto* delegate = qobject_cast<ClippedTextDelegate*>(table.itemDelegate());
    QVERIFY(delegate);
    const QModelIndex long_cell = model.index(0, 0), short_cell = model.index(1, 0);
    QCOMPARE(delegate->ClippedText(&table, long_cell), QString::fromStdString(list.Field(0, 0)));
    QCOMPARE(delegate->ClippedText(&table, short_cell), QString());

    // The tooltip event over the cell shows the whole text, and none over one that fits.
    const QPoint pos = table.visualRect(long_cell).center();
    QHelpEvent help(QEvent::ToolTip, pos, table.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(table.viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QString::fromStdString(list.Field(0, 0)));
    const QPoint short_pos = table.visualRect(short_cell).center();
    QHelpEvent short_help(QEvent::ToolTip, short_pos, table.viewport()->mapToGlobal(short_pos));
    QApplication::sendEvent(table.viewport(), &short_help);
    QTRY_VERIFY(!QToolTip::isVisible());

    // Wide enough, the long text fits too.
    table.horizontalHeader()->resizeSection(0, 500);
    QCOMPARE(delegate->ClippedText(&table, long_cell), QString());

    // The analysis tree: a caption wider than the tree is cut short.
    QVERIFY(LoadAndWait(*window_, Write(QStringLiteral("w3.bin"), W3File()), false));
    auto* tree_delegate = qobject_cast<ClippedTextDelegate*>(Tree()->itemDelegate());
    QVERIFY(tree_delegate);
    const QModelIndex first = Tree()->model()->index(0, 0);
    QCOMPARE(tree_delegate->ClippedText(Tree(), first), QString());
    Tree()->resize(40, Tree()->height());
    QCOMPARE(tree_delegate->ClippedText(Tree(), first), first.data().toString());
}

int main(int argc, char** argv) {
    return RunGuiTest<DataOutTest>(argc, argv);
}

#include "DataOutTest.moc"
