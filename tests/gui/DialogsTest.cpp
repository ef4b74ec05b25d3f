// The windows the main window opens: the module search from a double-click on an
// imported module, the signature manager from "Options" and the about box from
// "About", whose update check runs against an HTTP server in this test.

// Before Qt, whose "slots" keyword would rename a member of the builder.
#include "PeBuilder.h"

#include "GuiTestMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <deque>
#include <functional>
#include <memory>

#include "AnalysisTreeModel.h"
#include "CaptionBanner.h"
#include "QtSettingsStore.h"
#include "core/Settings.h"
#include "frmMain.h"
#include "frmPECompiler.h"
#include "frmSearch.h"
#include "frmSplash.h"
#include "update/VersionCheck.h"

namespace {

// Answers every message box that opens and keeps what it said.
class BoxCatcher : public QObject {
  public:
    // One caught message box, recorded before it is answered so its title, text and icon can still
    // be compared after it has closed.
    struct Box {
        QString title, text;
        QMessageBox::Icon icon;
    };
    // Polls every 20 ms for the active modal widget. A message box opened by a synchronous click
    // runs its own event loop, and this timer keeps firing inside it. That lets a test simply
    // click a button and still have every box that follows answered without blocking.
    BoxCatcher() {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Only message boxes are handled. File dialogs and other modal windows fall through,
            // and tests drive those with their own singleShot lambdas. When nothing modal is open,
            // the tick does nothing.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            boxes << Box{box->windowTitle(), box->text(), box->icon()};
            // A queued answer is used first, one per box in arrival order. With the queue empty,
            // Yes is used if the box has it, otherwise Ok. Example: answers = {No} gives the first
            // box No and any later box Yes.
            QMessageBox::StandardButton answer = QMessageBox::Ok;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            } else if (box->button(QMessageBox::Yes)) {
                answer = QMessageBox::Yes;
            }
            // button() gives null for a button the box doesn't show, so a queued answer has to
            // name a button that the box really offers.
            box->button(answer)->click();
        });
        timer_.start();
    }
    // Only the texts, in arrival order, so a whole sequence can be checked with one QTRY_COMPARE
    // against a QStringList.
    QStringList Texts() const {
        QStringList texts;
        for (const Box& b : boxes)
            texts << b.text;
        return texts;
    }
    // Every box seen so far. Tests read this directly, for example its size to wait for the second
    // box.
    QList<Box> boxes;
    // Answers for the next boxes, consumed from the front. Tests fill it before the action that
    // raises the box.
    std::deque<QMessageBox::StandardButton> answers;

  private:
    // Owned by the catcher, so polling stops when a test's local BoxCatcher goes out of scope.
    QTimer timer_;
};

// A loopback HTTP server: every connection's request is kept and answered by `reply`
// (with the request's path), which writes to the socket and closes it or not.
class TestServer : public QObject {
  public:
    using Reply = std::function<void(QTcpSocket*, const QByteArray& path)>;
    // Listens on a port the system chooses. Each connection gets its own heap buffer that collects
    // the request until the blank line ending the headers. Only then is `reply` called, once per
    // connection.
    TestServer() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // The buffer is shared by the two lambdas below and freed only when the socket
                // disconnects.
                auto* request = new QByteArray;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    // Once the headers are complete, later bytes such as a body are ignored, so
                    // `reply` never runs twice for one connection.
                    if (request->contains("\r\n\r\n")) return;
                    request->append(socket->readAll());
                    if (!request->contains("\r\n\r\n")) return;
                    requests << *request;
                    // The path is the second space-separated word of the request line: "GET /moved
                    // HTTP/1.0" gives "/moved". value(1) gives an empty array if the line has no
                    // space.
                    const QByteArray line = request->left(request->indexOf("\r\n"));
                    reply(socket, line.split(' ').value(1));
                });
                // deleteLater rather than delete, because this runs from a signal the socket
                // itself is emitting.
                connect(socket, &QTcpSocket::disconnected, socket, [socket, request] {
                    delete request;
                    socket->deleteLater();
                });
            }
        });
    }
    // 0 if listen failed.
    quint16 Port() const { return server_.serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }

    // Has to be set before any client connects; calling an empty std::function throws.
    Reply reply;
    // One complete header block per connection, in the order they completed, so its size counts
    // the requests including redirects.
    QList<QByteArray> requests;

  private:
    QTcpServer server_;
};

