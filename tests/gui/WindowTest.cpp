// The main window under the offscreen platform: loading through the command
// line, a drop and the recent-file menu, node selection by mouse and keyboard,
// the list the engine fills, header sorting, the pane layout and the dialogs.
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <memory>

#include "AnalysisTreeModel.h"
#include "CaptionBanner.h"
#include "CommandLine.h"
#include "GuiTestMain.h"
#include "HexView.h"
#include "QtSettingsStore.h"
#include "ResourceControl.h"
#include "core/HandledPatterns.h"
#include "frmMain.h"

namespace {

const QStringList kFileRows = {"Attributes",      "Date Create", "Date Last Access",
                               "Date Last Write", "Filesize",    "Number Of Links"};

QString CorpusDir() {
    const QByteArray configured = qgetenv("OSTREL_CORPUS");
    const QString dir = configured.isEmpty() ? QStringLiteral("../shared/corpus")
                                             : QString::fromLocal8Bit(configured);
    return QDir(QStringLiteral(OSTREL_SOURCE_DIR)).absoluteFilePath(dir);
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmpty();
    void followsResizeRules();
    void openDialogFilters();
    void commandLineText_data();
    void commandLineText();
    void loadsFromCommandLine();
    void nodeSelectionFillsList();
    void fieldsTabFollowsNodes();
    void headerClickSortsInEngine();
    void dropLoadsFirstFile();
    void recentEntryLoadsWithoutReordering();
    void recentMenuShowsOnlyFileNames();
    void failedLoadClearsEveryPane_data();
    void failedLoadClearsEveryPane();
    void smallFileLoadDrawsProgressRarely();
    void progressEndsFullForEveryFormat();
    void questionStandsOverTheFileItAsksAbout_data();
    void questionStandsOverTheFileItAsksAbout();
    void loadRunsBesideTheWindow();
    void messageBoxAnswers();

  private:
    QString CorpusFile(const QString& relative) const;
    QTreeView* Tree() const { return window_->findChild<QTreeView*>(QStringLiteral("InfoTree")); }
    QTableView* List() const { return window_->findChild<QTableView*>(QStringLiteral("InfoList")); }
    QWidget* Hex() const { return window_->findChild<QWidget*>(QStringLiteral("HexView1")); }
    QWidget* Res() const { return window_->findChild<QWidget*>(QStringLiteral("conRes")); }
    QMenu* Recent() const {
        return window_->findChild<QToolButton*>(QStringLiteral("cmdOpen"))->menu();
    }
    QModelIndex Node(const QString& key) const;
    QStringList ListColumn(int column) const;
    QStringList TopLevelKeys() const;
    // The file names the recent-file menu shows, top down.
    QStringList RecentCaptions() const;
    // Runs `work` while message boxes are answered with `button` (Ok where the
    // box has no such button), each first handed to `seen` when given; returns
    // their texts.
    QStringList Answering(QMessageBox::StandardButton button, const std::function<void()>& work,
                          const std::function<void(QMessageBox*)>& seen = {});

    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<frmMain> window_;
    // Closes message boxes no test expects, so that a failing load fails the test
    // instead of hanging it.
    QTimer watchdog_;
    QStringList unexpected_boxes_;
};

#define REQUIRE_CORPUS_FILE(var, relative)                                                       \
    const QString var = CorpusFile(relative);                                                    \
    if (var.isEmpty())                                                                           \
        QSKIP(qPrintable(QStringLiteral("corpus file %1 not found under %2 (set OSTREL_CORPUS)") \
                             .arg(relative, CorpusDir())));

QString WindowTest::CorpusFile(const QString& relative) const {
    const QFileInfo info(QDir(CorpusDir()).absoluteFilePath(relative));
    return info.isFile() ? info.absoluteFilePath() : QString();
}

QModelIndex WindowTest::Node(const QString& key) const {
    const QAbstractItemModel* model = Tree()->model();
    const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole, key,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

QStringList WindowTest::ListColumn(int column) const {
    const QAbstractItemModel* model = List()->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

QStringList WindowTest::TopLevelKeys() const {
    const QAbstractItemModel* model = Tree()->model();
    QStringList keys;
    for (int row = 0; row < model->rowCount(); ++row)
        keys << model->index(row, 0).data(AnalysisTreeModel::kKeyRole).toString();
    return keys;
}

QStringList WindowTest::RecentCaptions() const {
    QStringList captions;
    for (QAction* action : Recent()->actions())
        if (action->isVisible()) captions << action->data().toString();
    return captions;
}

QStringList WindowTest::Answering(QMessageBox::StandardButton button,
                                  const std::function<void()>& work,
                                  const std::function<void(QMessageBox*)>& seen) {
    watchdog_.stop();
    QStringList texts;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        texts << box->text();
        if (seen) seen(box);
        QAbstractButton* choice = box->button(button);
        (choice ? choice : box->button(QMessageBox::Ok))->click();
    });
    probe.start();
    work();
    probe.stop();
    watchdog_.start();
    return texts;
}

void WindowTest::initTestCase() {
    watchdog_.setInterval(200);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            unexpected_boxes_ << box->text();
            box->reject();
        }
    });
}

