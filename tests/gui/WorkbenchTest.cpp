// The main window as a workbench: the menu bar and its keys, the title naming the
// file, the borders between the panes (dragged, remembered, reset), the filter
// boxes over the tree and the detail list, and the themes. With OSTREL_SCREENSHOTS
// set, the window is saved there in the light and the dark theme.

// Before Qt, whose "slots" keyword would rename a member of the builder.
#include "PeBuilder.h"

#include "GuiTestMain.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "AnalysisTreeModel.h"
#include "CaptionBanner.h"
#include "HexFindBar.h"
#include "HexView.h"
#include "InfoTreeView.h"
#include "MainWindow.h"
#include "QtSettingsStore.h"
#include "SplitHandle.h"
#include "app/Context.h"
#include "frmMain.h"

namespace {

using ostrel::test::Bytes;
using ostrel::test::PeBuilder;

Bytes ImportingPe() {
    PeBuilder b;
    b.AddImports({{"KERNEL32.dll",
                   {std::string("CreateFileA"), std::string("ReadFile"), std::string("WriteFile"),
                    std::string("CloseHandle"), std::string("GetProcAddress")}},
                  {"USER32.dll", {std::string("MessageBoxA")}}});
    return b.Build();
}

}  // namespace

class WorkbenchTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void menuBarReachesTheCommandsWithTheirKeys();
    void bordersMoveAreRememberedAndReset();
    void filterBoxesNarrowTheTreeAndTheList();
    void themesRecolourTheOwnDrawnPanes();
    void windowGeometryIsRemembered();

  private:
    frmMain* Form() const { return window_->Form(); }
    QTreeView* Tree() const { return Form()->findChild<InfoTreeView*>(QStringLiteral("InfoTree")); }
    QTableView* List() const { return Form()->findChild<QTableView*>(QStringLiteral("InfoList")); }
    HexView* Hex() const { return Form()->findChild<HexView*>(QStringLiteral("HexView1")); }
    QAction* MenuAction(const QString& name) const {
        return window_->menuBar()->findChild<QAction*>(name);
    }
    void NewWindow();
    QString Load(const Bytes& bytes);
    void Click(const QString& key);
    QModelIndex Node(const QString& key) const;
    void Shot(const QString& name);

    QTemporaryDir dir_;
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<MainWindow> window_;
};

void WorkbenchTest::init() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
              QCoreApplication::applicationName())
        .clear();
    settings_ = std::make_unique<QtSettingsStore>();
    NewWindow();
}

void WorkbenchTest::cleanup() {
    window_.reset();
    ApplyTheme(Theme::System);
}