// disconnectFromHost waits for queued bytes to be written before closing. The client therefore
// receives the whole response and then end-of-stream, which is how responses without
// Content-Length end.
void Answer(QTcpSocket* socket, const QByteArray& bytes) {
    socket->write(bytes);
    socket->disconnectFromHost();
}

// Builds an image that imports the one function "F" from each named module, in the given order.
ostrel::test::Bytes PeImporting(const std::vector<std::string>& modules) {
    ostrel::test::PeBuilder b;
    std::vector<ostrel::test::PeBuilder::Import> imports;
    for (const std::string& m : modules)
        imports.push_back({m, {std::string("F")}});
    b.AddImports(imports);
    return b.Build();
}

}  // namespace

// Each private slot is a test function. Qt's test runner calls init before and cleanup after each
// one.
class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void optionsAndAboutOpenTheirWindows();
    void signatureCommands();
    void moduleSearchFromTheTree();
    void moduleLoadFromTheImportList();
    void updateCheckAgainstServer_data();
    void updateCheckAgainstServer();
    void updateCheckWithoutServer();
    void screenshots();

  private:
    // Finds the first descendant of that type with that objectName at any depth, or null.
    template <typename T>
    static T* Child(QWidget* parent, const QString& name) {
        return parent->findChild<T*>(name);
    }
    void MakeWindow();
    QModelIndex Node(const QString& key) const;

    // Lives as long as the test object, so all test functions share it. It is removed when the
    // object is destroyed.
    QTemporaryDir dir_;
    // frmMain is given a reference to this store, so the store has to outlive the window.
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<frmMain> window_;
};

// Wipes the settings persisted under the application's organization and name, so each test starts
// from defaults. The two directory overrides are unset because moduleSearchFromTheTree sets them
// and they would otherwise leak into later tests.
void DialogsTest::init() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
              QCoreApplication::applicationName())
        .clear();
    qunsetenv("OSTREL_WINDOWS_DIR");
    qunsetenv("OSTREL_SYSTEM_DIR");
}

// Window first, because it still refers to the settings store.
void DialogsTest::cleanup() {
    window_.reset();
    settings_.reset();
}