void WindowTest::init() {
    unexpected_boxes_.clear();
    watchdog_.start();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
              QCoreApplication::applicationName())
        .clear();
    settings_ = std::make_unique<QtSettingsStore>();
    window_ = std::make_unique<frmMain>(*settings_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void WindowTest::cleanup() {
    window_.reset();
    settings_.reset();
    watchdog_.stop();
    QVERIFY2(unexpected_boxes_.isEmpty(), qPrintable(unexpected_boxes_.join(QStringLiteral("; "))));
}

void WindowTest::startsEmpty() {
    QVERIFY(window_->windowTitle().contains(
        QRegularExpression(QStringLiteral("^Quarn Advanced Brenvolt \\d+\\.\\d+$"))));
    QCOMPARE(window_->size(), QSize(1040, 641));

    // Before the first click the list has the Field and Value columns and no rows.
    const QAbstractItemModel* list = List()->model();
    QCOMPARE(list->columnCount(), 2);
    QCOMPARE(list->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Field"));
    QCOMPARE(list->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    QCOMPARE(List()->columnWidth(0), 200);
    QCOMPARE(List()->columnWidth(1), 400);
    QCOMPARE(list->rowCount(), 0);
    QCOMPARE(Tree()->model()->rowCount(), 0);

    QVERIFY(Hex()->isHidden());
    QVERIFY(Res()->isHidden());
    auto* label = window_->findChild<QLabel*>(QStringLiteral("lblLoadInfo"));
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Load..."));
    QVERIFY(!window_->findChild<CaptionBanner*>()->ShowsFile());

    // Without stored recent files the menu shows no entry.
    QCOMPARE(RecentCaptions(), QStringList());
}

void WindowTest::followsResizeRules() {
    window_->resize(1200, 700);
    QCOMPARE(window_->findChild<QProgressBar*>()->geometry(), QRect(320, 44, 1200 - 320 - 50, 17));
    QCOMPARE(window_->findChild<CaptionBanner*>()->geometry(), QRect(0, 68, 1200, 45));
    QCOMPARE(Tree()->geometry(), QRect(0, 116, 309, 700 - 116));
    QCOMPARE(List()->geometry(), QRect(312, 108, 1200 - 312, 700 - 108));
    QCOMPARE(Res()->geometry(), QRect(312, 108, 1200 - 312, 700 - 108));
}

void WindowTest::openDialogFilters() {
    const QStringList filters = OpenDialogFilters();
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters[0].startsWith(QStringLiteral("Tresk Handle Files (*.exe *.dll *.8bf ")));
    QVERIFY(filters[0].endsWith(QStringLiteral(" *.vbx *.icl *.res)")));
    QCOMPARE(filters[0].count(QStringLiteral("*.")), 49);
    QCOMPARE(filters[1], QStringLiteral("All Files (*)"));

    const std::string joined = ostrel::HandledPatternsJoined();
    QCOMPARE(std::count(joined.begin(), joined.end(), ';'), 49);
    QVERIFY(joined.starts_with("*.exe;*.dll;"));
    QVERIFY(joined.ends_with("*.icl;*.res;"));
}

void WindowTest::commandLineText_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("plain") << QStringList{"/tmp/a.exe"} << "/tmp/a.exe";
    QTest::newRow("joined by one space")
        << QStringList{"/tmp/my", "file.exe"} << "/tmp/my file.exe";
    QTest::newRow("quoted") << QStringList{"\"/tmp/my file.exe\""} << "/tmp/my file.exe";
    // Only the first and last characters go, whatever the last one is.
    QTest::newRow("quote then more") << QStringList{"\"/tmp/a.exe\"", "-x"} << "/tmp/a.exe\" -";
    QTest::newRow("lone quote") << QStringList{"\""} << QString();
}

void WindowTest::commandLineText() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    QCOMPARE(CommandLineText(arguments), text);
}

