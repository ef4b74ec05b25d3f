// The whole-file windows of the main window: the strings (filtered, each row
// lighting its bytes in the hex pane), the disassembly (starting points, following
// a call, "Disassemble here" from the hex pane) and the entropy plot (a click shows
// its block), opened from the "Tools" menu on a PE file built here; and the load
// limit setting, which decides which files get the question of a large file.
// With OSTREL_SCREENSHOTS set, each window is saved there as a picture.

// Before Qt, whose "slots" keyword would rename a member of the builder.
#include "PeBuilder.h"

#include "GuiTestMain.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "AnalysisTreeModel.h"
#include "HexView.h"
#include "QtSettingsStore.h"
#include "app/Context.h"
#include "frmDisassembly.h"
#include "frmEntropy.h"
#include "frmMain.h"
#include "frmStrings.h"

namespace {

using ostrel::test::Bytes;
using ostrel::test::PeBuilder;
using Highlights = std::vector<HexView::IndexRange>;

// How the window's place label starts for a file offset: "0x40A: ".
QString Place(int64_t offset) {
    return QStringLiteral("0x") + QString::number(offset, 16).toUpper() + QStringLiteral(": ");
}

// Code that calls forward at 0x401000, an export at 0x401010, a TLS callback at
// 0x401020, a string in ".rdata" and a UTF-16LE one in the overlay.
Bytes ScanPe() {
    PeBuilder b;
    const Bytes code = {0x55, 0x8B, 0xEC, 0xE8, 0x08, 0x00, 0x00, 0x00, 0x5D, 0xC3};
    std::copy(code.begin(), code.end(), b.code.begin());
    b.AddExports(1, {0x1010}, {{"Func", 0}});
    b.AddTls({0x401020});
    b.AddString("DataStringForTheList");
    Bytes file = b.Build();
    for (const char c : std::string("OverlayText"))
        file.insert(file.end(), {static_cast<uint8_t>(c), 0});
    file.insert(file.end(), 0x100, 0xCC);
    return file;
}

// Code at 0x401000 that calls KERNEL32.dll!ExitProcess through its slot, then at
// 0x401006 calls 0x401010, which jumps back to 0x401000.
Bytes ImportPe() {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    const size_t descriptor = b.dirs[1].first - PeBuilder::kDataRva;
    uint32_t first_thunk = 0;
    for (int i = 3; i >= 0; --i)
        first_thunk = first_thunk << 8 | b.data[descriptor + 16 + static_cast<size_t>(i)];
    const uint32_t slot = static_cast<uint32_t>(b.image_base) + first_thunk;
    const Bytes code = {0xFF,
                        0x15,
                        static_cast<uint8_t>(slot),
                        static_cast<uint8_t>(slot >> 8),
                        static_cast<uint8_t>(slot >> 16),
                        static_cast<uint8_t>(slot >> 24),
                        0xE8,
                        0x05,
                        0x00,
                        0x00,
                        0x00};
    std::copy(code.begin(), code.end(), b.code.begin());
    b.code[0x10] = 0xEB, b.code[0x11] = 0xEE;
    return b.Build();
}

}  // namespace

class ScanPanesTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void toolsMenuFollowsTheNavigation();
    void stringsListFiltersAndLightsBytes();
    void disassemblyListsStartsAndFollowsCalls();
    void disassemblyNamesImportsGoesBackAndFindsReferences();
    void entropyPlotShowsTheBlockClicked();
    void loadLimitSettingDecidesTheQuestion();

  private:
    void Load(const Bytes& bytes);
    HexView* Hex() const { return window_->findChild<HexView*>(QStringLiteral("HexView1")); }
    QString Where() const {
        return window_->findChild<QLabel*>(QStringLiteral("lblWhere"))->text();
    }
    void Shot(QWidget* widget, const QString& name);

    QTemporaryDir dir_;
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<frmMain> window_;
    int64_t file_size_ = 0;
};

