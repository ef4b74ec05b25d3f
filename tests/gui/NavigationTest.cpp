// Finding one's way in the main window: the whole file in the hex pane, the bytes of
// a detail-list row lit there, "where am I" for a byte selected in the whole file,
// file offsets in the pane, the go-to dialog, and back and forward through the
// nodes shown.

// Before Qt, whose "slots" keyword would rename a member of the builder.
#include "PeBuilder.h"

#include "GuiTestMain.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "AnalysisTreeModel.h"
#include "HexView.h"
#include "QtSettingsStore.h"
#include "frmGoTo.h"
#include "frmMain.h"

namespace {

using ostrel::test::Bytes;
using ostrel::test::PeBuilder;
using Highlights = std::vector<HexView::IndexRange>;

// ".text" at RVA 0x1000 (file 0x400), ".rdata" at RVA 0x2000 (file 0x600) with an
// import table; image base 0x400000; 0x800 bytes.
Bytes SmallPe() {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("ExitProcess")}}});
    return b.Build();
}

// The section headers of SmallPe: behind the PE32 optional header at 0x80.
constexpr int64_t kSectionTable = 0x80 + 24 + 0xE0;

}  // namespace

class NavigationTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void wholeFileShowsEveryByte();
    void rowLightsItsBytes();
    void whereAmINamesTheByteSelected();
    void fieldRowsLightTheirBytes();
    void fileOffsetsAreRemembered();
    void goToConvertsAndShowsTheByte();
    void goToOffersFileOffsetsOnlyOutsidePeFiles();
    void backAndForwardThroughTheNodesShown();
    void analystViewsShowTheirColumnsAndLightTheirBytes();
    void enterInTheTreeFilterShowsTheNodeChosen();
    void steppingThroughADamagedFileShowsEachReportOnce();

  private:
    QString Write(const QString& name, const Bytes& bytes);
    void Load(const Bytes& bytes);
    QTreeView* Tree() const { return window_->findChild<QTreeView*>(QStringLiteral("InfoTree")); }
    QTableView* List() const { return window_->findChild<QTableView*>(QStringLiteral("InfoList")); }
    HexView* Hex() const { return window_->findChild<HexView*>(QStringLiteral("HexView1")); }
    QAction* Action(const char* name) const {
        return window_->findChild<QAction*>(QString::fromLatin1(name));
    }
    QModelIndex Node(const QString& key) const;
    QString CurrentKey() const;
    void Click(const QString& key);
    // The row whose first field is `label`; -1 when none.
    int Row(const QString& label) const;
    QString Where() const {
        return window_->findChild<QLabel*>(QStringLiteral("lblWhere"))->text();
    }

    QTemporaryDir dir_;
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<frmMain> window_;
    int64_t file_size_ = 0;
};

QString NavigationTest::Write(const QString& name, const Bytes& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

void NavigationTest::Load(const Bytes& bytes) {
    file_size_ = static_cast<int64_t>(bytes.size());
    QVERIFY(LoadAndWait(*window_, Write(QStringLiteral("test.exe"), bytes), false));
}

QModelIndex NavigationTest::Node(const QString& key) const {
    const QAbstractItemModel* model = Tree()->model();
    const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole, key,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

QString NavigationTest::CurrentKey() const {
    return Tree()->currentIndex().data(AnalysisTreeModel::kKeyRole).toString();
}

void NavigationTest::Click(const QString& key) {
    const QModelIndex index = Node(key);
    QVERIFY2(index.isValid(), qPrintable(key));
    Tree()->scrollTo(index);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualRect(index).center());
    QCOMPARE(CurrentKey(), key);
}

int NavigationTest::Row(const QString& label) const {
    const QAbstractItemModel* model = List()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == label) return row;
    return -1;
}