void WindowTest::loadsFromCommandLine() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_sfc.dll"));
    QVERIFY(
        LoadAndWait(*window_, CommandLineText({QLatin1Char('"') + path + QLatin1Char('"')}), true));

    QCOMPARE(TopLevelKeys().mid(0, 3), (QStringList{"file", "ads", "dos"}));
    QVERIFY(Tree()->isExpanded(Node(QStringLiteral("ads"))));
    QCOMPARE(ListColumn(0), kFileRows);
    QVERIFY(List()->isVisible());
    QVERIFY(Hex()->isHidden());

    QVERIFY(window_->findChild<QLabel*>(QStringLiteral("lblLoadInfo"))->isHidden());
    auto* progress = window_->findChild<QProgressBar*>();
    QCOMPARE(progress->value(), progress->maximum());
    auto* banner = window_->findChild<CaptionBanner*>();
    QVERIFY(banner->ShowsFile());
    QCOMPARE(banner->File(), path);

    QCOMPARE(RecentCaptions(), QStringList{path});
    QSettings stored(QSettings::NativeFormat, QSettings::UserScope,
                     QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QCOMPARE(stored.value(QStringLiteral("Settings/file1")).toString(), path);
}

void WindowTest::nodeSelectionFillsList() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_sfc.dll"));
    QVERIFY(LoadAndWait(*window_, path, true));
    QTreeView* tree = Tree();

    // Mouse: the DOS header.
    const QModelIndex dos = Node(QStringLiteral("dos"));
    QVERIFY(dos.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(dos).center());
    QCOMPARE(tree->currentIndex(), dos);
    QVERIFY(ListColumn(0).contains(QStringLiteral("Magic")));
    QCOMPARE(List()->columnWidth(0), 200);
    QVERIFY(Hex()->isHidden());

    // Keyboard: from the properties down to the group node, then to its first stream.
    tree->setCurrentIndex(Node(QStringLiteral("file")));
    QCOMPARE(ListColumn(0), kFileRows);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(tree->currentIndex(), Node(QStringLiteral("ads")));
    QCOMPARE(List()->model()->columnCount(), 0);  // a group node shows an empty list
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(tree->currentIndex(), Node(QStringLiteral("ads1")));
    QCOMPARE(ListColumn(0), (QStringList{"Attributes", "ID", "Name", "Size"}));

    // A stream shows the hex pane below the list.
    const QSize inner = window_->size();
    QVERIFY(Hex()->isVisible());
    QCOMPARE(Hex()->geometry(), QRect(320, 400, inner.width() - 320, inner.height() - 400));
    QCOMPARE(List()->geometry(), QRect(312, 108, inner.width() - 312, 400 - 108));

    // Back to the properties: the pane goes and the list takes the full height again.
    tree->setCurrentIndex(Node(QStringLiteral("file")));
    QVERIFY(Hex()->isHidden());
    QCOMPARE(List()->geometry(), QRect(312, 108, inner.width() - 312, inner.height() - 108));
    QCOMPARE(ListColumn(0), kFileRows);
}