// The old window is destroyed before its store is replaced, so it never holds a dangling
// reference. The QVERIFY here only returns from this helper, not from the calling test.
void DialogsTest::MakeWindow() {
    window_.reset();
    settings_ = std::make_unique<QtSettingsStore>();
    window_ = std::make_unique<frmMain>(*settings_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// Searches the whole tree, recursively from the top-left item, for the first item whose kKeyRole
// equals the key exactly. Returns an invalid index when there is none, which callers check with
// isValid.
QModelIndex DialogsTest::Node(const QString& key) const {
    auto* tree = window_->findChild<QTreeView*>(QStringLiteral("InfoTree"));
    const QAbstractItemModel* model = tree->model();
    const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole, key,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

void DialogsTest::optionsAndAboutOpenTheirWindows() {
    MakeWindow();
    auto* options = Child<QPushButton>(window_.get(), QStringLiteral("cmdOptions"));
    auto* about = Child<QPushButton>(window_.get(), QStringLiteral("cmdAbout"));
    QVERIFY(options->isEnabled());
    QVERIFY(about->isEnabled());

    bool seen = false;
    // Queued before the click, the lambda runs inside the modal dialog's event loop while the
    // dialog is open. A failing QVERIFY in it only leaves the lambda, so `seen` is what proves to
    // the outer test that the dialog really appeared.
    QTimer::singleShot(0, this, [&] {
        auto* w = qobject_cast<frmPECompiler*>(QApplication::activeModalWidget());
        QVERIFY(w);
        seen = true;
        QCOMPARE(w->windowTitle(), QStringLiteral("Compiler Signatures"));
        auto* page0 = Child<QWidget>(w, QStringLiteral("Picture1_0"));
        auto* page1 = Child<QWidget>(w, QStringLiteral("Picture1_1"));
        QVERIFY(page0->isVisible());
        QVERIFY(!page1->isVisible());
        auto* list = Child<QTableView>(w, QStringLiteral("List"));
        // The extensions page lists 49 entries, and its header repeats that count.
        QCOMPARE(list->model()->rowCount(), 49);
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Extensions: (49)"));
        QCOMPARE(list->columnWidth(0), 200);
        QVERIFY(list->columnWidth(1) >= 500);
        // The desktop's MIME database describes programs.
        const QModelIndexList exe = list->model()->match(list->model()->index(0, 0),
                                                         Qt::DisplayRole, QStringLiteral("*.exe"));
        QVERIFY(!exe.isEmpty());
        // The "*.exe" row must exist and carry a non-empty description in column 1.
        QVERIFY(!exe.first().siblingAtColumn(1).data().toString().isEmpty());

        // This button switches the dialog from page 0 to page 1.
        QTest::mouseClick(Child<QPushButton>(w, QStringLiteral("pellwick2_1")), Qt::LeftButton);
        QVERIFY(!page0->isVisible());
        QVERIFY(page1->isVisible());
        // Both commands can be reached.
        QVERIFY(Child<QPushButton>(w, QStringLiteral("pellwick1"))->isVisible());
        QVERIFY(Child<QPushButton>(w, QStringLiteral("cmdCompact"))->isVisible());
        QVERIFY(!Child<QProgressBar>(w, QStringLiteral("bar"))->isVisible());
        QVERIFY(Child<QLabel>(w, QStringLiteral("Label2"))->text().startsWith("Compiler ("));
        // reject ends the dialog's exec, so the click on the options button returns.
        w->reject();
    });
    QTest::mouseClick(options, Qt::LeftButton);
    QVERIFY(seen);

    seen = false;
    QTimer::singleShot(0, this, [&] {
        auto* w = qobject_cast<frmSplash*>(QApplication::activeModalWidget());
        QVERIFY(w);
        seen = true;
        QCOMPARE(w->windowTitle(), QStringLiteral("Info about Ostrel"));
        QCOMPARE(w->size(), QSize(401, 205));
        QCOMPARE(Child<QLabel>(w, QStringLiteral("Label4"))->text(),
                 QStringLiteral("Advanced Brenvolt"));
        QCOMPARE(Child<QLabel>(w, QStringLiteral("Label3"))->text(),
                 QStringLiteral("Version " OSTREL_VERSION));
        QCOMPARE(Child<QLabel>(w, QStringLiteral("Label6"))->text(),
                 QStringLiteral("Lines: 21860"));
        QCOMPARE(Child<QLabel>(w, QStringLiteral("Label2"))->text(),
                 QStringLiteral("http://www.ostrel.invalid/"));
        QCOMPARE(Child<QLabel>(w, QStringLiteral("Label5"))->text(),
                 QStringLiteral("E-Mail: info@ostrel.invalid"));
        QCOMPARE(Child<QPushButton>(w, QStringLiteral("cmdUpdate"))->text(),
                 QStringLiteral("Check for Updates"));
        // This button closes the about box.
        QTest::mouseClick(Child<QPushButton>(w, QStringLiteral("pellwick1")), Qt::LeftButton);
    });
    QTest::mouseClick(about, Qt::LeftButton);
    QVERIFY(seen);

    // A click on the about box's background closes it too.
    seen = false;
    QTimer::singleShot(0, this, [&] {
        auto* w = qobject_cast<frmSplash*>(QApplication::activeModalWidget());
        QVERIFY(w);
        seen = true;
        // (200, 130) lies inside the 401×205 window checked above.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(200, 130));
    });
    QTest::mouseClick(about, Qt::LeftButton);
    QVERIFY(seen);
    // Nothing modal is left once the about box has closed.
    QVERIFY(!QApplication::activeModalWidget());
}

// The dialog is built directly around an in-memory database holding one signature and a file path
// in the temporary directory. The file is removed first, so its existence later shows that
// something was saved.
void DialogsTest::signatureCommands() {
    BoxCatcher boxes;
    const QString db_path = dir_.filePath(QStringLiteral("sigs.dat"));
    QFile::remove(db_path);
    ostrel::clsPESignature db;
    db.AddSignature("First", "5589E5");
    frmPECompiler w(db, QFile::encodeName(db_path).toStdString(), nullptr);
    w.show();
    // Page 1 holds the signature list, its count label and the commands.
    w.ShowPage(1);
    auto* list1 = Child<QTableView>(&w, QStringLiteral("List1"));
    auto* label2 = Child<QLabel>(&w, QStringLiteral("Label2"));
    QCOMPARE(label2->text(), QStringLiteral("Compiler (1)"));
    QCOMPARE(list1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Compiler"));
    QCOMPARE(list1->columnWidth(0), 400);

    // Cancelling the file choice adds, saves and says nothing.
    w.AddUserDB(QString());
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!QFile::exists(db_path));

    // The button: a pair, a name whose next line is no signature (both skipped), a
    // duplicate of the first entry and a name on the last line.
    QFile text(dir_.filePath(QStringLiteral("userdb.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(
        "[Packer [v1]]\nsignature = 60 E8 ?? ??\nep_only = true\n"
        "[Skipped]\nep_only = true\n"
        "[Again]\nsignature = 55 89 E5\n[Trailing]");
    text.close();
    // The file dialog is driven here because BoxCatcher ignores anything that isn't a message box.
    // accept is invoked through the meta-object system, as a slot of the dialog.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Tresk File ..."));
        dialog->selectFile(text.fileName());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(Child<QPushButton>(&w, QStringLiteral("pellwick1")), Qt::LeftButton);
    // The count goes from 1 to 3: "Packer v1" and "Again" are added, while "Skipped" and
    // "Trailing" are not. Row 1 shows the name with its inner brackets removed and the signature
    // with its spaces removed.
    QTRY_COMPARE(boxes.Texts(), QStringList{QStringLiteral("2 new signatures added")});
    QCOMPARE(label2->text(), QStringLiteral("Compiler (3)"));
    QCOMPARE(list1->model()->index(1, 0).data().toString(), QStringLiteral("Packer v1"));
    QCOMPARE(list1->model()->index(1, 1).data().toString(), QStringLiteral("60E8????"));
    QCOMPARE(Child<QLabel>(&w, QStringLiteral("Label1"))->text(), QStringLiteral("2 - Again"));
    ostrel::clsPESignature saved;
    // The database is written to the chosen path right after adding, so reloading the file shows
    // all 3 entries.
    QVERIFY(saved.Load(QFile::encodeName(db_path).toStdString()));
    QCOMPARE(saved.Count(), 3);

    // Compact removes entries whose signature repeats another's. "Again" shares "5589E5" with
    // "First", so 3 becomes 2, the result is written to the file again and a second box reports
    // it.
    QTest::mouseClick(Child<QPushButton>(&w, QStringLiteral("cmdCompact")), Qt::LeftButton);
    QTRY_COMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, QStringLiteral("1 double Signatures removed"));
    QCOMPARE(label2->text(), QStringLiteral("Compiler (2)"));
    QVERIFY(!Child<QProgressBar>(&w, QStringLiteral("bar"))->isVisible());
    QVERIFY(Child<QLabel>(&w, QStringLiteral("Label1"))->text().isEmpty());
    QVERIFY(saved.Load(QFile::encodeName(db_path).toStdString()));
    QCOMPARE(saved.Count(), 2);
}

// Builds a small directory tree in the temporary directory and points both directory overrides at
// it before the window is made. The search then finds only what is laid out here.
void DialogsTest::moduleSearchFromTheTree() {
    BoxCatcher boxes;
    const QDir root(dir_.path());
    QVERIFY(root.mkpath(QStringLiteral("win/WinSxS/x86_one")));
    QVERIFY(root.mkpath(QStringLiteral("win/WinSxS/x86_two")));
    QVERIFY(root.mkpath(QStringLiteral("sys")));
    QVERIFY(root.mkpath(QStringLiteral("app")));
    auto write = [](const QString& path, const ostrel::test::Bytes& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    };
    // The copy is named in capitals while the application imports "gone.dll", yet the search is
    // expected to find it. It imports "x.dll", which exists nowhere here, for the second half of
    // the test.
    const QString copy = root.filePath(QStringLiteral("win/WinSxS/x86_two/GONE.DLL"));
    write(copy, PeImporting({"x.dll"}));
    // A one-byte file under another name in the other folder, which the search must not report.
    write(root.filePath(QStringLiteral("win/WinSxS/x86_one/other.dll")), {1});
    const QString app = root.filePath(QStringLiteral("app/app.exe"));
    write(app, PeImporting({"gone.dll"}));
    qputenv("OSTREL_WINDOWS_DIR", QFile::encodeName(root.filePath(QStringLiteral("win"))));
    qputenv("OSTREL_SYSTEM_DIR", QFile::encodeName(root.filePath(QStringLiteral("sys"))));
    MakeWindow();
    QVERIFY(LoadAndWait(*window_, app, false));
    // The key of the import node that is double-clicked to start the search.
    const QModelIndex node = Node(QStringLiteral("imp1"));
    QVERIFY(node.isValid());

    auto* tree = window_->findChild<QTreeView*>(QStringLiteral("InfoTree"));
    tree->scrollTo(node);
    const QPoint at = tree->visualRect(node).center();
    // A plain click first selects the item under the cursor, then the double-click lands on the
    // same point.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    // The search window appears as a child of the main window only after the catcher has answered
    // Yes to "Search for it?".
    QTRY_VERIFY(window_->findChild<frmSearch*>());
    auto* search = window_->findChild<frmSearch*>();
    QCOMPARE(boxes.Texts(),
             QStringList{QStringLiteral("Module gone.dll not found. Search for it?")});
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Ostrel"));
    QCOMPARE(search->windowTitle(), QStringLiteral("Search Module"));
    QCOMPARE(Child<QLabel>(search, QStringLiteral("lblSearch"))->text(),
             QStringLiteral("Search: gone.dll"));
    auto* count = Child<QLabel>(search, QStringLiteral("lblCount"));
    // Polled, since the count is only expected to read "1 Locations found" some time after the
    // window appears.
    QTRY_COMPARE(count->text(), QStringLiteral("1 Locations found"));
    auto* list = Child<QTableView>(search, QStringLiteral("lstResults"));
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Folder"));
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Version"));
    QCOMPARE(list->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Size"));
    QCOMPARE(list->model()->index(0, 0).data().toString(),
             root.filePath(QStringLiteral("win/WinSxS/x86_two/")));
    QCOMPARE(list->model()->index(0, 1).data().toString(), QStringLiteral("0.0.0.0"));

    // Load without a chosen row does nothing; with one it loads that copy.
    QTest::mouseClick(Child<QPushButton>(search, QStringLiteral("cmdLoad")), Qt::LeftButton);
    QVERIFY(search->isVisible());
    list->selectRow(0);
    // A QPointer turns null when the window is destroyed, which shows that loading a row also
    // closes and deletes the search window.
    QPointer<frmSearch> alive(search);
    QTest::mouseClick(Child<QPushButton>(search, QStringLiteral("cmdLoad")), Qt::LeftButton);
    QTRY_VERIFY(!alive);
    // The banner reports the file now loaded, which becomes the found copy instead of the
    // application.
    QTRY_COMPARE(window_->findChild<CaptionBanner*>()->File(), copy);
    QVERIFY(WaitLoaded(*window_));

    // The loaded copy's own import: No opens nothing; Yes opens a fresh window that
    // Cancel closes.
    const QModelIndex again = Node(QStringLiteral("imp1"));
    QVERIFY(again.isValid());
    tree->scrollTo(again);
    const QPoint at2 = tree->visualRect(again).center();
    boxes.answers = {QMessageBox::No};
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at2);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at2);
    QTRY_COMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].text, QStringLiteral("Module x.dll not found. Search for it?"));
    QTest::qWait(50);
    QVERIFY(!window_->findChild<frmSearch*>());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at2);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at2);
    QTRY_VERIFY(window_->findChild<frmSearch*>());
    QPointer<frmSearch> second(window_->findChild<frmSearch*>());
    // QPointer converts to the raw pointer that Child expects.
    QTest::mouseClick(Child<QPushButton>(second, QStringLiteral("cmdCancel")), Qt::LeftButton);
    QTRY_VERIFY(!second);
}