void WorkbenchTest::NewWindow() {
    window_.reset();
    window_ = std::make_unique<MainWindow>(*settings_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

QString WorkbenchTest::Load(const Bytes& bytes) {
    const QString path = dir_.filePath(QStringLiteral("bench.exe"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    file.close();
    if (!LoadAndWait(*Form(), path, true)) return {};
    return path;
}

QModelIndex WorkbenchTest::Node(const QString& key) const {
    const QAbstractItemModel* model = Tree()->model();
    const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole, key,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

void WorkbenchTest::Click(const QString& key) {
    const QModelIndex index = Node(key);
    QVERIFY2(index.isValid(), qPrintable(key));
    Tree()->scrollTo(index);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualRect(index).center());
    QCOMPARE(Tree()->currentIndex().data(AnalysisTreeModel::kKeyRole).toString(), key);
}

void WorkbenchTest::Shot(const QString& name) {
    const QString dir = qEnvironmentVariable("OSTREL_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QTest::qWait(100);
    window_->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void WorkbenchTest::menuBarReachesTheCommandsWithTheirKeys() {
    QStringList menus;
    for (QAction* a : window_->menuBar()->actions())
        menus << a->text().remove(QLatin1Char('&'));
    QCOMPARE(menus, (QStringList{"File", "Edit", "Go", "View", "Tools", "Help"}));
    const std::pair<const char*, QKeySequence> keys[] = {
        {"mnuOpen", QKeySequence::Open},
        {"mnuReload", QKeySequence(Qt::Key_F5)},
        {"mnuQuit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"mnuFilter", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"mnuCopy", QKeySequence::Copy},
        {"mnuFind", QKeySequence::Find},
        {"mnuFindNext", QKeySequence(Qt::Key_F3)},
        {"mnuFindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {"mnuSaveView", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"actGoTo", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"actBack", QKeySequence(Qt::ALT | Qt::Key_Left)},
        {"actForward", QKeySequence(Qt::ALT | Qt::Key_Right)},
        {"actWholeFile", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"actStrings", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    };
    for (const auto& [name, sequence] : keys) {
        QAction* action = nullptr;
        for (QAction* top : window_->menuBar()->actions())
            for (QAction* a : top->menu()->actions())
                if (a->objectName() == QLatin1String(name)) action = a;
        QVERIFY2(action, name);
        QCOMPARE(action->shortcut(), sequence);
    }
    // Every entry of every menu says what it does.
    for (QAction* top : window_->menuBar()->actions())
        for (QAction* a : top->menu()->actions())
            QVERIFY(a->isSeparator() || !a->text().isEmpty());

    // The title names the file; F5 reads it again.
    const QString path = Load(ImportingPe());
    QVERIFY(!path.isEmpty());
    QVERIFY2(window_->windowTitle().startsWith(QStringLiteral("bench.exe - ")),
             qPrintable(window_->windowTitle()));
    QVERIFY(window_->windowTitle().contains(QStringLiteral("Quarn Advanced Brenvolt")));
    QCOMPARE(Form()->CurrentFile(), path);
    QSignalSpy finished(Form(), &frmMain::LoadFinished);
    QTest::keyClick(window_.get(), Qt::Key_F5);
    QVERIFY(finished.wait(20000) || finished.count() > 0);
    QVERIFY(Node(QStringLiteral("imp1")).isValid());

    // Ctrl+F finds in the bytes shown, from anywhere in the window; with no bytes
    // shown it searches the whole file.
    Click(QStringLiteral("imp1"));
    QVERIFY(!Hex()->isVisible());
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(Hex()->isVisible());
    HexFindBar* bar = Hex()->FindBar();
    QTRY_VERIFY(bar->isVisible());
    bar->SetMode(ostrel::PatternMode::Text);
    bar->SetPattern(QStringLiteral("ReadFile"));
    Tree()->setFocus();
    QTest::keyClick(window_.get(), Qt::Key_F3);
    QTRY_VERIFY(Hex()->HasSelection());
    const QByteArray found(
        reinterpret_cast<const char*>(Hex()->Bytes().data()) + Hex()->SelectionFirst(), 8);
    QCOMPARE(found, QByteArray("ReadFile"));
}

void WorkbenchTest::bordersMoveAreRememberedAndReset() {
    QVERIFY(!Load(ImportingPe()).isEmpty());
    Click(QStringLiteral("sec1"));
    QVERIFY(Hex()->isVisible());
    const QRect tree = Tree()->geometry();
    const QRect list = List()->geometry();
    const QRect hex = Hex()->geometry();
    auto* split = Form()->findChild<SplitHandle*>(QStringLiteral("splitTree"));
    QVERIFY(split && split->isVisible());
    // Dragging the strip 100 pixels right widens the tree and moves the list and
    // the hex pane with their right edges kept.
    const QPoint grab = split->rect().center();
    QTest::mousePress(split, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(100, 0)),
                     split->mapToGlobal(QPointF(grab + QPoint(100, 0))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(split, &move);
    QTest::mouseRelease(split, Qt::LeftButton, {}, grab + QPoint(100, 0));
    QCOMPARE(Tree()->width(), tree.width() + 100);
    QCOMPARE(List()->x(), list.x() + 100);
    QCOMPARE(List()->geometry().right(), list.right());
    QCOMPARE(Hex()->x(), hex.x() + 100);

    // The hex pane's top edge, dragged far up, stops where the list keeps some rows.
    Form()->SetHexTop(0);
    QVERIFY(Hex()->y() >= List()->y() + 40);
    Form()->SetHexTop(hex.y() - 50);
    QCOMPARE(Hex()->y(), hex.y() - 50);
    QCOMPARE(List()->geometry().bottom() + 1, Hex()->y());
    auto* hex_split = Form()->findChild<SplitHandle*>(QStringLiteral("splitHex"));
    QTest::mouseRelease(hex_split, Qt::LeftButton);  // not dragging: nothing happens
    QTest::mousePress(hex_split, Qt::LeftButton, {}, QPoint(10, 2));
    QTest::mouseRelease(hex_split, Qt::LeftButton, {}, QPoint(10, 2));

    // A new window opens with the borders where they were left.
    NewWindow();
    QVERIFY(!Load(ImportingPe()).isEmpty());
    Click(QStringLiteral("sec1"));
    QCOMPARE(Tree()->width(), tree.width() + 100);
    QCOMPARE(Hex()->y(), hex.y() - 50);
    // A double click on a strip puts them back, and the next window too.
    QTest::mouseDClick(Form()->findChild<SplitHandle*>(QStringLiteral("splitTree")),
                       Qt::LeftButton);
    QCOMPARE(Tree()->geometry(), tree);
    QCOMPARE(Hex()->geometry(), hex);
    NewWindow();
    QCOMPARE(Form()->TreeWidth(), tree.width());
}

void WorkbenchTest::filterBoxesNarrowTheTreeAndTheList() {
    QVERIFY(!Load(ImportingPe()).isEmpty());
    Click(QStringLiteral("imp1"));
    auto* list_box = Form()->findChild<QLineEdit*>(QStringLiteral("txtListFilter"));
    auto* tree_box = Form()->findChild<QLineEdit*>(QStringLiteral("txtTreeFilter"));
    QVERIFY(list_box && tree_box);
    QVERIFY(!list_box->isVisible());
    const int all_rows = List()->model()->rowCount();
    QVERIFY(all_rows >= 5);
    const int list_top = List()->y();

    // Ctrl+L from the list shows the boxes and puts the focus in the list's box.
    List()->setFocus();
    QTest::keyClick(window_.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(list_box->isVisible());
    QVERIFY(tree_box->isVisible());
    QVERIFY(list_box->hasFocus());
    QVERIFY(List()->y() > list_top);
    QTest::keyClicks(list_box, QStringLiteral("FILE"));
    QTRY_COMPARE(List()->model()->rowCount(), 3);  // CreateFileA, ReadFile, WriteFile
    for (int row = 0; row < List()->model()->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < List()->model()->columnCount(); ++c)
            cells << List()->model()->index(row, c).data().toString();
        QVERIFY2(cells.join(QLatin1Char(' ')).contains(QStringLiteral("file"), Qt::CaseInsensitive),
                 qPrintable(cells.join(QLatin1Char(' '))));
    }
    // A row chosen among those left lights its own bytes, not those of the row at
    // its place in the whole list.
    for (int row = 0; row < 3; ++row) {
        List()->setCurrentIndex(List()->model()->index(row, 0));
        QString text;
        for (int c = 0; c < List()->model()->columnCount(); ++c)
            text += List()->model()->index(row, c).data().toString() + QLatin1Char(' ');
        QByteArray lit;
        for (const auto& [first, last] : Hex()->Highlights())
            lit += QByteArray(reinterpret_cast<const char*>(Hex()->Bytes().data()) + first,
                              static_cast<qsizetype>(last - first + 1));
        const char* names[] = {"CreateFileA", "ReadFile", "WriteFile"};
        int matched = 0;
        for (const char* name : names)
            if (text.contains(QLatin1String(name))) {
                QVERIFY2(lit.contains(name), qPrintable(text));
                ++matched;
            }
        QCOMPARE(matched, 1);
    }
    // The row chosen stays chosen when the filter is cleared.
    List()->setCurrentIndex(List()->model()->index(2, 0));
    const QString chosen = List()->currentIndex().data().toString();
    // Esc clears the box; another Esc hides the boxes, and the list gets its place back.
    list_box->setFocus();
    QTest::keyClick(list_box, Qt::Key_Escape);
    QCOMPARE(list_box->text(), QString());
    QCOMPARE(List()->model()->rowCount(), all_rows);
    QCOMPARE(List()->currentIndex().data().toString(), chosen);
    QVERIFY(!Hex()->Highlights().empty());
    QTest::keyClick(list_box, Qt::Key_Escape);
    QVERIFY(!list_box->isVisible());
    QCOMPARE(List()->y(), list_top);

    // The tree keeps the nodes that match with the nodes above them.
    Form()->SetTreeFilter(QStringLiteral("USER32"));
    QVERIFY(tree_box->isVisible());
    QVERIFY(Node(QStringLiteral("imp2")).isValid());
    QVERIFY(Node(QStringLiteral("imp")).isValid());
    QVERIFY(!Node(QStringLiteral("imp1")).isValid());
    QVERIFY(!Node(QStringLiteral("dos")).isValid());
    // A node clicked in the filtered tree shows its own view.
    Click(QStringLiteral("imp2"));
    QCOMPARE(List()->model()->rowCount(), 1);
    Form()->SetTreeFilter(QString());
    QVERIFY(Node(QStringLiteral("imp1")).isValid());
    QCOMPARE(Tree()->currentIndex().data(AnalysisTreeModel::kKeyRole).toString(),
             QStringLiteral("imp2"));

    // Pinned, the boxes stay after Esc and in the next window.
    Form()->PinFilters(true);
    QTest::keyClick(list_box, Qt::Key_Escape);
    QVERIFY(list_box->isVisible());
    NewWindow();
    QVERIFY(Form()->FiltersPinned());
    QVERIFY(Form()->findChild<QLineEdit*>(QStringLiteral("txtTreeFilter"))->isVisible());
}

void WorkbenchTest::themesRecolourTheOwnDrawnPanes() {
    QVERIFY(!Load(ImportingPe()).isEmpty());
    Click(QStringLiteral("sec1"));
    QVERIFY(Hex()->isVisible());
    auto ground = [this] {
        // The hex pane's most common colour: the ground of its byte columns.
        const QImage image = Hex()->viewport()->grab().toImage();
        std::map<QRgb, int> counts;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                ++counts[image.pixel(x, y)];
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](auto& a, auto& b) { return a.second < b.second; });
        return QColor(most->first);
    };
    auto banner_right = [this] {
        auto* banner = Form()->findChild<CaptionBanner*>();
        const QImage image = banner->grab().toImage();
        return image.pixelColor(image.width() - 2, image.height() - 2);
    };
    auto branch_dots = [this] {
        // The pixels of the tree's lines beside a node without children that stand
        // off the ground.
        const QAbstractItemModel* model = Tree()->model();
        QModelIndex leaf;
        for (int row = 0; row + 1 < model->rowCount() && !leaf.isValid(); ++row)
            if (!model->hasChildren(model->index(row, 0))) leaf = model->index(row, 0);
        if (!leaf.isValid()) return -1;
        const QRect text = Tree()->visualRect(leaf);
        const QImage image = Tree()->viewport()->grab().toImage();
        const int ground = Tree()->palette().color(QPalette::Base).lightness();
        int dots = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = 0; x < text.left(); ++x)
                if (std::abs(image.pixelColor(x, y).lightness() - ground) >= 40) ++dots;
        return dots;
    };
    window_->SetTheme(Theme::Light);
    QTest::qWait(20);
    QVERIFY(ground().lightness() > 200);
    QVERIFY(banner_right().blue() > 240);
    QVERIFY2(branch_dots() > 4, qPrintable(QString::number(branch_dots())));
    Shot(QStringLiteral("workbench-light"));

    window_->SetTheme(Theme::Dark);
    QTest::qWait(20);
    QVERIFY(IsDark(window_->palette()));
    QVERIFY2(ground().lightness() < 80, qPrintable(ground().name()));
    QVERIFY(banner_right().blue() < 200);
    QVERIFY(List()->palette().color(QPalette::Base).lightness() < 80);
    QVERIFY2(branch_dots() > 4, qPrintable(QString::number(branch_dots())));
    Shot(QStringLiteral("workbench-dark"));
    QVERIFY(MenuAction(QStringLiteral("mnuTheme_dark"))->isChecked());

    // The choice is remembered for the next start.
    QCOMPARE(QString::fromStdString(settings_->Get("Settings/Theme")), QStringLiteral("dark"));
    window_->SetTheme(Theme::System);
    QVERIFY(MenuAction(QStringLiteral("mnuTheme_system"))->isChecked());
}

void WorkbenchTest::windowGeometryIsRemembered() {
    window_->resize(900, 640);
    QTest::qWait(20);
    const QSize size = window_->size();
    window_->close();
    NewWindow();
    QCOMPARE(window_->size(), size);
}

int main(int argc, char** argv) {
    return RunGuiTest<WorkbenchTest>(argc, argv);
}

#include "WorkbenchTest.moc"