void WindowTest::fieldsTabFollowsNodes() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_sfc.dll"));
    QVERIFY(LoadAndWait(*window_, path, true));
    QTreeView* tree = Tree();
    auto* tabs = window_->findChild<QTabBar*>(QStringLiteral("ListTabs"));
    auto* fields = window_->findChild<QTableView*>(QStringLiteral("FieldList"));
    QVERIFY(tabs && fields);
    auto column = [fields](int c) {
        QStringList texts;
        for (int row = 0; row < fields->model()->rowCount(); ++row)
            texts << fields->model()->index(row, c).data().toString();
        return texts;
    };

    // The properties have no field view: no tabs, the list as before.
    QVERIFY(tabs->isHidden());
    QVERIFY(List()->isVisible());

    // The PE header has one: the tabs come, the detail list stays the one shown.
    tree->setCurrentIndex(Node(QStringLiteral("pe")));
    QVERIFY(tabs->isVisible());
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(1), QStringLiteral("Fields"));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(List()->isVisible());
    QVERIFY(fields->isHidden());
    QCOMPARE(List()->geometry().top(), tabs->geometry().bottom() + 1);

    // Choosing Fields shows the stored fields with their offsets.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QVERIFY(fields->isVisible());
    QVERIFY(List()->isHidden());
    const QAbstractItemModel* model = fields->model();
    QCOMPARE(model->columnCount(), 5);
    QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Meaning"));
    const int magic = static_cast<int>(column(0).indexOf(QStringLiteral("Magic")));
    QVERIFY(magic >= 0);
    QCOMPARE(model->index(magic, 3).data().toString(), QStringLiteral("0x010B"));
    QCOMPARE(model->index(magic, 4).data().toString(), QStringLiteral("PE32"));

    // The choice holds for the next node with fields, gives way to a node without,
    // and comes back with the next one that has them.
    tree->setCurrentIndex(Node(QStringLiteral("dos")));
    QVERIFY(fields->isVisible());
    QVERIFY(column(0).contains(QStringLiteral("e_lfanew")));
    tree->setCurrentIndex(Node(QStringLiteral("file")));
    QVERIFY(tabs->isHidden());
    QVERIFY(fields->isHidden());
    QCOMPARE(ListColumn(0), kFileRows);
    tree->setCurrentIndex(Node(QStringLiteral("sections")));
    QVERIFY(fields->isVisible());
    QCOMPARE(tabs->currentIndex(), 1);

    // Back to Details: it stays chosen too.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    tree->setCurrentIndex(Node(QStringLiteral("dos")));
    QVERIFY(List()->isVisible());
    QVERIFY(fields->isHidden());
    QVERIFY(ListColumn(0).contains(QStringLiteral("Magic")));
}

void WindowTest::headerClickSortsInEngine() {
    REQUIRE_CORPUS_FILE(path, QStringLiteral("pe/wine32_sfc.dll"));
    QVERIFY(LoadAndWait(*window_, path, true));
    QTreeView* tree = Tree();
    tree->setCurrentIndex(Node(QStringLiteral("dos")));
    const QStringList inserted = ListColumn(0);
    QVERIFY(inserted.size() > 10);

    auto sorted = [](QStringList texts, bool ascending) {
        std::stable_sort(texts.begin(), texts.end(), [&](const QString& a, const QString& b) {
            return ascending ? a.toLower() < b.toLower() : b.toLower() < a.toLower();
        });
        return texts;
    };
    QHeaderView* header = List()->horizontalHeader();
    const QPoint first(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, first);
    QCOMPARE(ListColumn(0), sorted(inserted, true));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, first);
    QCOMPARE(ListColumn(0), sorted(inserted, false));

    // Clicking the selected node again shows its view afresh, in the engine's order.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(Node(QStringLiteral("dos"))).center());
    QCOMPARE(ListColumn(0), inserted);
}

void WindowTest::dropLoadsFirstFile() {
    REQUIRE_CORPUS_FILE(first, QStringLiteral("pe/wine32_sfc.dll"));
    REQUIRE_CORPUS_FILE(second, QStringLiteral("pe/rizin_Lab01-03.exe"));
    QVERIFY(LoadAndWait(*window_, first, true));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)});
    const QPoint pos(600, 300);
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &drop);

    auto* banner = window_->findChild<CaptionBanner*>();
    QTRY_COMPARE(banner->File(), second);
    QVERIFY(WaitLoaded(*window_));
    QCOMPARE(RecentCaptions(), (QStringList{second, first}));
    QCOMPARE(TopLevelKeys().mid(0, 3), (QStringList{"file", "ads", "dos"}));
    QCOMPARE(ListColumn(0), kFileRows);

    // Text without a file is refused.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent refused(pos, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QCoreApplication::sendEvent(window_.get(), &refused);
    QVERIFY(!refused.isAccepted());
}