// The application imports a module lying beside it and one that exists nowhere. The system
// directory points at a folder that is never created, and init has already unset the Windows
// directory.
void DialogsTest::moduleLoadFromTheImportList() {
    BoxCatcher boxes;
    const QDir root(dir_.path());
    QVERIFY(root.mkpath(QStringLiteral("list")));
    auto write = [](const QString& path, const ostrel::test::Bytes& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    };
    const QString here = root.filePath(QStringLiteral("list/here.dll"));
    write(here, PeImporting({"y.dll"}));
    const QString app = root.filePath(QStringLiteral("list/app.exe"));
    write(app, PeImporting({"here.dll", "away.dll"}));
    qputenv("OSTREL_SYSTEM_DIR", QFile::encodeName(root.filePath(QStringLiteral("nosys"))));
    MakeWindow();
    QVERIFY(LoadAndWait(*window_, app, false));
    auto* tree = window_->findChild<QTreeView*>(QStringLiteral("InfoTree"));
    // Selecting the "imp" node fills the list beside the tree with one row per imported module,
    // here 2.
    tree->setCurrentIndex(Node(QStringLiteral("imp")));
    auto* list = window_->findChild<QTableView*>(QStringLiteral("InfoList"));
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("here.dll"));

    // The first prompt is cancelled, so the loaded file stays the application. The second
    // double-click's prompt gets the catcher's default, and "here.dll" is loaded.
    boxes.answers = {QMessageBox::Cancel};
    const QPoint row1 = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row1);
    QTRY_COMPARE(boxes.Texts(), QStringList{QStringLiteral("Try to load 'here.dll' ?")});
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Quarn Ostrel"));
    QCOMPARE(window_->findChild<CaptionBanner*>()->File(), app);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row1);
    QTRY_COMPARE(window_->findChild<CaptionBanner*>()->File(), here);
    QVERIFY(WaitLoaded(*window_));
}