void NavigationTest::init() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
              QCoreApplication::applicationName())
        .clear();
    settings_ = std::make_unique<QtSettingsStore>();
    window_ = std::make_unique<frmMain>(*settings_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void NavigationTest::cleanup() {
    window_.reset();
    settings_.reset();
}

void NavigationTest::wholeFileShowsEveryByte() {
    Load(SmallPe());
    QAction* whole = Action("actWholeFile");
    QVERIFY(Hex()->isHidden());
    QTest::keyClick(window_.get(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(whole->isChecked());
    QVERIFY(Hex()->isVisible());
    QCOMPARE(static_cast<int64_t>(Hex()->Bytes().size()), file_size_);
    QCOMPARE(Hex()->FileOffset(), 0);

    // A node whose view hides the pane leaves the whole file; one with bytes of its
    // own ends it, and the button follows.
    Click(QStringLiteral("dos"));
    QVERIFY(Hex()->isVisible());
    QCOMPARE(static_cast<int64_t>(Hex()->Bytes().size()), file_size_);
    Click(QStringLiteral("sec1"));
    QVERIFY(!whole->isChecked());
    QCOMPARE(Hex()->Bytes().size(), 0x200u);
    QCOMPARE(Hex()->FileOffset(), 0x400);

    // The button switches it on and off again.
    window_->findChild<QToolButton*>(QStringLiteral("cmdWholeFile"))->click();
    QCOMPARE(static_cast<int64_t>(Hex()->Bytes().size()), file_size_);
    window_->findChild<QToolButton*>(QStringLiteral("cmdWholeFile"))->click();
    QCOMPARE(Hex()->Bytes().size(), 0x200u);
}

void NavigationTest::rowLightsItsBytes() {
    Load(SmallPe());
    // The DOS header hides the pane: its row's bytes are lit in the whole file.
    Click(QStringLiteral("dos"));
    const int lfanew = Row(QStringLiteral("Offset To Next Header"));
    QVERIFY(lfanew >= 0);
    List()->selectRow(lfanew);
    QVERIFY(Hex()->isVisible());
    QVERIFY(Action("actWholeFile")->isChecked());
    QCOMPARE(Hex()->Highlights(), (Highlights{{0x3C, 0x3F}}));
    QVERIFY(!Hex()->HexCellRect(0x3C).isEmpty());

    // The section shows its raw data, not its header: the header's bytes are lit in
    // the whole file, brought into view.
    Click(QStringLiteral("sec2"));
    QCOMPARE(Hex()->FileOffset(), 0x600);
    List()->selectRow(Row(QStringLiteral("Section Name")));
    QCOMPARE(static_cast<int64_t>(Hex()->Bytes().size()), file_size_);
    QCOMPARE(Hex()->Highlights(), (Highlights{{kSectionTable + 40, kSectionTable + 47}}));
    QVERIFY(!Hex()->HexCellRect(kSectionTable + 40).isEmpty());

    // Bytes the pane shows already are lit where they are, without scrolling; a row
    // whose value is computed lights nothing.
    const int64_t top = Hex()->TopRow();
    List()->selectRow(Row(QStringLiteral("Section Size")));
    QCOMPARE(Hex()->Highlights(), (Highlights{{kSectionTable + 40 + 16, kSectionTable + 40 + 19}}));
    QCOMPARE(Hex()->TopRow(), top);
    Click(QStringLiteral("dir1"));
    List()->selectRow(Row(QStringLiteral("Directory Name")));
    QVERIFY(Hex()->Highlights().empty());
}

void NavigationTest::whereAmINamesTheByteSelected() {
    Load(SmallPe());
    window_->ShowWholeFile(true);
    HexView* hex = Hex();
    hex->setFocus();
    // A click in the DOS stub: the file's layout names it.
    QTest::mouseClick(hex->viewport(), Qt::LeftButton, {}, hex->HexCellRect(0x40).center());
    QCOMPARE(Where(), QStringLiteral("0x40: File Layout \u203A DOS Stub"));

    // The keyboard moves the first byte selected back into the header's e_lfanew.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(hex, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(hex->SelectionFirst(), 0x3C);
    QCOMPARE(CurrentKey(), QStringLiteral("dos"));
    QCOMPARE(List()->currentIndex().row(), Row(QStringLiteral("Offset To Next Header")));
    QCOMPARE(Where(), QStringLiteral("0x3C: DOS Header \u203A Offset To Next Header"));
    QCOMPARE(static_cast<int64_t>(hex->Bytes().size()), file_size_);
    QCOMPARE(hex->Highlights(), (Highlights{{0x3C, 0x3F}}));

    // A byte of ".text": the section node, whose own bytes these are, while the
    // pane goes on showing the whole file, where it was.
    hex->RevealByte(0x410);
    const int64_t top = hex->TopRow();
    QTest::mouseClick(hex->viewport(), Qt::LeftButton, {}, hex->HexCellRect(0x410).center());
    QCOMPARE(CurrentKey(), QStringLiteral("sec1"));
    QVERIFY(Action("actWholeFile")->isChecked());
    QCOMPARE(static_cast<int64_t>(hex->Bytes().size()), file_size_);
    QCOMPARE(hex->TopRow(), top);
    QCOMPARE(hex->Highlights(), (Highlights{{0x400, 0x5FF}}));
    QVERIFY(Where().endsWith(QStringLiteral("Sections (2) \u203A .text")));

    // The nodes reached so are steps of the history, the whole file staying.
    QTest::keyClick(window_.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(CurrentKey(), QStringLiteral("dos"));
    QCOMPARE(static_cast<int64_t>(hex->Bytes().size()), file_size_);
}

void NavigationTest::fieldRowsLightTheirBytes() {
    Load(SmallPe());
    Click(QStringLiteral("dos"));
    auto* tabs = window_->findChild<QTabBar*>(QStringLiteral("ListTabs"));
    auto* fields = window_->findChild<QTableView*>(QStringLiteral("FieldList"));
    QVERIFY(tabs && fields);
    tabs->setCurrentIndex(1);
    QVERIFY(fields->isVisible());
    int lfanew = -1;
    for (int r = 0; r < fields->model()->rowCount(); ++r)
        if (fields->model()->index(r, 0).data().toString() == QStringLiteral("e_lfanew"))
            lfanew = r;
    QVERIFY(lfanew >= 0);
    fields->selectRow(lfanew);
    QCOMPARE(Hex()->Highlights(), (Highlights{{0x3C, 0x3F}}));

    // With the Fields tab shown, a byte selected in the whole file picks the field
    // that holds it.
    fields->clearSelection();
    Hex()->SetSelection(0x3D, 0x3D);
    QCOMPARE(CurrentKey(), QStringLiteral("dos"));
    QVERIFY(fields->isVisible());
    QCOMPARE(fields->currentIndex().row(), lfanew);
    QCOMPARE(Hex()->Highlights(), (Highlights{{0x3C, 0x3F}}));
    tabs->setCurrentIndex(0);
}

void NavigationTest::fileOffsetsAreRemembered() {
    Load(SmallPe());
    Click(QStringLiteral("sec2"));
    HexView* hex = Hex();
    QVERIFY(!hex->ShowsFileOffsets());
    QVERIFY(hex->VisibleRowText(1).startsWith(QStringLiteral("0000000010 ")));
    QAction* offsets = hex->findChild<QAction*>(QStringLiteral("actFileOffsets"));
    QVERIFY(offsets->isCheckable());
    offsets->trigger();
    QVERIFY(hex->VisibleRowText(1).startsWith(QStringLiteral("0000000610 ")));
    hex->SetSelection(0x20, 0x20);
    QCOMPARE(hex->SelectionOffsetText(), QStringLiteral("0000000620"));
    // Copy Offset gives the file offset, whichever offsets the column shows.
    QAction* copy_offset = hex->findChild<QAction*>(QStringLiteral("actCopyOffset"));
    for (int round = 0; round < 2; ++round) {
        copy_offset->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0000000620"));
        offsets->trigger();
    }
    QVERIFY(hex->ShowsFileOffsets());

    // The next window starts with file offsets; switched off, so does the one after.
    window_ = std::make_unique<frmMain>(*settings_);
    QVERIFY(Hex()->ShowsFileOffsets());
    QVERIFY(Hex()->findChild<QAction*>(QStringLiteral("actFileOffsets"))->isChecked());
    Hex()->findChild<QAction*>(QStringLiteral("actFileOffsets"))->trigger();
    window_ = std::make_unique<frmMain>(*settings_);
    QVERIFY(!Hex()->ShowsFileOffsets());
}

void NavigationTest::goToConvertsAndShowsTheByte() {
    Load(SmallPe());
    QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
    auto* dialog = window_->findChild<frmGoTo*>(QStringLiteral("frmGoTo"));
    QVERIFY(dialog && dialog->isVisible());
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("txtAddress"));
    auto* conversion = dialog->findChild<QLabel*>(QStringLiteral("lblConversion"));
    dialog->findChild<QRadioButton*>(QStringLiteral("optRva"))->click();
    QTest::keyClicks(address, QStringLiteral("0x1010"));
    QCOMPARE(conversion->text(),
             QStringLiteral("RVA 0x1010 \u2192 file offset 0x410 \u2192 VA 0x401010"));
    // The kind is read anew when it changes.
    dialog->findChild<QRadioButton*>(QStringLiteral("optVa"))->click();
    QCOMPARE(conversion->text(), QStringLiteral("VA 0x1010 \u2192 below the image base 0x400000"));
    dialog->findChild<QRadioButton*>(QStringLiteral("optRva"))->click();

    QTest::keyClick(address, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(Action("actWholeFile")->isChecked());
    QCOMPARE(Hex()->SelectionFirst(), 0x410);
    QVERIFY(!Hex()->HexCellRect(0x410).isEmpty());
    QCOMPARE(CurrentKey(), QStringLiteral("sec1"));
    QVERIFY2(Where().startsWith(QStringLiteral("0x410: ")), qPrintable(Where()));
}

void NavigationTest::goToOffersFileOffsetsOnlyOutsidePeFiles() {
    Load(ostrel::test::Mz(0x40, {}, 0x300));
    window_->OpenGoTo();
    auto* dialog = window_->findChild<frmGoTo*>(QStringLiteral("frmGoTo"));
    QVERIFY(dialog);
    QVERIFY(!dialog->findChild<QRadioButton*>(QStringLiteral("optRva"))->isEnabled());
    QVERIFY(!dialog->findChild<QRadioButton*>(QStringLiteral("optVa"))->isEnabled());
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("txtAddress"));
    QTest::keyClicks(address, QStringLiteral("0x400"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblConversion"))->text(),
             QStringLiteral("file offset 0x400 (past the end of the file)"));
    QVERIFY(!dialog->Target());
    address->setText(QStringLiteral("0x2FF"));
    QCOMPARE(dialog->Target(), std::optional<int64_t>(0x2FF));
    dialog->reject();
}

void NavigationTest::backAndForwardThroughTheNodesShown() {
    Load(SmallPe());
    QAction* back = Action("actBack");
    QAction* forward = Action("actForward");
    QVERIFY(!back->isEnabled());
    Click(QStringLiteral("dos"));
    Click(QStringLiteral("pe"));
    Click(QStringLiteral("sec1"));
    QVERIFY(back->isEnabled());
    QVERIFY(!forward->isEnabled());

    QTest::keyClick(window_.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(CurrentKey(), QStringLiteral("pe"));
    QVERIFY(Row(QStringLiteral("Machine")) >= 0);  // the list is the node's
    QVERIFY(Hex()->isHidden());
    QTest::keyClick(window_.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(CurrentKey(), QStringLiteral("dos"));
    QTest::keyClick(window_.get(), Qt::Key_Left, Qt::AltModifier);
    QVERIFY(Row(QStringLiteral("Filesize")) >= 0);  // the properties the load showed
    QVERIFY(!back->isEnabled());
    QTest::keyClick(window_.get(), Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(window_.get(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(CurrentKey(), QStringLiteral("pe"));
    QVERIFY(forward->isEnabled());

    // A node shown anew drops the steps forward; a load starts afresh.
    Click(QStringLiteral("sec2"));
    QVERIFY(!forward->isEnabled());
    QVERIFY(LoadAndWait(*window_, Write(QStringLiteral("other.exe"), SmallPe()), false));
    QVERIFY(!back->isEnabled());
    QVERIFY(!forward->isEnabled());
}

void NavigationTest::analystViewsShowTheirColumnsAndLightTheirBytes() {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll", {std::string("VirtualAllocEx"), std::string("ExitProcess")}},
                  {"MSVCP.dll", {std::string("?foo@@YAHH@Z")}}});
    b.checksum = 0x1234;
    b.extra.push_back({"UPX1", 0x4000, 0x1000, Bytes(0x200, 0xCC), 0xE0000020});
    b.size_of_image = 0x5000;
    b.entry = 0x4010;
    Load(b.Build());
    auto captions = [this] {
        QStringList out;
        const QAbstractItemModel* model = List()->model();
        for (int column = 0; column < model->columnCount(); ++column)
            out << model->headerData(column, Qt::Horizontal).toString();
        return out;
    };

    // The indicators: a row lights the bytes it rests on (here the checksum field).
    Click(QStringLiteral("indicators"));
    QCOMPARE(captions(), (QStringList{QStringLiteral("Indicator"), QStringLiteral("Severity"),
                                      QStringLiteral("Value"), QStringLiteral("Evidence")}));
    QVERIFY(Row(QStringLiteral("Writable and executable section")) >= 0);
    QVERIFY(Row(QStringLiteral("Entry point in the last section")) >= 0);
    QVERIFY(Row(QStringLiteral("Imports: process injection")) >= 0);
    const int checksum = Row(QStringLiteral("Checksum"));
    QVERIFY(checksum >= 0);
    QCOMPARE(List()->model()->index(checksum, 2).data().toString(), QStringLiteral("invalid"));
    SaveScreenshot(*window_, QStringLiteral("indicators"));
    List()->selectRow(checksum);
    QCOMPARE(Hex()->Highlights(), (Highlights{{0x80 + 24 + 64, 0x80 + 24 + 67}}));

    // The section table, one row per section, after the sections.
    Click(QStringLiteral("sectiontable"));
    QCOMPARE(List()->model()->rowCount(), 3);
    QCOMPARE(captions().first(), QStringLiteral("Name"));
    QCOMPARE(captions().last(), QStringLiteral("Entropy"));
    SaveScreenshot(*window_, QStringLiteral("sectiontable"));

    // The import list's columns behind "Name".
    Click(QStringLiteral("imp2"));
    QCOMPARE(captions(), (QStringList{QStringLiteral("Name"), QStringLiteral("Undecorated"),
                                      QStringLiteral("Hint"), QStringLiteral("Ordinal"),
                                      QStringLiteral("IAT RVA"), QStringLiteral("IAT Value")}));
    QCOMPARE(List()->model()->index(0, 1).data().toString(),
             QStringLiteral("int __cdecl foo(int)"));
    SaveScreenshot(*window_, QStringLiteral("imports"));
}

void NavigationTest::enterInTheTreeFilterShowsTheNodeChosen() {
    Load(SmallPe());
    Click(QStringLiteral("sec1"));
    auto rows = [this] {
        QStringList texts;
        for (int row = 0; row < List()->model()->rowCount(); ++row)
            texts << List()->model()->index(row, 0).data().toString() + QLatin1Char('=') +
                         List()->model()->index(row, 1).data().toString();
        return texts;
    };
    // The filter leaves ".text" out; Enter goes on to the tree with a node chosen.
    window_->SetTreeFilter(QStringLiteral(".rdata"));
    QVERIFY(!Node(QStringLiteral("sec1")).isValid());
    auto* box = window_->findChild<QLineEdit*>(QStringLiteral("txtTreeFilter"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    const QString chosen = CurrentKey();
    QVERIFY(!chosen.isEmpty());
    const QStringList shown = rows();
    // The list is the chosen node's, as a click on it shows.
    Click(chosen);
    QCOMPARE(shown, rows());
}

// A damaged NE file stepped through node by node, as the arrow keys do: each report
// of its damage comes in one box, and the diagnostics node lists them all.
void NavigationTest::steppingThroughADamagedFileShowsEachReportOnce() {
    MessageBoxCatcher boxes;
    boxes.start();
    Load(ostrel::test::DamagedNe(30, 39));
    Tree()->expandAll();
    QStringList keys;
    const QAbstractItemModel* model = Tree()->model();
    for (const QModelIndex& index :
         model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("*"), -1,
                      Qt::MatchWildcard | Qt::MatchRecursive))
        keys << index.data(AnalysisTreeModel::kKeyRole).toString();
    QVERIFY(keys.size() > 30 + 39);
    for (const QString& key : keys) {
        Tree()->setCurrentIndex(Node(key));
        QCOMPARE(CurrentKey(), key);
    }
    QTRY_COMPARE(boxes.boxes, (QStringList{QStringLiteral("Buffer overlow, over Filesize"),
                                           QStringLiteral("bufferoverflow")}));
    Click(QStringLiteral("diagnostics"));
    QCOMPARE(List()->model()->rowCount(), 30 + 39);
    QCOMPARE(boxes.boxes.size(), 2);
    boxes.stop();
}

int main(int argc, char** argv) {
    return RunGuiTest<NavigationTest>(argc, argv);
}

#include "NavigationTest.moc"