void WindowTest::recentEntryLoadsWithoutReordering() {
    REQUIRE_CORPUS_FILE(first, QStringLiteral("pe/wine32_sfc.dll"));
    REQUIRE_CORPUS_FILE(second, QStringLiteral("pe/rizin_Lab01-03.exe"));
    QVERIFY(LoadAndWait(*window_, first, true));
    QVERIFY(LoadAndWait(*window_, second, true));
    const QStringList before = RecentCaptions();
    QCOMPARE(before, (QStringList{second, first}));
    QCOMPARE(Recent()->actions()[1]->text(), first);

    Recent()->actions()[1]->trigger();
    QVERIFY(WaitLoaded(*window_));
    QCOMPARE(window_->findChild<CaptionBanner*>()->File(), first);
    QCOMPARE(RecentCaptions(), before);
    QCOMPARE(ListColumn(0), kFileRows);
}

void WindowTest::recentMenuShowsOnlyFileNames() {
    REQUIRE_CORPUS_FILE(first, QStringLiteral("pe/wine32_sfc.dll"));
    REQUIRE_CORPUS_FILE(second, QStringLiteral("pe/rizin_Lab01-03.exe"));
    // A stored list with a gap: the window opens with the entries that hold a name.
    settings_->Set("Settings/file1", first.toStdString());
    settings_->Set("Settings/file3", second.toStdString());
    window_ = std::make_unique<frmMain>(*settings_);
    window_->show();
    QCOMPARE(RecentCaptions(), (QStringList{first, second}));
    for (QAction* action : Recent()->actions())
        QVERIFY2(!action->isVisible() || !action->text().isEmpty(), "an entry without a name");

    // The settings change behind the window's back; the next load shows them as
    // they are: no name of an emptied entry stays in the menu.
    settings_->Set("Settings/file3", "");
    QVERIFY(LoadAndWait(*window_, second, true));
    QCOMPARE(RecentCaptions(), (QStringList{second, first}));
    settings_->Set("Settings/file1", "");
    settings_->Set("Settings/file2", "");
    QVERIFY(LoadAndWait(*window_, first, false));
    QCOMPARE(RecentCaptions(), QStringList());

    // The entry a menu item stands for is the one it loads.
    QVERIFY(LoadAndWait(*window_, first, true));
    QVERIFY(LoadAndWait(*window_, second, true));
    Recent()->actions()[1]->trigger();
    QVERIFY(WaitLoaded(*window_));
    QCOMPARE(window_->findChild<CaptionBanner*>()->File(), first);
}

void WindowTest::failedLoadClearsEveryPane_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not found") << "missing"
                               << "File not found!";
    QTest::newRow("0 bytes") << "empty"
                             << "Filesize = 0 Bytes!";
    QTest::newRow("larger than 40 MB, declined") << "large"
                                                 << "File ist bigger then 40MB!\nLoad first 40MB?";
}

void WindowTest::failedLoadClearsEveryPane() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    REQUIRE_CORPUS_FILE(good, QStringLiteral("pe/wine32_notepad.exe"));
    QTemporaryDir dir;
    const QString bad = dir.filePath(kind + QStringLiteral(".exe"));
    if (kind != QLatin1String("missing")) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("large")) {
            // Sparse: nothing is written, the size alone asks the question.
            QVERIFY(file.write("MZ", 2) == 2);
            QVERIFY(file.resize(40'000'000));
        }
    }
    auto* banner = window_->findChild<CaptionBanner*>();
    auto* hex = qobject_cast<HexView*>(Hex());
    auto* pane = qobject_cast<ResourceControl*>(Res());

    // From a resource leaf, and from a stream with its list and hex pane.
    for (const QString& shown : {QStringLiteral("n3r12"), QStringLiteral("ads1")}) {
        QVERIFY(LoadAndWait(*window_, good, true));
        const qint64 own_icon = banner->Icon().cacheKey();
        Tree()->setCurrentIndex(Node(shown));
        QVERIFY(!hex->Bytes().empty() || !pane->Hex()->Bytes().empty());

        const QStringList boxes =
            Answering(QMessageBox::No, [&] { LoadAndWait(*window_, bad, true); });
        QCOMPARE(boxes, QStringList{message});
        QCOMPARE(Tree()->model()->rowCount(), 0);
        QCOMPARE(List()->model()->rowCount(), 0);
        QVERIFY(hex->Bytes().empty());
        QVERIFY(Hex()->isHidden());
        QVERIFY(Res()->isHidden());
        QVERIFY(pane->Hex()->Bytes().empty());
        QCOMPARE(pane->Languages()->count(), 0);
        QVERIFY(pane->InfoLine()->text().isEmpty());
        QCOMPARE(banner->File(), bad);
        QVERIFY(banner->Icon().isNull() || banner->Icon().cacheKey() != own_icon);
        QCOMPARE(RecentCaptions().value(0), bad);
    }
    // With OSTREL_SCREENSHOTS set, the window as the last failed load left it.
    if (const QByteArray shots = qgetenv("OSTREL_SCREENSHOTS"); !shots.isEmpty()) {
        QCoreApplication::processEvents();
        window_->grab().save(QDir(QString::fromLocal8Bit(shots))
                                 .filePath(QStringLiteral("failed-load-%1.png").arg(kind)));
    }
}