// `mode` picks how the server answers, `message` is the expected box text, and `requests` is how
// many connections the server should see. Example: "redirects" follows the original path, then
// /moved, then /final, for 3. The loop row expects the check to give up after 6 requests.
void DialogsTest::updateCheckAgainstServer_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requests");
    QTest::newRow("newer") << "newer"
                           << "New Version (99.0.0) available" << 1;
    QTest::newRow("same") << "same"
                          << "No new Version available." << 1;
    QTest::newRow("header in pieces") << "pieces"
                                      << "New Version (1.10.0) available" << 1;
    QTest::newRow("no header end") << "bare"
                                   << "New Version (50.1.2) available" << 1;
    QTest::newRow("not found") << "404"
                               << "URL not found" << 1;
    QTest::newRow("redirects") << "redirects"
                               << "New Version (77.0.0) available" << 3;
    QTest::newRow("redirect loop") << "loop"
                                   << "Internet Connection Error" << 6;
    QTest::newRow("endless body") << "endless"
                                  << "Internet Connection Error" << 1;
    QTest::newRow("no version") << "html"
                                << "The update server's answer holds no version number (expected "
                                   "three numbers separated by dots)."
                                << 1;
}

void DialogsTest::updateCheckAgainstServer() {
    QFETCH(QString, mode);
    QFETCH(QString, message);
    QFETCH(int, requests);
    BoxCatcher boxes;
    TestServer server;
    // Counts body bytes written in "endless" mode, captured by reference by the reply lambda.
    qint64 endless_sent = 0;
    server.reply = [&](QTcpSocket* socket, const QByteArray& path) {
        if (mode == "newer") {
            // Content-Length 6 matches the six bytes of "99.0.0".
            Answer(socket, "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n99.0.0");
        } else if (mode == "same") {
            // The current version followed by CRLF, with no Content-Length, has to be reported as
            // no update.
            Answer(socket, "HTTP/1.0 200 OK\r\n\r\n" OSTREL_VERSION "\r\n");
        } else if (mode == "pieces") {
            // The headers, their blank-line ending and the version are split across writes. Even
            // "\r" and "\n" fall in different pieces, and "1.10.0" arrives as "1.1" then "0.0".
            // The 30 ms waits make separate reads likely, and they run a nested event loop inside
            // this handler.
            const QByteArray parts[] = {"HTTP/1.0 200 OK\r", "\nContent-Type: text/plain\r\n\r",
                                        "\n1.1", "0.0"};
            for (const QByteArray& part : parts) {
                socket->write(part);
                socket->flush();
                QTest::qWait(30);
            }
            socket->disconnectFromHost();
        } else if (mode == "bare") {
            // No status line and no headers, just the version, then close.
            Answer(socket, "50.1.2");
        } else if (mode == "404") {
            Answer(socket, "HTTP/1.1 404 Not Found\r\n\r\n<html>Not here</html>");
        } else if (mode == "redirects") {
            // A relative Location, then an absolute URL with this server's host, then the version.
            if (path == "/ostrel/v_ostrel.txt")
                Answer(socket, "HTTP/1.0 302 Found\r\nLocation: /moved\r\n\r\n");
            else if (path == "/moved")
                Answer(socket, "HTTP/1.0 301 Moved\r\nLocation: http://" +
                                   server.Host().toLatin1() + "/final\r\n\r\n");
            else
                Answer(socket, "HTTP/1.0 200 OK\r\n\r\n77.0.0");
        } else if (mode == "loop") {
            // Always redirects back to the path that was asked for, so the check can only end by
            // giving up.
            Answer(socket, "HTTP/1.0 302 Found\r\nLocation: /ostrel/v_ostrel.txt\r\n\r\n");
        } else if (mode == "endless") {
            // Headers, then a body that never ends while the client keeps reading.
            socket->write("HTTP/1.0 200 OK\r\n\r\n");
            // Keeps sending until the client goes away (at most 64 MB).
            auto more = [socket, &endless_sent] {
                if (socket->state() != QAbstractSocket::ConnectedState) return;
                // Stops at 64 MiB in total, or while more than 1 MiB is still queued. bytesWritten
                // calls this again as data drains, so the stream goes on as long as the client
                // reads.
                if (endless_sent > (64 << 20) || socket->bytesToWrite() > (1 << 20)) return;
                // 64 KiB per chunk.
                endless_sent += socket->write(QByteArray(64 * 1024, '7'));
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        } else {
            // Used by the "html" row: a 500 status with an HTML body, expected to end in the
            // no-version message.
            Answer(socket, "HTTP/1.0 500 Oops\r\n\r\n<html>error</html>");
        }
    };

    // The update check reads its server from the settings given to the about box.
    ostrel::MemorySettings settings;
    settings.Set(ostrel::kSettingUpdateServer, server.Host().toStdString());
    frmSplash about(settings, nullptr);
    about.show();
    QTest::mouseClick(Child<QPushButton>(&about, QStringLiteral("cmdUpdate")), Qt::LeftButton);
    // 15 s allows for the slow rows, such as the redirect loop and the endless body.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 15000);
    QCOMPARE(boxes.boxes[0].text, message);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Quarn Ostrel"));
    QCOMPARE(server.requests.size(), requests);
    // The check has finished, not just shown its message.
    QVERIFY(!about.Check()->Running());

    // Splitting on '\n' leaves the '\r' at the end of each line, hence the "\r" in the expected
    // lines. The User-Agent has to be the fourth line.
    const QList<QByteArray> lines = server.requests[0].split('\n');
    QCOMPARE(lines[0], QByteArray("GET /ostrel/v_ostrel.txt HTTP/1.0\r"));
    const QByteArray host = server.Host().toLatin1();
    QVERIFY(lines.contains("Host: " + host + "\r"));
    QVERIFY(lines.contains("Referer: " + host + "\r"));
    QVERIFY(lines[3].startsWith("User-Agent: (Quarn Ostrel " OSTREL_VERSION " - "));
    QVERIFY(server.requests[0].endsWith("\r\n\r\n"));
    if (mode == "redirects") {
        QVERIFY(server.requests[1].startsWith("GET /moved HTTP/1.0\r\n"));
        QVERIFY(server.requests[2].startsWith("GET /final HTTP/1.0\r\n"));
    }
    // The client stopped reading before the server's 64 MiB cap was reached.
    if (mode == "endless") QVERIFY(endless_sent < (64 << 20));
    // No second message arrives later.
    QTest::qWait(50);
    // Exactly one box, even after the wait.
    QCOMPARE(boxes.boxes.size(), 1);
}

// The probe takes a free port and releases it when the block ends, so connecting there is refused.
void DialogsTest::updateCheckWithoutServer() {
    BoxCatcher boxes;
    // A port nobody listens on: the connection is refused.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    ostrel::MemorySettings settings;
    settings.Set(ostrel::kSettingUpdateServer,
                 QStringLiteral("127.0.0.1:%1").arg(port).toStdString());
    frmSplash about(settings, nullptr);
    about.show();
    // Called directly instead of through the button.
    about.CheckForUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts(),
                              QStringList{QStringLiteral("Internet Connection Error")}, 15000);
    // The failure is reported with a warning icon, and the about box stays open.
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QVERIFY(about.isVisible());
}

