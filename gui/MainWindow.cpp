/*
 * Builds the top-level window around the central frmMain form: the constructor creates the form,
 * mirrors its icon and title, builds the menu bar and restores the saved geometry. CreateMenus
 * either makes new actions wired to the form's slots or moves into the menus actions and submenus
 * the form already owns, found by object name, skipping any it does not find. A theme picked in
 * the View menu is applied, stored under kSettingTheme and checked in an exclusive group.
 * closeEvent writes the geometry back so the next start can restore it.
 */
#include "MainWindow.h"

#include <QActionGroup>
#include <QByteArray>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

#include "HexView.h"
#include "core/Settings.h"
#include "frmMain.h"

namespace {
// The geometry is stored as base64 text of saveGeometry's bytes, because the settings store holds
// strings.
constexpr const char* kSettingGeometry = "Settings/WindowGeometry";
constexpr const char* kSettingTheme = "Settings/Theme";
}  // namespace

// Uses the same stored name and ThemeFromName mapping as CreateMenus, so the theme applied at
// start-up and the theme item checked in the menu agree.
void ApplyStoredTheme(const ostrel::SettingsStore& settings) {
    ApplyTheme(ThemeFromName(QString::fromStdString(settings.Get(kSettingTheme))));
}

// settings_ is a reference, so the store must outlive the window.
MainWindow::MainWindow(ostrel::SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
    setObjectName(QStringLiteral("MainWindow"));
    // The form is a child of the window and is deleted with it; it must exist before CreateMenus,
    // which looks up its actions and its recent-files menu.
    form_ = new frmMain(settings, this);
    setCentralWidget(form_);
    setWindowIcon(form_->windowIcon());
    setWindowTitle(form_->windowTitle());
    // Later title changes made by the form reach the window's own title bar.
    connect(form_, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    CreateMenus();
    const QByteArray geometry =
        QByteArray::fromBase64(QByteArray::fromStdString(settings_.Get(kSettingGeometry)));
    // With nothing stored, or data restoreGeometry rejects, the window takes the form's size plus
    // the menu bar's height, e.g. a 640x480 form under a 22-pixel bar gives 640x502.
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(form_->size().width(), form_->size().height() + menuBar()->sizeHint().height());
}

// The object name lets findChild and SetTheme find the action later; the default empty key
// sequence leaves it without a shortcut.
QAction* MainWindow::Command(QMenu* menu, const QString& name, const QString& text,
                             const QKeySequence& keys) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (!keys.isEmpty()) action->setShortcut(keys);
    return action;
}

