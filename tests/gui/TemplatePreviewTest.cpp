// The dialog preview and the menu tree of the resource viewer pane: the view tabs
// beside the info line, the controls a built dialog shows (widget types, texts,
// visibility, places in dialog units), the tree of a built menu, and previews of
// corpus dialogs and menus of PE and NE files.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>

#include "AnalysisTreeModel.h"
#include "GuiTestMain.h"
#include "HexView.h"
#include "QtSettingsStore.h"
#include "ResourceControl.h"
#include "TemplateBuilder.h"
#include "TemplatePreview.h"
#include "frmMain.h"
#include "resources/Templates32.h"

namespace {

QString CorpusFile(const QString& relative) {
    const QByteArray configured = qgetenv("OSTREL_CORPUS");
    const QString dir = configured.isEmpty() ? QStringLiteral("../shared/corpus")
                                             : QString::fromLocal8Bit(configured);
    const QFileInfo info(
        QDir(QDir(QStringLiteral(OSTREL_SOURCE_DIR)).absoluteFilePath(dir)).filePath(relative));
    return info.isFile() ? info.absoluteFilePath() : QString();
}

QByteArray ToBytes(const std::vector<uint8_t>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()),
                      static_cast<qsizetype>(data.size()));
}

void Put16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One record of a compiled resource file: header of 32 bytes, data, padding.
void AddResource(QByteArray& file, int type, int name, const QByteArray& data) {
    Put32(file, static_cast<uint32_t>(data.size()));
    Put32(file, 32);
    Put16(file, 0xFFFF), Put16(file, type);
    Put16(file, 0xFFFF), Put16(file, name);
    Put32(file, 0);
    Put16(file, type == 0 ? 0 : 0x1030), Put16(file, type == 0 ? 0 : 0x0409);
    Put32(file, 0), Put32(file, 0);
    file.append(data);
    while (file.size() % 4 != 0)
        file.append('\0');
}

// The controls of the built dialog, in template order.
enum Control {
    kApply,
    kOk,
    kCheck,
    kRadio,
    kGroup,
    kEdit,
    kNotes,
    kLabel,
    kIcon,
    kList,
    kCombo,
    kScroll,
    kListView,
    kProgress,
    kCustom,
    kHidden,
    kOff,
    kControlCount
};

std::vector<uint8_t> BuiltDialog() {
    using N = ostrel::test::NameOrNumber;
    ostrel::test::TemplateDialog d;
    d.extended = true;
    d.cx = 200, d.cy = 100;
    d.caption = u"Settings";
    auto c = [](uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, N cls, N text) {
        return ostrel::test::Control(style, x, y, cx, cy, 0, std::move(cls), std::move(text));
    };
    d.controls = {
        c(0x50010000, 10, 80, 50, 14, uint16_t{0x80}, u"&Apply"),
        c(0x50010001, 140, 80, 50, 14, uint16_t{0x80}, u"OK"),
        c(0x50010003, 10, 10, 80, 10, uint16_t{0x80}, u"Check"),
        c(0x50000009, 10, 22, 80, 10, uint16_t{0x80}, u"Radio"),
        c(0x50000007, 100, 5, 95, 40, uint16_t{0x80}, u"Group"),
        c(0x50810080, 10, 35, 80, 12, uint16_t{0x81}, u"text"),
        c(0x50810004, 10, 50, 80, 24, uint16_t{0x81}, u""),
        c(0x50000001, 105, 15, 85, 8, uint16_t{0x82}, u"&Label"),
        c(0x50000003, 105, 25, 20, 20, uint16_t{0x82}, uint16_t{101}),
        c(0x50810000, 100, 50, 35, 25, uint16_t{0x83}, u""),
        c(0x50210003, 140, 50, 50, 60, uint16_t{0x85}, u""),
        c(0x50000001, 190, 5, 8, 40, uint16_t{0x84}, u""),
        c(0x50010001, 60, 5, 30, 3, u"SysListView32", u""),
        c(0x50000000, 60, 90, 70, 6, u"msctls_progress32", u""),
        c(0x50000000, 130, 35, 60, 10, u"MyCustomClass", u""),
        c(0x40000000, 0, 0, 10, 10, uint16_t{0x80}, u"Hidden"),
        c(0x58000000, 70, 80, 40, 14, uint16_t{0x80}, u"Off"),
    };
    return ostrel::test::BuildDialogTemplate(d);
}