// Runs only when the variable names an output directory. It writes one PNG per window and page.
void DialogsTest::screenshots() {
    const QByteArray out = qgetenv("OSTREL_SCREENSHOT_DIR");
    if (out.isEmpty()) QSKIP("set OSTREL_SCREENSHOT_DIR to write the windows' pictures");
    const QDir dir(QString::fromLocal8Bit(out));

    ostrel::clsPESignature db;
    const char* names[] = {"Microsoft Visual C++ 6.0",
                           "Borland Delphi 4.0 - 5.0",
                           "UPX 0.89.6 - 1.02 / 1.05 - 2.90 -> Markus & Laszlo",
                           "ASPack 2.12 -> Alexey Solodovnikov",
                           "Microsoft Visual Basic 5.0 / 6.0",
                           "MinGW GCC 3.x",
                           "FSG v2.0 -> bart/xt",
                           "PECompact 2.xx"};
    const char* sigs[] = {"558BEC6AFF68????????68????????64A100000000",
                          "558BEC83C4F0B8????????",
                          "60BE????????8DBE????????5783CDFF",
                          "60E803000000E9EB045D4555C3E801",
                          "68????????E8??????FFFF000000000000",
                          "5589E583EC08C7042401000000FF15",
                          "871425????????8BE5",
                          "B8????????5064FF35000000006489250000"};
    // The two arrays pair up by index, 8 entries each.
    for (int i = 0; i < 8; ++i)
        db.AddSignature(names[i], sigs[i]);
    // The database path is never read here; the dialog is built only to be drawn.
    frmPECompiler signatures(db, QFile::encodeName(dir_.filePath("shot.dat")).toStdString(),
                             nullptr);
    signatures.show();
    QVERIFY(QTest::qWaitForWindowExposed(&signatures));
    signatures.ShowPage(1);
    QVERIFY(signatures.grab().save(dir.filePath(QStringLiteral("signatures.png"))));
    signatures.ShowPage(0);
    QVERIFY(signatures.grab().save(dir.filePath(QStringLiteral("extensions.png"))));

    ostrel::MemorySettings settings;
    frmSplash about(settings, nullptr);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.grab().save(dir.filePath(QStringLiteral("about.png"))));

    // Results are added directly instead of searched for. Each entry gives a folder, file name,
    // version and a number.
    frmSearch search(ostrel::CNumberFormat(), nullptr);
    search.show();
    search.SetFilename(QStringLiteral("comctl32.dll"));
    const std::string base = "/windows/WinSxS/";
    search.AddFile({base + "x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0.2600.2180/",
                    "comctl32.dll", "6.0.2900.2180", 1054208});
    search.AddFile({base + "x86_microsoft.windows.common-controls_6595b64144ccf1df_5.82.2900.2180/",
                    "comctl32.dll", "5.82.2900.2180", 617472});
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    QVERIFY(search.grab().save(dir.filePath(QStringLiteral("search.png"))));
}

// RunGuiTest comes from GuiTestMain.h and runs this test class.
int main(int argc, char** argv) {
    return RunGuiTest<DialogsTest>(argc, argv);
}

#include "DialogsTest.moc"