void ScanPanesTest::Load(const Bytes& bytes) {
    file_size_ = static_cast<int64_t>(bytes.size());
    const QString path = dir_.filePath(QStringLiteral("scan.exe"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    file.close();
    QVERIFY(LoadAndWait(*window_, path, false));
}

void ScanPanesTest::Shot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("OSTREL_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QTest::qWait(100);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void ScanPanesTest::init() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
              QCoreApplication::applicationName())
        .clear();
    settings_ = std::make_unique<QtSettingsStore>();
    window_ = std::make_unique<frmMain>(*settings_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void ScanPanesTest::cleanup() {
    window_.reset();
    settings_.reset();
}

void ScanPanesTest::toolsMenuFollowsTheNavigation() {
    auto* tools = window_->findChild<QToolButton*>(QStringLiteral("cmdTools"));
    QVERIFY(tools);
    QCOMPARE(tools->text(), QStringLiteral("Tools"));
    QStringList entries;
    for (QAction* a : tools->menu()->actions())
        entries << a->text();
    QCOMPARE(entries, (QStringList{QStringLiteral("Strings..."), QStringLiteral("Disassembly..."),
                                   QStringLiteral("Entropy..."), QString(),
                                   QStringLiteral("Load limit...")}));
    // Right of the navigation buttons, left of the place label.
    auto* forward = window_->findChild<QToolButton*>(QStringLiteral("cmdForward"));
    auto* where = window_->findChild<QLabel*>(QStringLiteral("lblWhere"));
    QVERIFY(tools->geometry().left() > forward->geometry().right());
    QVERIFY(where->geometry().left() > tools->geometry().right());
    // Nothing to scan before a file is loaded.
    QVERIFY(!tools->menu()->actions()[0]->isEnabled());
    Load(ScanPe());
    QVERIFY(tools->menu()->actions()[0]->isEnabled());
}

void ScanPanesTest::stringsListFiltersAndLightsBytes() {
    Load(ScanPe());
    QAction* open = window_->findChild<QAction*>(QStringLiteral("actStrings"));
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    open->trigger();
    frmStrings* pane = window_->StringsWindow();
    QVERIFY(pane);
    QTRY_VERIFY(!pane->Busy());
    StringsModel* model = pane->Model();
    int data_row = -1, overlay_row = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, 3).data().toString();
        if (text == QStringLiteral("DataStringForTheList")) data_row = row;
        if (text == QStringLiteral("OverlayText")) overlay_row = row;
    }
    QVERIFY(data_row >= 0);
    QVERIFY(overlay_row >= 0);
    QCOMPARE(model->index(data_row, 1).data().toString(), QStringLiteral("ASCII"));
    QCOMPARE(model->index(data_row, 2).data().toString(), QStringLiteral(".rdata"));
    QCOMPARE(model->index(overlay_row, 1).data().toString(), QStringLiteral("UTF-16LE"));
    QCOMPARE(model->index(overlay_row, 2).data().toString(), QStringLiteral("Overlay"));
    Shot(pane, QStringLiteral("strings"));

    // The filter box narrows the rows (after a pause in the typing), and the count
    // says how many it leaves.
    const int found = model->rowCount();
    QCOMPARE(pane->Status()->text(), QStringLiteral("%1 strings").arg(found));
    QTest::keyClicks(pane->Filter(), QStringLiteral("datastring"));
    QTRY_COMPARE(pane->Proxy()->rowCount(), 1);
    QCOMPARE(pane->Status()->text(), QStringLiteral("1 of %1 strings").arg(found));
    // The row chosen lights its bytes in the whole file, and the window says where
    // they lie.
    pane->Table()->selectRow(0);
    const ostrel::FoundString& s = model->Scan().strings[static_cast<size_t>(data_row)];
    QCOMPARE(static_cast<int64_t>(Hex()->Bytes().size()), file_size_);
    QCOMPARE(Hex()->Highlights(), (Highlights{{s.offset, s.offset + 19}}));
    QVERIFY2(Where().startsWith(Place(s.offset)), qPrintable(Where()));

    // A longer minimum finds the strings anew.
    pane->MinLength()->setValue(21);
    QTRY_VERIFY(!pane->Busy());
    QCOMPARE(pane->Proxy()->rowCount(), 0);

    // Another file closes the window of the last one.
    Load(ScanPe());
    QTRY_VERIFY(!window_->StringsWindow());
}

void ScanPanesTest::disassemblyListsStartsAndFollowsCalls() {
    Load(ScanPe());
    window_->findChild<QAction*>(QStringLiteral("actDisassembly"))->trigger();
    frmDisassembly* pane = window_->DisassemblyWindow();
    QVERIFY(pane);
    QStringList starts;
    for (int i = 0; i < pane->Starts()->count(); ++i)
        starts << pane->Starts()->item(i)->text();
    QCOMPARE(starts, (QStringList{QStringLiteral("Entry point  0x401000"),
                                  QStringLiteral("Export Func (ordinal 1)  0x401010"),
                                  QStringLiteral("TLS callback 1  0x401020")}));
    CodeModel* model = pane->Model();
    QVERIFY(model->rowCount() >= 4);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0x401000"));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("push"));
    QCOMPARE(model->index(2, 1).data().toString(), QStringLiteral("E8 08 00 00 00"));
    QCOMPARE(model->index(2, 4).data().toString(), QStringLiteral("0x401010"));
    Shot(pane, QStringLiteral("disassembly"));

    // A row lights its bytes; a double-click on the call lists its target.
    pane->Table()->selectRow(2);
    QCOMPARE(Hex()->Highlights(), (Highlights{{0x403, 0x407}}));
    const QRect cell = pane->Table()->visualRect(model->index(2, 2));
    // The view takes a double-click on the row the press before it chose.
    QTest::mouseClick(pane->Table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(pane->Table()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0x401010"));
    QVERIFY2(!pane->FollowRow(0), "an instruction without a target goes nowhere");

    // An address no section holds says so.
    pane->Address()->setText(QStringLiteral("0x3800"));
    QTest::keyClick(pane->Address(), Qt::Key_Return);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(pane->Message()->text().endsWith(QStringLiteral("no section holds this address")));

    // "Disassemble here" for a byte of the whole file: the address box says it holds
    // a file offset, and lists it anew as one.
    window_->ShowWholeFile(true);
    emit Hex()->DisassembleRequested(0x403);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0x401003"));
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("call"));
    QCOMPARE(pane->Address()->text(), QStringLiteral("file offset 0x403"));
    pane->findChild<QPushButton*>(QStringLiteral("cmdDisassemble"))->click();
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0x401003"));
    // Each kind named, in any case; a number alone is read as before.
    const struct {
        const char* typed;
        const char* first;
    } typed[] = {{"rva 0x1010", "0x401010"},
                 {"VA 0x401020", "0x401020"},
                 {"File Offset 1027", "0x401003"},
                 {"0x1003", "0x401003"}};
    for (const auto& t : typed) {
        pane->Address()->setText(QLatin1String(t.typed));
        QTest::keyClick(pane->Address(), Qt::Key_Return);
        QCOMPARE(model->index(0, 0).data().toString(), QLatin1String(t.first));
    }
    QCOMPARE(pane->Address()->text(), QStringLiteral("RVA 0x1003"));
    pane->Address()->setText(QStringLiteral("RVA 12x"));
    QTest::keyClick(pane->Address(), Qt::Key_Return);
    QCOMPARE(model->rowCount(), 0);
}

void ScanPanesTest::disassemblyNamesImportsGoesBackAndFindsReferences() {
    Load(ImportPe());
    window_->OpenDisassembly();
    frmDisassembly* pane = window_->DisassemblyWindow();
    QVERIFY(pane);
    CodeModel* model = pane->Model();
    QCOMPARE(model->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Name"));
    QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("KERNEL32.dll!ExitProcess"));
    QCOMPARE(model->index(0, 6).data().toString(), QStringLiteral("0x400"));
    // The jump at 0x401010 comes back to the first row.
    pane->Table()->selectRow(0);
    QCOMPARE(pane->Callers()->count(), 1);
    QVERIFY(pane->Callers()->item(0)->text().startsWith(QStringLiteral("0x401010  jmp")));
    Shot(pane, QStringLiteral("disassembly-names"));

    // Following the call, then back and forward.
    QVERIFY(!pane->BackButton()->isEnabled());
    QVERIFY(pane->FollowRow(1));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0x401010"));
    QVERIFY(pane->BackButton()->isEnabled());
    QVERIFY(!pane->ForwardButton()->isEnabled());
    QCOMPARE(pane->BackButton()->shortcut(), QKeySequence(QKeySequence::Back));
    pane->BackButton()->click();
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0x401000"));
    QVERIFY(!pane->Back());
    QVERIFY(pane->Forward());
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0x401010"));

    // "Find references" on the import's row lists the call through its slot.
    auto* tree = window_->findChild<QTreeView*>(QStringLiteral("InfoTree"));
    const QModelIndexList hits =
        tree->model()->match(tree->model()->index(0, 0), AnalysisTreeModel::kKeyRole,
                             QStringLiteral("imp1"), 1, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!hits.isEmpty());
    tree->setCurrentIndex(hits.first());
    QVERIFY(window_->FindImportReferences(0));
    QCOMPARE(pane->References()->count(), 1);
    QVERIFY(pane->References()->item(0)->text().startsWith(QStringLiteral("0x401000  call")));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("0x401000"));
    QVERIFY2(!window_->FindImportReferences(5), "a row past the list names no import");
}

void ScanPanesTest::entropyPlotShowsTheBlockClicked() {
    Load(ScanPe());
    window_->OpenEntropy();
    frmEntropy* pane = window_->EntropyWindow();
    QVERIFY(pane);
    QTRY_VERIFY(!pane->Busy());
    EntropyPlot* plot = pane->Plot();
    const ostrel::EntropyBlocks& blocks = plot->Blocks();
    QCOMPARE(blocks.file_size, file_size_);
    QCOMPARE(static_cast<int64_t>(blocks.entropy.size()),
             (file_size_ + blocks.block_size - 1) / blocks.block_size);
    QStringList parts;
    for (const ostrel::NamedRange& r : blocks.regions)
        parts << QString::fromStdString(r.name);
    QCOMPARE(parts, (QStringList{QStringLiteral(".text"), QStringLiteral(".rdata"),
                                 QStringLiteral("Overlay")}));
    Shot(pane, QStringLiteral("entropy"));

    // A click on a bar lights that block's bytes in the whole file.
    const int64_t block = blocks.BlockAt(0x410);
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(plot->XOfBlock(block), plot->height() / 2));
    const ostrel::ByteRange r = blocks.Block(static_cast<size_t>(block));
    QCOMPARE(static_cast<int64_t>(Hex()->Bytes().size()), file_size_);
    QCOMPARE(Hex()->Highlights(), (Highlights{{r.offset, r.offset + r.length - 1}}));
    QVERIFY(pane->Status()->text().contains(QStringLiteral(".text")));
    // The tree shows the node of those bytes, and the window says where they lie.
    auto* tree = window_->findChild<QTreeView*>(QStringLiteral("InfoTree"));
    QCOMPARE(tree->currentIndex().data(AnalysisTreeModel::kKeyRole).toString(),
             QStringLiteral("sec1"));
    QVERIFY2(Where().startsWith(Place(r.offset)), qPrintable(Where()));
}

void ScanPanesTest::loadLimitSettingDecidesTheQuestion() {
    const QString path = dir_.filePath(QStringLiteral("large.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("MZ", 2) == 2);
        QVERIFY(file.resize(40'000'010));  // sparse
    }
    // Every question is answered "No" and its text kept.
    QStringList asked;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked << box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    probe.start();
    const struct {
        const char* limit;
        QStringList questions;
        int64_t loaded;
    } cases[] = {
        {"50000000", {}, 40'000'010},
        {"40000005",
         {QStringLiteral("File ist bigger then 40000005 bytes!\nLoad first 40000005 bytes?")},
         0},
    };
    for (const auto& c : cases) {
        asked.clear();
        settings_->Set(ostrel::kSettingLoadLimit, c.limit);
        QVERIFY(LoadAndWait(*window_, path, false));
        QCOMPARE(asked, c.questions);
        window_->ShowWholeFile(true);
        QCOMPARE(static_cast<int64_t>(Hex()->Bytes().size()), c.loaded);
    }
}

int main(int argc, char** argv) {
    return RunGuiTest<ScanPanesTest>(argc, argv);
}

#include "ScanPanesTest.moc"