std::vector<uint8_t> BuiltMenu() {
    return ostrel::test::BuildMenuTemplate({{0x10, 0, u"&File"},
                                            {0, 100, u"&Open\tCtrl+O"},
                                            {0, 0, u""},
                                            {0x90, 0, u"&Recent"},
                                            {0x81, 101, u"None"},
                                            {0x90, 0, u"&Help"},
                                            {0x88, 102, u"&About"}});
}

}  // namespace

class TemplatePreviewTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabsChooseBetweenBytesAndPreview();
    void dialogControlsAsWidgets();
    void menuTreeNestsPopups();
    void corpusDialogsAndMenus();
    void largeDialogScrollsAndControlsAreCapped();

  private:
    ResourceControl* Pane() const {
        return window_->findChild<ResourceControl*>(QStringLiteral("conRes"));
    }
    void Select(const QString& key);
    QString WriteFixture();
    void Screenshot(const QString& name) const;

    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<frmMain> window_;
    QTemporaryDir fixtures_;
    MessageBoxCatcher watchdog_;
};

void TemplatePreviewTest::Select(const QString& key) {
    auto* tree = window_->findChild<QTreeView*>(QStringLiteral("InfoTree"));
    const QAbstractItemModel* model = tree->model();
    const QModelIndexList hits = model->match(model->index(0, 0), AnalysisTreeModel::kKeyRole, key,
                                              1, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY2(!hits.isEmpty(), qPrintable(key));
    tree->setCurrentIndex(hits.first());
}

QString TemplatePreviewTest::WriteFixture() {
    QByteArray file;
    AddResource(file, 0, 0, {});  // the empty record that marks the format
    AddResource(file, 5, 1, ToBytes(BuiltDialog()));
    AddResource(file, 4, 2, ToBytes(BuiltMenu()));
    AddResource(file, 10, 3, QByteArray("abc"));
    const QString path = fixtures_.filePath(QStringLiteral("ui.res"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) return {};
    return path;
}

void TemplatePreviewTest::Screenshot(const QString& name) const {
    SaveScreenshot(*window_, name);
}

void TemplatePreviewTest::initTestCase() {
    QVERIFY(fixtures_.isValid());
}

void TemplatePreviewTest::init() {
    QVERIFY(OpenTestWindow(settings_, window_, watchdog_));
}

void TemplatePreviewTest::cleanup() {
    CloseTestWindow(settings_, window_, watchdog_);
}

void TemplatePreviewTest::tabsChooseBetweenBytesAndPreview() {
    const QString path = WriteFixture();
    QVERIFY(!path.isEmpty());
    QVERIFY(LoadAndWait(*window_, path, false));
    ResourceControl* pane = Pane();
    const QRect content(4, 64, pane->width() - 4, pane->height() - 64);

    // A dialog shows its bytes first, as before; the tabs offer the preview.
    Select(QStringLiteral("nDialogr1"));
    QTabBar* tabs = pane->ViewTabs();
    QVERIFY(tabs->isVisible());
    QCOMPARE(tabs->tabText(0), QStringLiteral("Hex"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Dialog preview"));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(pane->Hex()->isVisible());
    QCOMPARE(pane->Hex()->geometry(), content);
    QVERIFY(pane->Preview()->isHidden());
    QVERIFY(!tabs->geometry().intersects(pane->InfoLine()->geometry()));
    QVERIFY(!tabs->geometry().intersects(pane->Languages()->geometry()));

    tabs->setCurrentIndex(1);
    QVERIFY(pane->Preview()->isVisible());
    QVERIFY(pane->Hex()->isHidden());
    QCOMPARE(pane->Preview()->geometry(), content);

    // The choice holds for the menu shown next: its tree stands for the text pane.
    Select(QStringLiteral("nMenur2"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Text"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Menu tree"));
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(pane->MenuItems()->isVisible());
    QVERIFY(pane->TextPane()->isHidden());
    QVERIFY(pane->Preview()->isHidden());
    QVERIFY(pane->TextPane()->toPlainText().startsWith(QStringLiteral("Header Version: 0")));

    tabs->setCurrentIndex(0);
    QVERIFY(pane->TextPane()->isVisible());
    QCOMPARE(pane->TextPane()->geometry(), content);
    QVERIFY(pane->MenuItems()->isHidden());

    // Other resources show no tabs.
    Select(QStringLiteral("nRC Datar3"));
    QVERIFY(pane->Hex()->isVisible());
    QVERIFY(tabs->isHidden());
    QVERIFY(watchdog_.boxes.isEmpty());
}

void TemplatePreviewTest::dialogControlsAsWidgets() {
    const QString path = WriteFixture();
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("nDialogr1"));
    ResourceControl* pane = Pane();
    pane->ViewTabs()->setCurrentIndex(1);
    DialogPreview* preview = pane->Preview();
    QVERIFY(preview->TitleStrip());
    QCOMPARE(preview->TitleStrip()->text(), QStringLiteral("Settings"));

    // The client area is the dialog's size in its font's dialog units.
    QWidget* client = preview->Client();
    QVERIFY(preview->UnitX() > 0 && preview->UnitY() > 0);
    QVERIFY(qAbs(client->width() - 200 * preview->UnitX()) <= 1);
    QVERIFY(qAbs(client->height() - 100 * preview->UnitY()) <= 1);
    QCOMPARE(preview->DialogFont().pointSize(), 8);

    const QList<QWidget*>& w = preview->Controls();
    QCOMPARE(w.size(), int{kControlCount});
    for (int i = 0; i < w.size(); ++i) {
        QCOMPARE(w[i]->parentWidget(), client);
        QCOMPARE(w[i]->property("controlIndex").toInt(), i);
        QCOMPARE(w[i]->focusPolicy(), Qt::NoFocus);
        QVERIFY(w[i]->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    auto* apply = qobject_cast<QPushButton*>(w[kApply]);
    QVERIFY(apply);
    QCOMPARE(apply->text(), QStringLiteral("&Apply"));
    QVERIFY(!apply->isDefault());
    auto* ok = qobject_cast<QPushButton*>(w[kOk]);
    QVERIFY(ok && ok->isDefault());
    QCOMPARE(qobject_cast<QCheckBox*>(w[kCheck])->text(), QStringLiteral("Check"));
    QCOMPARE(qobject_cast<QRadioButton*>(w[kRadio])->text(), QStringLiteral("Radio"));
    QCOMPARE(qobject_cast<QGroupBox*>(w[kGroup])->title(), QStringLiteral("Group"));
    QCOMPARE(qobject_cast<QLineEdit*>(w[kEdit])->text(), QStringLiteral("text"));
    QVERIFY(qobject_cast<QLineEdit*>(w[kEdit])->isReadOnly());
    QVERIFY(qobject_cast<QPlainTextEdit*>(w[kNotes]));
    auto* label = qobject_cast<QLabel*>(w[kLabel]);
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Label"));  // the "&" marks an underline
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QCOMPARE(qobject_cast<QLabel*>(w[kIcon])->text(), QStringLiteral("Icon #101"));
    QVERIFY(qobject_cast<QListWidget*>(w[kList]));
    auto* combo = qobject_cast<QComboBox*>(w[kCombo]);
    QVERIFY(combo && !combo->isEditable());
    // Only the box of a drop-down list is drawn, not the list's height.
    QVERIFY(combo->height() < qRound(60 * preview->UnitY()));
    QCOMPARE(qobject_cast<QScrollBar*>(w[kScroll])->orientation(), Qt::Vertical);
    QVERIFY(qobject_cast<QTreeWidget*>(w[kListView]));
    QVERIFY(qobject_cast<QProgressBar*>(w[kProgress]));
    auto* custom = qobject_cast<QLabel*>(w[kCustom]);
    QVERIFY(custom);
    QCOMPARE(custom->text(), QStringLiteral("MyCustomClass"));

    // WS_VISIBLE and WS_DISABLED.
    QVERIFY(w[kHidden]->isHidden());
    QVERIFY(w[kOk]->isVisible());
    QVERIFY(!w[kOff]->isEnabled());
    QVERIFY(w[kOk]->isEnabled());

    // Places and sizes keep the template's proportions to the client area.
    auto near = [](double a, double b) { return qAbs(a - b) <= 0.01; };
    const double cw = client->width(), ch = client->height();
    QVERIFY(near(ok->x() / cw, 140 / 200.0));
    QVERIFY(near(ok->y() / ch, 80 / 100.0));
    QVERIFY(near(ok->width() / cw, 50 / 200.0));
    QVERIFY(near(ok->height() / ch, 14 / 100.0));
    QVERIFY(near(w[kGroup]->width() / cw, 95 / 200.0));
    // Group boxes lie under the controls placed on them.
    const QObjectList order = client->children();
    QVERIFY(order.indexOf(w[kGroup]) < order.indexOf(w[kLabel]));
    // Showing the preview left the focus where it was.
    QVERIFY(!preview->isAncestorOf(QApplication::focusWidget()));
    Screenshot(QStringLiteral("preview-built-dialog"));
    QVERIFY(watchdog_.boxes.isEmpty());
}

void TemplatePreviewTest::menuTreeNestsPopups() {
    const QString path = WriteFixture();
    QVERIFY(LoadAndWait(*window_, path, false));
    Select(QStringLiteral("nMenur2"));
    ResourceControl* pane = Pane();
    pane->ViewTabs()->setCurrentIndex(1);
    MenuTree* tree = pane->MenuItems();
    const QAbstractItemModel* m = tree->model();
    QCOMPARE(m->rowCount(), 2);
    const QModelIndex file = m->index(0, 0);
    const QModelIndex help = m->index(1, 0);
    QCOMPARE(file.data().toString(), QStringLiteral("&File"));
    QCOMPARE(help.data().toString(), QStringLiteral("&Help"));
    QCOMPARE(m->rowCount(file), 3);
    QCOMPARE(m->index(0, 0, file).data().toString(), QStringLiteral("&Open    Ctrl+O"));
    QCOMPARE(m->index(0, MenuTreeModel::kId, file).data().toString(), QStringLiteral("100"));
    QCOMPARE(m->index(1, 0, file).data().toString(), QStringLiteral("(separator)"));
    const QModelIndex recent = m->index(2, 0, file);
    QCOMPARE(recent.data().toString(), QStringLiteral("&Recent"));
    QCOMPARE(m->index(2, MenuTreeModel::kFlags, file).data().toString(),
             QStringLiteral("POPUP / END"));
    QCOMPARE(m->rowCount(recent), 1);
    const QModelIndex none = m->index(0, 0, recent);
    QCOMPARE(none.data().toString(), QStringLiteral("None"));
    QVERIFY(!(m->flags(none) & Qt::ItemIsEnabled));  // grayed
    QCOMPARE(m->parent(none), recent);
    QCOMPARE(m->parent(recent), file);
    const QModelIndex about = m->index(0, 0, help);
    QCOMPARE(about.data(Qt::CheckStateRole).toInt(), int{Qt::Checked});
    QCOMPARE(m->index(0, MenuTreeModel::kId, help).data().toString(), QStringLiteral("102"));
    // Popups are open.
    QVERIFY(tree->isExpanded(file) && tree->isExpanded(recent) && tree->isExpanded(help));
    Screenshot(QStringLiteral("preview-built-menu"));
}

void TemplatePreviewTest::corpusDialogsAndMenus() {
    struct Case {
        QString file, key;
        bool dialog;
        QString first;  // the caption, or the first item, in English
    };
    const Case cases[] = {
        {QStringLiteral("pe/wine32_notepad.exe"), QStringLiteral("n3r13"), true,
         QStringLiteral("Page Setup")},
        {QStringLiteral("pe/wine32_notepad.exe"), QStringLiteral("n2r11"), false,
         QStringLiteral("&File")},
        {QStringLiteral("res/winfile.res"), QStringLiteral("nDialogr18"), true,
         QStringLiteral("Run")},
        {QStringLiteral("ne/anim8.exe"), QStringLiteral("n5r33"), true, QStringLiteral("Anim8")},
        {QStringLiteral("ne/anim8.exe"), QStringLiteral("n4r32"), false, QStringLiteral("&File")},
    };
    int shown = 0;
    for (const Case& c : cases) {
        const QString path = CorpusFile(c.file);
        if (path.isEmpty()) continue;
        QVERIFY(LoadAndWait(*window_, path, false));
        Select(c.key);
        ResourceControl* pane = Pane();
        pane->ViewTabs()->setCurrentIndex(1);
        // Another language draws that language's template.
        const int english = pane->Languages()->findText(QStringLiteral("English"));
        if (english >= 0) pane->Languages()->setCurrentIndex(english);
        if (c.dialog) {
            QVERIFY2(pane->Preview()->isVisible(), qPrintable(c.key));
            QVERIFY2(!pane->Preview()->Controls().isEmpty(), qPrintable(c.key));
            QVERIFY(pane->Preview()->Client()->width() > 0);
            QCOMPARE(pane->Preview()->TitleStrip()->text(), c.first);
        } else {
            QVERIFY2(pane->MenuItems()->isVisible(), qPrintable(c.key));
            QCOMPARE(pane->MenuItems()->model()->index(0, 0).data().toString(), c.first);
        }
        Screenshot(QStringLiteral("preview-") + QFileInfo(c.file).baseName() + "-" + c.key);
        ++shown;
    }
    if (shown == 0) QSKIP("no corpus file found (set OSTREL_CORPUS)");
    QVERIFY2(watchdog_.boxes.isEmpty(), qPrintable(watchdog_.boxes.join(QStringLiteral("; "))));
}

void TemplatePreviewTest::largeDialogScrollsAndControlsAreCapped() {
    ostrel::DialogTemplate dialog;
    dialog.style = 0x10C00000;
    dialog.caption = "Large";
    dialog.cx = 2000, dialog.cy = 1500;
    // Far more controls than the preview draws, each a push button.
    ostrel::DialogControl button;
    button.style = 0x50000000;
    button.class_atom = 0x80;
    button.class_name = "BUTTON";
    button.cx = 10, button.cy = 10;
    dialog.controls.assign(DialogPreview::kMaxControls + 500, button);
    DialogPreview preview;
    preview.resize(300, 200);
    preview.SetDialog(&dialog);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.Controls().size(), DialogPreview::kMaxControls);
    QVERIFY(preview.horizontalScrollBar()->maximum() > 0);
    QVERIFY(preview.verticalScrollBar()->maximum() > 0);
    // The preview takes no focus, so tabbing through the window passes it by.
    QCOMPARE(preview.focusPolicy(), Qt::NoFocus);
    // Nothing: the drawing goes.
    preview.SetDialog(nullptr);
    QVERIFY(preview.Controls().isEmpty());
    QVERIFY(!preview.Frame());
}

int main(int argc, char** argv) {
    return RunGuiTest<TemplatePreviewTest>(argc, argv, QStringLiteral("Ostrel Tests"),
                                           QStringLiteral("Template Preview"));
}

#include "TemplatePreviewTest.moc"