void MainWindow::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    // Returns null when the form has no action of that name, so every use below checks the result
    // before adding it.
    auto form_action = [this](const char* name) {
        return form_->findChild<QAction*>(QLatin1String(name));
    };

    QMenu* file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(Command(file, QStringLiteral("mnuOpen"), tr("&Open..."), QKeySequence::Open),
            &QAction::triggered, form_, &frmMain::OpenFileDialog);
    // The form's own recent-files submenu is re-titled and shown under File only if the form has
    // one.
    if (auto* recent = form_->findChild<QMenu*>(QStringLiteral("mnuRecent"))) {
        recent->setTitle(tr("Recent &files"));
        file->addMenu(recent);
    }
    connect(Command(file, QStringLiteral("mnuReload"), tr("&Reload"), QKeySequence(Qt::Key_F5)),
            &QAction::triggered, form_, &frmMain::Reload);
    file->addSeparator();
    connect(Command(file, QStringLiteral("mnuSaveView"), tr("&Save view as..."),
                    QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, form_, qOverload<>(&frmMain::SaveViewAs));
    connect(Command(file, QStringLiteral("mnuSaveResource"), tr("Save resource &bytes as...")),
            &QAction::triggered, form_, qOverload<>(&frmMain::SaveResourceBytes));
    connect(Command(file, QStringLiteral("mnuSavePicture"), tr("Save &picture as PNG...")),
            &QAction::triggered, form_, qOverload<>(&frmMain::SavePicture));
    file->addSeparator();
    // Quit closes the window instead of ending the program directly, so closeEvent still saves the
    // geometry.
    connect(
        Command(file, QStringLiteral("mnuQuit"), tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
        &QAction::triggered, this, &QWidget::close);

    QMenu* edit = bar->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    connect(Command(edit, QStringLiteral("mnuCopy"), tr("&Copy"), QKeySequence::Copy),
            &QAction::triggered, form_, &frmMain::CopySelection);
    edit->addSeparator();
    connect(Command(edit, QStringLiteral("mnuFind"), tr("&Find in bytes..."), QKeySequence::Find),
            &QAction::triggered, form_, &frmMain::FindInBytes);
    connect(
        Command(edit, QStringLiteral("mnuFindNext"), tr("Find &next"), QKeySequence(Qt::Key_F3)),
        &QAction::triggered, form_, &frmMain::FindNextInBytes);
    connect(Command(edit, QStringLiteral("mnuFindPrevious"), tr("Find &previous"),
                    QKeySequence(Qt::SHIFT | Qt::Key_F3)),
            &QAction::triggered, form_, &frmMain::FindPreviousInBytes);
    edit->addSeparator();
    connect(Command(edit, QStringLiteral("mnuFilter"), tr("Fi&lter"),
                    QKeySequence(Qt::CTRL | Qt::Key_L)),
            &QAction::triggered, form_, &frmMain::FocusFilter);

    QMenu* go = bar->addMenu(tr("&Go"));
    go->setObjectName(QStringLiteral("mnuGo"));
    // These entries are the form's own actions, so shortcuts, enabled state and checks stay shared
    // with the form; names it lacks are skipped.
    for (const char* name : {"actGoTo", "actBack", "actForward"})
        if (QAction* a = form_action(name)) go->addAction(a);
    go->addSeparator();
    if (QAction* a = form_action("actWholeFile")) go->addAction(a);

    QMenu* view = bar->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    // The hex pane's own entry, checked as its context menu is.
    if (auto* hex = form_->findChild<HexView*>(QStringLiteral("HexView1")))
        if (auto* offsets = hex->findChild<QAction*>(QStringLiteral("actFileOffsets")))
            view->addAction(offsets);
    QAction* filters = Command(view, QStringLiteral("mnuFilterBoxes"), tr("Filter &boxes"));
    filters->setCheckable(true);
    // The check starts from the form's current state, and each toggle hands the new state to
    // PinFilters.
    filters->setChecked(form_->FiltersPinned());
    connect(filters, &QAction::toggled, form_, &frmMain::PinFilters);
    connect(Command(view, QStringLiteral("mnuResetPanes"), tr("&Reset pane sizes")),
            &QAction::triggered, form_, &frmMain::ResetPanes);
    view->addSeparator();
    QMenu* theme = view->addMenu(tr("&Theme"));
    theme->setObjectName(QStringLiteral("mnuTheme"));
    // A QActionGroup is exclusive by default, so checking one theme item unchecks the others.
    themes_ = new QActionGroup(this);
    const Theme stored = ThemeFromName(QString::fromStdString(settings_.Get(kSettingTheme)));
    const std::pair<Theme, QString> choices[] = {
        {Theme::System, tr("&Desktop")}, {Theme::Light, tr("&Light")}, {Theme::Dark, tr("D&ark")}};
    for (const auto& [which, text] : choices) {
        // Object names follow "mnuTheme_" plus ThemeName; SetTheme matches items by exactly this
        // name.
        QAction* a = Command(theme, QStringLiteral("mnuTheme_") + ThemeName(which), text);
        a->setCheckable(true);
        a->setChecked(which == stored);
        themes_->addAction(a);
        // The init-capture copies the theme into each lambda, so every item keeps its own value
        // after the loop.
        connect(a, &QAction::triggered, this, [this, which = which] { SetTheme(which); });
    }

    QMenu* tools = bar->addMenu(tr("&Tools"));
    tools->setObjectName(QStringLiteral("mnuToolsBar"));
    for (const char* name : {"actStrings", "actDisassembly", "actEntropy"})
        if (QAction* a = form_action(name)) tools->addAction(a);
    tools->addSeparator();
    connect(Command(tools, QStringLiteral("mnuSignatures"), tr("&Signatures...")),
            &QAction::triggered, form_, &frmMain::ShowOptions);
    connect(Command(tools, QStringLiteral("mnuSearchModule"), tr("Search &module...")),
            &QAction::triggered, form_, &frmMain::SearchModule);
    if (QAction* a = form_action("actLoadLimit")) tools->addAction(a);

    QMenu* help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(Command(help, QStringLiteral("mnuAbout"), tr("&About"), QKeySequence::HelpContents),
            &QAction::triggered, form_, &frmMain::ShowAbout);
}

// Works the same whether called from a menu item or from outside: it applies the theme, saves its
// name, then rechecks the group by object name so the menu always shows the applied theme.
void MainWindow::SetTheme(Theme theme) {
    ApplyTheme(theme);
    settings_.Set(kSettingTheme, ThemeName(theme).toStdString());
    for (QAction* a : themes_->actions())
        a->setChecked(a->objectName() == QStringLiteral("mnuTheme_") + ThemeName(theme));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Saved on every close, before the base handler runs; the constructor reads it back at the
    // next start.
    settings_.Set(kSettingGeometry, saveGeometry().toBase64().toStdString());
    QMainWindow::closeEvent(event);
}