void WindowTest::smallFileLoadDrawsProgressRarely() {
    // A 640-byte PE32 file whose optional header claims 0xFFFFFFFF data directories:
    // its reads move the percentage some sixty times.
    QByteArray bytes(640, '\0');
    auto put = [&bytes](int at, quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0, 0x5A4D, 2);
    put(0x3C, 0x80, 4);
    put(0x80, 0x4550, 4);
    put(0x84, 0x14C, 2);
    put(0x96, 0x102, 2);
    const int opt = 0x98;
    put(opt, 0x10B, 2);
    put(opt + 16, 0x1000, 4);
    put(opt + 28, 0x400000, 4);
    put(opt + 32, 0x1000, 4);
    put(opt + 36, 0x200, 4);
    put(opt + 56, 0x4000, 4);
    put(opt + 60, 0x400, 4);
    put(opt + 68, 3, 2);
    put(opt + 92, 0xFFFFFFFF, 4);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("directories.exe"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    auto* progress = window_->findChild<QProgressBar*>();
    progress->installEventFilter(&counter);
    QVERIFY(LoadAndWait(*window_, path, false));
    progress->removeEventFilter(&counter);
    QVERIFY(Node(QStringLiteral("directories")).isValid());
    QCOMPARE(progress->value(), progress->maximum());
    // Drawn at the start and when full, not at every step of the percentage.
    QVERIFY2(counter.paints <= 5, qPrintable(QString::number(counter.paints)));
}

void WindowTest::progressEndsFullForEveryFormat() {
    REQUIRE_CORPUS_FILE(pe, QStringLiteral("pe/wine32_notepad.exe"));
    auto* progress = window_->findChild<QProgressBar*>();
    // Each after a PE file, whose reads set the bar's range to its size.
    for (const QString& relative :
         {QStringLiteral("ne/anim8.exe"), QStringLiteral("le/cdogs.exe"),
          QStringLiteral("lx/hellolx.dll"), QStringLiteral("lnk/ms_shllink_example.lnk"),
          QStringLiteral("res/hyperoid.res")}) {
        REQUIRE_CORPUS_FILE(file, relative);
        QVERIFY(LoadAndWait(*window_, pe, false));
        QCOMPARE(progress->value(), progress->maximum());
        // A link shows its target in a box.
        Answering(QMessageBox::Ok, [&] { QVERIFY(LoadAndWait(*window_, file, false)); });
        QVERIFY2(progress->value() == progress->maximum(),
                 qPrintable(QStringLiteral("%1: %2 of %3")
                                .arg(relative)
                                .arg(progress->value())
                                .arg(progress->maximum())));
    }
}

void WindowTest::questionStandsOverTheFileItAsksAbout_data() {
    QTest::addColumn<QString>("file");  // empty: a sparse file of 40 MB
    QTest::newRow("larger than 40 MB") << QString();
    QTest::newRow("shell link") << QStringLiteral("lnk/ms_shllink_example.lnk");
}

void WindowTest::questionStandsOverTheFileItAsksAbout() {
    QFETCH(QString, file);
    REQUIRE_CORPUS_FILE(good, QStringLiteral("pe/wine32_notepad.exe"));
    QTemporaryDir dir;
    QString asking;
    if (file.isEmpty()) {
        asking = dir.filePath(QStringLiteral("large.exe"));
        QFile large(asking);
        QVERIFY(large.open(QIODevice::WriteOnly) && large.write("MZ", 2) == 2);
        QVERIFY(large.resize(40'000'000));  // sparse
    } else {
        REQUIRE_CORPUS_FILE(corpus, file);
        asking = corpus;
    }
    QVERIFY(LoadAndWait(*window_, good, false));
    Tree()->setCurrentIndex(Node(QStringLiteral("sec1")));
    QVERIFY(Hex()->isVisible());
    QVERIFY(List()->model()->rowCount() > 0);

    // What the window shows while the first question is up.
    struct Shown {
        int nodes = -1, rows = -1;
        bool hex = true;
        QString title, banner;
    } shown;
    Answering(
        QMessageBox::No, [&] { QVERIFY(LoadAndWait(*window_, asking, false)); },
        [&](QMessageBox*) {
            if (shown.nodes >= 0) return;
            shown = {Tree()->model()->rowCount(), List()->model()->rowCount(), Hex()->isVisible(),
                     window_->windowTitle(), window_->findChild<CaptionBanner*>()->File()};
            SaveScreenshot(*window_, QStringLiteral("question-%1").arg(QTest::currentDataTag()));
        });
    // Nothing of the file before stands under it: the title, the banner and the
    // panes are the asking file's, which has nothing to show yet.
    QVERIFY2(shown.nodes == 0, qPrintable(QString::number(shown.nodes)));
    QCOMPARE(shown.rows, 0);
    QVERIFY(!shown.hex);
    QVERIFY2(shown.title.startsWith(QFileInfo(asking).fileName()), qPrintable(shown.title));
    QCOMPARE(shown.banner, asking);
}

void WindowTest::loadRunsBesideTheWindow() {
    REQUIRE_CORPUS_FILE(good, QStringLiteral("pe/wine32_notepad.exe"));
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.exe"));
    {
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("MZ", 2) == 2);
        QVERIFY(file.resize(40'000'001));  // sparse: the size asks whether to load
    }
    // The load waits for the answer while the window goes on: it shows the question,
    // takes a file asked for meanwhile and loads it after the first.
    QVERIFY(LoadAndWait(*window_, good, false));
    const QStringList boxes = Answering(QMessageBox::No, [&] {
        window_->LoadData(large, false);
        // Meanwhile the window goes on with the file it shows.
        QVERIFY(window_->IsLoading());
        Tree()->setCurrentIndex(Node(QStringLiteral("dos")));
        const QAbstractItemModel* rows = List()->model();
        QCOMPARE(rows->match(rows->index(0, 0), Qt::DisplayRole, QStringLiteral("Magic")).size(),
                 1);
        QTimer::singleShot(0, this, [&] { window_->LoadData(good, false); });
        QTRY_VERIFY(!window_->IsLoading());
    });
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].startsWith(QStringLiteral("File ist bigger then 40MB!")));
    QCOMPARE(window_->findChild<CaptionBanner*>()->File(), good);
    QVERIFY(Node(QStringLiteral("pe")).isValid());

    // A window closed while its load asks does not wait for an answer.
    window_->LoadData(large, false);
    QVERIFY(window_->IsLoading());
    window_.reset();
}

void WindowTest::messageBoxAnswers() {
    watchdog_.stop();
    struct Case {
        ostrel::MsgButtons buttons;
        QMessageBox::StandardButton click;
        ostrel::MsgAnswer answer;
    };
    const Case cases[] = {
        {ostrel::MsgButtons::YesNo, QMessageBox::Yes, ostrel::MsgAnswer::Yes},
        {ostrel::MsgButtons::YesNo, QMessageBox::No, ostrel::MsgAnswer::No},
        {ostrel::MsgButtons::Ok, QMessageBox::Ok, ostrel::MsgAnswer::Ok},
    };
    for (const Case& c : cases) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(c.click)->click();
        });
        const ostrel::MsgAnswer answer = window_->MessageBox("Load it?\r\n<b>a.exe</b>", "",
                                                             ostrel::MsgIcon::Question, c.buttons);
        QCOMPARE(answer, c.answer);
        QCOMPARE(title, QStringLiteral("Ostrel"));  // no title given
        QCOMPARE(text, QStringLiteral("Load it?\n<b>a.exe</b>"));
        QCOMPARE(icon, QMessageBox::Question);
    }
}

int main(int argc, char** argv) {
    return RunGuiTest<WindowTest>(argc, argv);
}

#include "WindowTest.moc"
