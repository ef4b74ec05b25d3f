#include "frmMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <climits>

#include "AnalysisTreeModel.h"
#include "CaptionBanner.h"
#include "DetailListModel.h"
#include "FilterModels.h"
#include "HexView.h"
#include "InfoTreeView.h"
#include "ListActions.h"
#include "ResourceControl.h"
#include "SplitHandle.h"
#include "Twips.h"
#include "WidgetHost.h"
#include "app/Addresses.h"
#include "app/CodeReferences.h"
#include "app/Disassembly.h"
#include "app/FileScans.h"
#include "app/ImportSearch.h"
#include "app/LoadFlow.h"
#include "app/Locate.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/HandledPatterns.h"
#include "frmDisassembly.h"
#include "frmEntropy.h"
#include "frmGoTo.h"
#include "frmPECompiler.h"
#include "frmSearch.h"
#include "frmSplash.h"
#include "frmStrings.h"
#include "resources/Resource.h"

namespace {

// Design-time places, in twips.
constexpr QRect kOpen = twips::Rect(60, 60, 1515, 855);
constexpr QRect kOptions = twips::Rect(1620, 60, 1515, 855);
constexpr QRect kAbout = twips::Rect(3180, 60, 1515, 855);
constexpr QRect kLoadInfo = twips::Rect(4800, 360, 10395, 255);
constexpr QRect kProgress = twips::Rect(4800, 660, 10515, 255);
constexpr QRect kBanner = twips::Rect(0, 1020, 5775, 675);
constexpr QRect kInfoTree = twips::Rect(0, 1740, 4635, 1875);
constexpr QRect kInfoList = twips::Rect(4680, 1620, 10815, 2895);
constexpr QRect kConRes = twips::Rect(4680, 1620, 10815, 5115);
constexpr QRect kHexView = twips::Rect(4740, 5220, 8055, 1575);
// The navigation row: above the load status, to the right of the buttons.
constexpr QRect kWholeFile = twips::Rect(4800, 45, 1275, 300);
constexpr QRect kGoTo = twips::Rect(6120, 45, 900, 300);
constexpr QRect kBack = twips::Rect(7065, 45, 900, 300);
constexpr QRect kForward = twips::Rect(8010, 45, 1050, 300);
constexpr QRect kTools = twips::Rect(9105, 45, 900, 300);
constexpr QRect kWhere = twips::Rect(10050, 45, 5100, 300);
// Where the hex view pane goes when a node shows it.
constexpr int kHexLeft = twips::Px(4800);
constexpr int kHexTop = twips::Px(6000);
// The gap between the tree and the list, and how far the hex pane sits inside the
// list's left edge; the border between the tree and the list moves them together.
constexpr int kListGap = kInfoList.x() - kInfoTree.width();
constexpr int kHexIndent = kHexLeft - kInfoList.x();
// The least width or height a pane keeps when a border is dragged.
constexpr int kMinPane = 60;
constexpr QSize kWindow(twips::Px(15600), twips::Px(9615));
// The progress bar ends this far from the right edge of the window.
constexpr int kProgressRightGap = 50;
// The progress bar is drawn at once no more often than this (milliseconds).
constexpr qint64 kProgressPaintMs = 40;
// Whether the hex pane's offsets column gives file offsets ("1") or offsets within
// the bytes shown ("0", the default).
constexpr const char* kSettingHexFileOffsets = "Settings/HexFileOffsets";
// Where the user put the borders between the panes, in pixels (empty: first place).
constexpr const char* kSettingTreeWidth = "Settings/TreeWidth";
constexpr const char* kSettingHexTop = "Settings/HexTop";

// Paths travel through the engine as the bytes the file system uses.
std::string ToEngine(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
QString FromEnginePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
QString FromEngineText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString BaseTitle() {
    return QStringLiteral("Quarn Advanced Brenvolt %1.%2")
        .arg(OSTREL_VERSION_MAJOR)
        .arg(OSTREL_VERSION_MINOR);
}

QFont VerdanaFont(double points) {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(points);
    return font;
}

QString FirstDroppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
    return urls.first().toLocalFile();
}

}  // namespace

QStringList OpenDialogFilters() {
    QStringList patterns;
    for (const std::string& p : ostrel::HandledPatterns())
        patterns << QString::fromStdString(p);
    // Qt matches "*.*" only against names with a dot; "*" is every file.
    return {QStringLiteral("Tresk Handle Files (%1)").arg(patterns.join(QLatin1Char(' '))),
            QStringLiteral("All Files (*)")};
}

ostrel::NumberFormat LocaleNumbers(const QLocale& locale) {
    ostrel::NumberFormat format;
    format.decimal = locale.decimalPoint().toStdString();
    format.group = locale.groupSeparator().toStdString();
    format.grouping = locale.numberOptions().testFlag(QLocale::OmitGroupSeparator) ? 0 : 3;
    format.date_time = [locale](int64_t seconds) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
        return (locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                locale.toString(t.time(), QLocale::LongFormat))
            .toStdString();
    };
    return format;
}

frmMain::frmMain(ostrel::SettingsStore& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      ctx_(std::make_unique<ostrel::Context>(*this, settings, LocaleNumbers(QLocale()))) {
    setWindowTitle(BaseTitle());
    setWindowIcon(TreeImages::AppIcon());
    setAcceptDrops(true);
    tree_width_ = StoredBorder(settings_, kSettingTreeWidth, kInfoTree.width());
    hex_top_ = StoredBorder(settings_, kSettingHexTop, kHexTop);
    last_folder_ = QCoreApplication::applicationDirPath();
    ctx_->signatures->Load(ostrel::DefaultSignatureFile(), *this);

    // Until the first node click the list shows these columns.
    ctx_->list.ColumnAdd(0, "Field", 200);
    ctx_->list.ColumnAdd(1, "Value", 400);

    CreateControls();
    // Once the window is up and drawn, before the first file is likely to arrive.
    QTimer::singleShot(0, this, &CaptionBanner::WarmUpDesktopIcons);
    RefreshRecentMenu();
    ApplyListColumns();
    resize(kWindow);
    ApplyLayout();
}

frmMain::~frmMain() {
    if (!load_thread_) return;
    {
        // A question of the load gets its cautious answer; the load then runs to its
        // end, and what it still reports to the window is dropped with the window.
        std::lock_guard lock(question_mutex_);
        closing_ = true;
    }
    question_answered_.notify_all();
    load_thread_->wait();
    delete load_thread_;
}

void frmMain::CreateControls() {
    cmd_open_ = new QToolButton(this);
    cmd_open_->setObjectName(QStringLiteral("cmdOpen"));
    cmd_open_->setText(tr("Open"));
    cmd_open_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cmd_open_->setPopupMode(QToolButton::MenuButtonPopup);
    cmd_open_->setGeometry(kOpen);
    recent_menu_ = new QMenu(cmd_open_);
    recent_menu_->setObjectName(QStringLiteral("mnuRecent"));
    for (int entry = 1; entry <= ostrel::RecentFiles::kCount; ++entry) {
        QAction* action = recent_menu_->addAction(QString());
        connect(action, &QAction::triggered, this, [this, entry] { OpenRecent(entry); });
    }
    cmd_open_->setMenu(recent_menu_);
    connect(cmd_open_, &QToolButton::clicked, this, &frmMain::OpenFileDialog);

    cmd_options_ = new QPushButton(tr("Options"), this);
    cmd_options_->setObjectName(QStringLiteral("cmdOptions"));
    cmd_options_->setGeometry(kOptions);
    connect(cmd_options_, &QPushButton::clicked, this, &frmMain::ShowOptions);
    cmd_about_ = new QPushButton(tr("About"), this);
    cmd_about_->setObjectName(QStringLiteral("cmdAbout"));
    cmd_about_->setGeometry(kAbout);
    connect(cmd_about_, &QPushButton::clicked, this, &frmMain::ShowAbout);

    load_info_ = new QLabel(QStringLiteral("Load..."), this);
    load_info_->setObjectName(QStringLiteral("lblLoadInfo"));
    load_info_->setFont(VerdanaFont(9.75));
    load_info_->setGeometry(kLoadInfo);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setFont(VerdanaFont(8.25));
    progress_->setTextVisible(true);
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setGeometry(kProgress);
    progress_timer_ = new QTimer(this);
    progress_timer_->setSingleShot(true);
    progress_timer_->setInterval(static_cast<int>(kProgressPaintMs));
    connect(progress_timer_, &QTimer::timeout, this, &frmMain::ShowProgress);

    banner_ = new CaptionBanner(this);
    banner_->setObjectName(QStringLiteral("picCaption"));
    banner_->setGeometry(kBanner);

    info_tree_ = new InfoTreeView(this);
    info_tree_->setObjectName(QStringLiteral("InfoTree"));
    info_tree_->setGeometry(kInfoTree);
    tree_model_ = new AnalysisTreeModel(ctx_->tree, images_, this);
    tree_proxy_ = NewTreeFilterModel(tree_model_, this);
    info_tree_->setModel(tree_proxy_);
    connect(info_tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!syncing_selection_ && current.isValid()) NodeClicked(TreeHandle(current));
            });
    connect(info_tree_, &InfoTreeView::CurrentNodeClicked, this,
            [this](const QModelIndex& index) { NodeClicked(TreeHandle(index)); });
    connect(info_tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) RunModuleRequest(ostrel::ImportNodeDblClick(*ctx_, TreeHandle(index)));
    });

    list_model_ = new DetailListModel(ctx_->list, this);
    list_proxy_ = new ListFilterModel(list_model_, ctx_->list, this);
    info_list_ = NewDetailTable(QStringLiteral("InfoList"), list_proxy_);
    // An imported function's row finds the instructions that use its slot.
    AddListMenuEntries(info_list_, [this](QMenu& menu, int row) {
        if (row < 0 || !ostrel::ImportSlotOfRow(*ctx_, static_cast<size_t>(row))) return;
        menu.addSeparator();
        QAction* find = menu.addAction(tr("Find references"));
        find->setObjectName(QStringLiteral("actFindReferences"));
        connect(find, &QAction::triggered, this,
                [this, row] { FindImportReferences(static_cast<size_t>(row)); });
    });
    connect(info_list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const int row = ListRow(index); row >= 0)
            RunModuleRequest(ostrel::ImportListDblClick(*ctx_, static_cast<size_t>(row)));
    });
    QHeaderView* header = info_list_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // The header turns its indicator on a click; the rows are ordered by the engine.
    connect(header, &QHeaderView::sortIndicatorChanged, this, &frmMain::SortList);

    // The field view: its own table in the list's place, chosen by a tab above them
    // that only a node with fields shows.
    fields_model_ = new DetailListModel(ctx_->fields, this);
    fields_proxy_ = new ListFilterModel(fields_model_, ctx_->fields, this);
    field_list_ = NewDetailTable(QStringLiteral("FieldList"), fields_proxy_);
    field_list_->hide();
    list_tabs_ = new QTabBar(this);
    list_tabs_->setObjectName(QStringLiteral("ListTabs"));
    list_tabs_->setFont(VerdanaFont(8.25));
    list_tabs_->setDrawBase(false);
    list_tabs_->addTab(tr("Details"));
    list_tabs_->addTab(tr("Fields"));
    list_tabs_->move(kInfoList.topLeft());
    list_tabs_->resize(list_tabs_->sizeHint());
    list_tabs_->hide();
    connect(list_tabs_, &QTabBar::currentChanged, this, [this](int index) {
        fields_chosen_ = index == 1;
        ApplyViewState();
        LightCurrentRow();
    });

    con_res_ = new ResourceControl(*ctx_, this);
    con_res_->setObjectName(QStringLiteral("conRes"));
    con_res_->setGeometry(kConRes);
    con_res_->hide();

    hex_view_ = new HexView(this);
    hex_view_->setObjectName(QStringLiteral("HexView1"));
    hex_view_->setGeometry(kHexView);
    hex_view_->SetCodec(ctx_->ansi);
    hex_view_->hide();
    hex_view_->SetShowFileOffsets(settings_.Get(kSettingHexFileOffsets) == "1");
    connect(hex_view_, &HexView::ShowFileOffsetsChanged, this,
            [this](bool on) { settings_.Set(kSettingHexFileOffsets, on ? "1" : "0"); });
    connect(hex_view_, &HexView::SelectionChanged, this, &frmMain::HexSelectionChanged);
    connect(info_list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { LightRow(ListRow(current)); });
    connect(field_list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { LightFieldRow(FieldRow(current)); });

    CreateNavigation();
    CreatePanes();
    InstallDataActions();
}

void frmMain::CreateNavigation() {
    // Window actions: their keys work wherever the focus is in the window.
    auto action = [this](const QString& name, const QString& text, const QKeySequence& keys,
                         const QString& tip) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setShortcut(keys);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(tip, keys.toString(QKeySequence::NativeText)));
        addAction(a);
        return a;
    };
    act_whole_file_ =
        action(QStringLiteral("actWholeFile"), tr("Whole file"), QKeySequence(Qt::CTRL | Qt::Key_H),
               tr("Show the whole file in the hex pane"));
    act_whole_file_->setCheckable(true);
    connect(act_whole_file_, &QAction::triggered, this, &frmMain::ShowWholeFile);
    act_goto_ = action(QStringLiteral("actGoTo"), tr("Go to..."),
                       QKeySequence(Qt::CTRL | Qt::Key_G), tr("Go to a file offset, RVA or VA"));
    connect(act_goto_, &QAction::triggered, this, &frmMain::OpenGoTo);
    act_back_ = action(QStringLiteral("actBack"), tr("Back"), QKeySequence(Qt::ALT | Qt::Key_Left),
                       tr("Back to the node shown before"));
    connect(act_back_, &QAction::triggered, this, &frmMain::GoBack);
    act_forward_ =
        action(QStringLiteral("actForward"), tr("Forward"), QKeySequence(Qt::ALT | Qt::Key_Right),
               tr("Forward to the node shown next"));
    connect(act_forward_, &QAction::triggered, this, &frmMain::GoForward);

    auto button = [this](const QString& name, QAction* a, const QRect& place) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFont(VerdanaFont(8.25));
        b->setGeometry(place);
        return b;
    };
    cmd_whole_file_ = button(QStringLiteral("cmdWholeFile"), act_whole_file_, kWholeFile);
    cmd_goto_ = button(QStringLiteral("cmdGoTo"), act_goto_, kGoTo);
    cmd_back_ = button(QStringLiteral("cmdBack"), act_back_, kBack);
    cmd_forward_ = button(QStringLiteral("cmdForward"), act_forward_, kForward);

    // The whole-file windows, in a menu of their own behind the navigation.
    act_strings_ =
        action(QStringLiteral("actStrings"), tr("Strings..."),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), tr("The strings of the whole file"));
    connect(act_strings_, &QAction::triggered, this, &frmMain::OpenStrings);
    act_disassembly_ = action(QStringLiteral("actDisassembly"), tr("Disassembly..."),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
                              tr("The code at the entry point, the exports and the TLS callbacks"));
    connect(act_disassembly_, &QAction::triggered, this, &frmMain::OpenDisassembly);
    act_entropy_ = action(QStringLiteral("actEntropy"), tr("Entropy..."),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                          tr("The entropy of the file block by block"));
    connect(act_entropy_, &QAction::triggered, this, &frmMain::OpenEntropy);
    act_load_limit_ = new QAction(tr("Load limit..."), this);
    act_load_limit_->setObjectName(QStringLiteral("actLoadLimit"));
    connect(act_load_limit_, &QAction::triggered, this, &frmMain::AskLoadLimit);
    cmd_tools_ = new QToolButton(this);
    cmd_tools_->setObjectName(QStringLiteral("cmdTools"));
    cmd_tools_->setText(tr("Tools"));
    cmd_tools_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cmd_tools_->setPopupMode(QToolButton::InstantPopup);
    cmd_tools_->setFont(VerdanaFont(8.25));
    cmd_tools_->setGeometry(kTools);
    auto* tools = new QMenu(cmd_tools_);
    tools->setObjectName(QStringLiteral("mnuTools"));
    tools->addAction(act_strings_);
    tools->addAction(act_disassembly_);
    tools->addAction(act_entropy_);
    tools->addSeparator();
    tools->addAction(act_load_limit_);
    cmd_tools_->setMenu(tools);
    connect(hex_view_, &HexView::DisassembleRequested, this, [this](int64_t index) {
        const ostrel::HexContent shown = ostrel::ShownHex(*ctx_);
        if (shown.from_file && index >= 0) DisassembleAt(shown.offset + index);
    });

    where_ = new QLabel(this);
    where_->setObjectName(QStringLiteral("lblWhere"));
    where_->setFont(VerdanaFont(8.25));
    where_->setGeometry(kWhere);
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    UpdateNavigation();
}

QTableView* frmMain::NewDetailTable(const QString& name, QAbstractItemModel* model) {
    auto* table = new QTableView(this);
    table->setObjectName(name);
    table->setGeometry(kInfoList);
    table->setFont(VerdanaFont(8.25));
    table->setModel(model);
    table->setShowGrid(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setCornerButtonEnabled(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    QHeaderView* header = table->horizontalHeader();
    header->setFont(VerdanaFont(8.25));
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    InstallListActions(table);
    return table;
}

void frmMain::LoadData(const QString& filename, bool menu_update) {
    if (loading_) {
        // A file dropped while another loads waits for it.
        pending_load_ = std::make_pair(filename, menu_update);
        return;
    }
    BeginLoad();
    load_thread_ = QThread::create([session = next_.get(), path = ToEngine(filename), menu_update] {
        ostrel::LoadData(*session, path, menu_update);
    });
    load_thread_->setObjectName(QStringLiteral("load"));
    // Queued behind everything the load reported to the window on its way.
    connect(load_thread_, &QThread::finished, this, &frmMain::FinishLoad, Qt::QueuedConnection);
    load_thread_->start();
}

std::unique_ptr<ostrel::Context> frmMain::NewSession() {
    auto session = std::make_unique<ostrel::Context>(*this, settings_, LocaleNumbers(QLocale()));
    if (ctx_) session->ContinueFrom(*ctx_);
    return session;
}

void frmMain::BeginLoad() {
    loading_ = true;
    let_go_ = false;
    // The stages the load names follow; none of the last load's stays.
    load_info_->setText(QStringLiteral("Load..."));
    next_ = NewSession();
    cmd_options_->setEnabled(false);  // the load reads the signature database
}

void frmMain::ShowSession(std::unique_ptr<ostrel::Context> session) {
    // Every pane lets go of the analysis shown before it goes.
    std::unique_ptr<ostrel::Context> shown = std::exchange(ctx_, std::move(session));
    tree_model_->SetTree(ctx_->tree);
    list_proxy_->SetList(ctx_->list);
    fields_proxy_->SetList(ctx_->fields);
    list_model_->SetList(ctx_->list);
    fields_model_->SetList(ctx_->fields);
    con_res_->SetSession(*ctx_);
    hex_shows_ = ctx_->view.hex_shows;
    hex_view_->SetBytes(ostrel::HexBytes(*ctx_), ostrel::HexOwner(*ctx_));
    // The go-to dialog, the whole-file windows and the place shown belong to the
    // file before.
    if (goto_) goto_->close();
    if (strings_) strings_->close();
    if (disasm_) disasm_->close();
    if (entropy_) entropy_->close();
    where_->clear();
    located_offset_ = -1;
    list_resorted_ = false;
    // Taking a large analysis apart takes a while: not on the window's thread.
    QThreadPool::globalInstance()->start([old = shown.release()] { delete old; });
    // The banner's icon comes from the analysis just made, not from reading the file again.
    if (const auto icon = ostrel::FirstIcon(*ctx_, banner_->IconPixels()))
        banner_->SetOwnIcon(*icon);
    ExpandFlaggedNodes();
    con_res_->Render();
    ApplyListColumns();
    ApplyFieldColumns();
    ApplyViewState();
}

void frmMain::LetGoOfShownFile() {
    if (!loading_ || let_go_) return;
    let_go_ = true;
    // An empty session until the load is done: the load's own is still being made.
    ShowSession(NewSession());
}

void frmMain::FinishLoad() {
    load_thread_->wait();
    delete std::exchange(load_thread_, nullptr);
    loading_ = false;
    cmd_options_->setEnabled(true);
    ShowSession(std::move(next_));
    // The history starts with the node the load showed.
    ctx_->history.Visit(ctx_->view.node_key);
    UpdateNavigation();
    RefreshRecentMenu();
    if (pending_load_) {
        const auto [next, update] = *std::exchange(pending_load_, std::nullopt);
        LoadData(next, update);
        return;
    }
    emit LoadFinished();
}

bool frmMain::OnWorker() const {
    return QThread::currentThread() != thread();
}

void frmMain::OpenFileDialog() {
    QFileDialog dialog(this, QStringLiteral("Select Tresk File ..."), last_folder_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(OpenDialogFilters());
    if (!last_choice_.isEmpty()) dialog.selectFile(last_choice_);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    QString name = chosen.first();
    name.truncate(name.indexOf(QChar(0)) < 0 ? name.size() : name.indexOf(QChar(0)));
    last_choice_ = name;
    last_folder_ = QFileInfo(name).absolutePath();
    LoadData(name, true);
}

void frmMain::OpenRecent(int entry) {
    // The menu's own copy of the entry: a load may be changing the session's.
    const QList<QAction*> actions = recent_menu_->actions();
    if (entry < 1 || entry > actions.size() || !actions[entry - 1]->isVisible()) return;
    LoadData(actions[entry - 1]->data().toString(), false);
}

void frmMain::RefreshRecentMenu() {
    // The entries are read from the settings afresh: the menu shows what they hold
    // now, and an entry without a file name is not shown at all.
    ctx_->recent.Load(ctx_->settings);
    const QList<QAction*> actions = recent_menu_->actions();
    for (int entry = 1; entry <= ostrel::RecentFiles::kCount && entry <= actions.size(); ++entry) {
        QString caption = FromEnginePath(ctx_->recent.Caption(entry));
        QAction* action = actions[entry - 1];
        action->setData(caption);
        action->setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setVisible(ctx_->recent.Holds(entry));
    }
}

void frmMain::NodeClicked(int handle, bool record) {
    const std::string key = ctx_->tree.GetNodeKey(handle);
    // The hex pane holds on to the bytes it shows until it gets the new ones; the
    // resource viewer's bytes belong to the session's resource access, which the
    // click may replace before the pane is drawn anew.
    con_res_->Suspend();
    ostrel::NodeClick(*ctx_, handle);
    con_res_->Render();
    if (SyncModels()) {
        // The view changed the tree: keep its node selected.
        const QModelIndex index = TreeIndex(ctx_->tree.GetKeyNode(key));
        syncing_selection_ = true;
        info_tree_->setCurrentIndex(index);
        syncing_selection_ = false;
    }
    if (record) ctx_->history.Visit(ctx_->view.node_key);
    // The list holds the new node's rows: nothing of the last one stays lit.
    list_resorted_ = false;
    located_offset_ = -1;
    hex_view_->ClearHighlights();
    ApplyListColumns();
    ApplyFieldColumns();
    ApplyViewState();
}

void frmMain::ShowHistoryNode(const std::string& key) {
    const int handle = ctx_->tree.GetKeyNode(key);
    if (!handle) {
        UpdateNavigation();
        return;
    }
    syncing_selection_ = true;
    info_tree_->setCurrentIndex(TreeIndex(handle));
    syncing_selection_ = false;
    NodeClicked(handle, false);
}

void frmMain::GoBack() {
    const std::string key = ctx_->history.Back();
    if (!key.empty()) ShowHistoryNode(key);
}

void frmMain::GoForward() {
    const std::string key = ctx_->history.Forward();
    if (!key.empty()) ShowHistoryNode(key);
}

void frmMain::ShowWholeFile(bool on) {
    ostrel::ShowWholeFile(*ctx_, on && ctx_->file.HasImage());
    located_offset_ = -1;
    ApplyViewState();
    // The row chosen before lights its bytes in the bytes shown now.
    LightCurrentRow();
}

void frmMain::LightCurrentRow() {
    if (field_list_->isVisible()) {
        if (const QModelIndex current = field_list_->currentIndex(); current.isValid())
            LightFieldRow(FieldRow(current));
    } else if (const QModelIndex current = info_list_->currentIndex(); current.isValid()) {
        LightRow(ListRow(current));
    }
}

void frmMain::LightRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= ctx_->list.Count()) {
        hex_view_->ClearHighlights();
        return;
    }
    LightRanges(ctx_->list.Ranges(static_cast<size_t>(row)));
}

void frmMain::LightFieldRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= ctx_->fields.Count()) {
        hex_view_->ClearHighlights();
        return;
    }
    LightRanges(ctx_->fields.Ranges(static_cast<size_t>(row)));
}

void frmMain::LightRanges(const std::vector<ostrel::ByteRange>& ranges) {
    if (ranges.empty()) {
        hex_view_->ClearHighlights();
        return;
    }
    // Lit where the pane shows them, else in the whole file.
    ostrel::HexContent shown = ostrel::ShownHex(*ctx_);
    auto holds = [&ranges](const ostrel::HexContent& hex, int64_t size) {
        return std::all_of(ranges.begin(), ranges.end(), [&](const ostrel::ByteRange& r) {
            return r.offset >= hex.offset && r.length <= size &&
                   r.offset - hex.offset <= size - r.length;
        });
    };
    if (!ctx_->view.HexPaneVisible() || !shown.from_file ||
        !holds(shown, static_cast<int64_t>(hex_view_->Bytes().size()))) {
        if (!ctx_->file.HasImage()) return;
        ostrel::ShowWholeFile(*ctx_, true);
        ApplyViewState();
        shown = ostrel::ShownHex(*ctx_);
    }
    std::vector<HexView::IndexRange> lit;
    lit.reserve(ranges.size());
    for (const ostrel::ByteRange& r : ranges)
        lit.emplace_back(r.offset - shown.offset, r.offset - shown.offset + r.length - 1);
    hex_view_->SetHighlights(std::move(lit));
    // A byte chosen in the pane stays in view; a row chosen in the list brings its bytes.
    if (!locating_ && !hex_view_->Highlights().empty())
        hex_view_->RevealByte(hex_view_->Highlights().front().first);
}

void frmMain::HexSelectionChanged() {
    if (locating_ || !ctx_->view.whole_file || !hex_view_->HasSelection()) return;
    // In the whole file a byte's index is its file offset.
    const int64_t offset = hex_view_->SelectionFirst();
    if (offset != located_offset_) ShowLocation(offset);
}

void frmMain::ShowLocation(int64_t offset) {
    located_offset_ = offset;
    const QString at = QStringLiteral("0x") + QString::number(offset, 16).toUpper();
    const std::optional<ostrel::Location> location = ostrel::Locate(*ctx_, offset);
    if (!location) {
        where_->setText(tr("%1: in no structure the tree shows").arg(at));
        // No row of the list holds the byte either.
        locating_ = true;
        info_list_->setCurrentIndex(QModelIndex());
        info_list_->clearSelection();
        locating_ = false;
        hex_view_->ClearHighlights();
        return;
    }
    where_->setText(at + QStringLiteral(": ") + FromEngineText(location->path));
    locating_ = true;
    const QModelIndex node = TreeIndex(location->node);
    // A resource leaf is selected in the tree only: its view would put the resource
    // viewer in place of the list and the pane.
    const bool leaf = ctx_->tree.IsResourceLeaf(location->node);
    if (ctx_->view.node_key != ctx_->tree.GetNodeKey(location->node) || list_resorted_) {
        syncing_selection_ = true;
        info_tree_->setCurrentIndex(node);
        syncing_selection_ = false;
        if (!leaf) {
            con_res_->Suspend();
            ostrel::NodeClick(*ctx_, location->node, ostrel::WholeFile::Stays);
            con_res_->Render();
            SyncModels();
            // A node reached through its bytes is a step back and forward go through.
            ctx_->history.Visit(ctx_->view.node_key);
            list_resorted_ = false;
            ApplyListColumns();
            ApplyViewState();
        }
    }
    info_tree_->scrollTo(node);
    if (!leaf && field_list_->isVisible()) {
        // The field view shows the stored fields: the smallest one holding the byte.
        const int best = ctx_->fields.RowHolding(offset);
        if (const QModelIndex shown = FieldIndex(best); shown.isValid()) {
            field_list_->selectRow(shown.row());
            field_list_->scrollTo(shown);
            LightFieldRow(best);
            locating_ = false;
            return;
        }
        field_list_->clearSelection();
    }
    // A stored field names no row of the list: its bytes are lit instead.
    const QModelIndex row_shown =
        leaf || location->field ? QModelIndex() : ListIndex(location->row);
    if (row_shown.isValid()) {
        info_list_->selectRow(row_shown.row());
        info_list_->scrollTo(row_shown);
        LightRow(location->row);
    } else {
        info_list_->clearSelection();
        const ostrel::ByteRange& r = location->range;
        hex_view_->SetHighlights({{r.offset, r.offset + r.length - 1}});
    }
    locating_ = false;
}

void frmMain::OpenGoTo() {
    if (!ctx_->file.HasImage()) return;
    if (goto_) {
        goto_->raise();
        goto_->activateWindow();
        return;
    }
    goto_ = new frmGoTo([this](ostrel::AddressKind kind,
                               uint64_t value) { return ostrel::Convert(*ctx_, kind, value); },
                        ostrel::HasVirtualAddresses(*ctx_), this);
    goto_->setAttribute(Qt::WA_DeleteOnClose);
    connect(goto_, &QDialog::accepted, this, [this, dialog = goto_.data()] {
        if (const auto target = dialog->Target()) GoToOffset(*target);
    });
    goto_->open();
}

void frmMain::GoToOffset(int64_t offset) {
    if (!ctx_->file.HasImage()) return;
    ostrel::ShowWholeFile(*ctx_, true);
    ApplyViewState();
    hex_view_->RevealByte(offset);
    located_offset_ = -1;
    hex_view_->SetSelection(offset, offset);
    hex_view_->setFocus();
}

void frmMain::ShowFileBytes(ostrel::ByteRange range) {
    if (!ctx_->file.HasImage() || range.length <= 0) return;
    // In the whole file, as a byte chosen there: the node and the row that hold the
    // first byte are shown and named, then the bytes themselves are lit.
    if (!ctx_->view.whole_file) {
        ostrel::ShowWholeFile(*ctx_, true);
        ApplyViewState();
    }
    ShowLocation(range.offset);
    LightRanges({range});
}

frmStrings* frmMain::StringsWindow() const {
    return strings_;
}

frmDisassembly* frmMain::DisassemblyWindow() const {
    return disasm_;
}

frmEntropy* frmMain::EntropyWindow() const {
    return entropy_;
}

void frmMain::OpenStrings() {
    if (!ctx_->file.HasImage()) return;
    if (strings_) {
        strings_->raise();
        strings_->activateWindow();
        return;
    }
    strings_ = new frmStrings([this](ostrel::ByteRange r) { ShowFileBytes(r); }, this);
    strings_->setAttribute(Qt::WA_DeleteOnClose);
    strings_->Start(ctx_->file.Image(), ctx_->file.ImageOwner(), ostrel::FileParts(*ctx_));
    strings_->show();
}

void frmMain::OpenEntropy() {
    if (!ctx_->file.HasImage()) return;
    if (entropy_) {
        entropy_->raise();
        entropy_->activateWindow();
        return;
    }
    entropy_ = new frmEntropy([this](ostrel::ByteRange r) { ShowFileBytes(r); }, this);
    entropy_->setAttribute(Qt::WA_DeleteOnClose);
    entropy_->Start(ctx_->file.Image(), ctx_->file.ImageOwner(), ostrel::FileParts(*ctx_));
    entropy_->show();
}

void frmMain::OpenDisassembly() {
    if (!ctx_->file.HasImage()) return;
    if (disasm_) {
        disasm_->raise();
        disasm_->activateWindow();
        return;
    }
    // A listing of up to 256 instructions takes well under a millisecond: it is made
    // on the window's thread, from the session shown.
    disasm_ = new frmDisassembly(
        [this](ostrel::AddressKind kind, uint64_t address) {
            return ostrel::Disassemble(*ctx_, kind, address, 256);
        },
        [this](const QString& text) {
            return ostrel::ParseCodeAddress(*ctx_, text.trimmed().toStdString());
        },
        ostrel::HasVirtualAddresses(*ctx_) ? ostrel::AddressKind::Va
                                           : ostrel::AddressKind::FileOffset,
        ostrel::CodeStarts(*ctx_), [this](ostrel::ByteRange r) { ShowFileBytes(r); }, this);
    disasm_->setAttribute(Qt::WA_DeleteOnClose);
    disasm_->show();
    if (disasm_->Starts()->count() > 0) disasm_->Starts()->setCurrentRow(0);
}

bool frmMain::FindImportReferences(size_t row) {
    const auto slot = ostrel::ImportSlotOfRow(*ctx_, row);
    if (!slot) return false;
    OpenDisassembly();
    disasm_->ShowReferences(ostrel::FindReferences(*ctx_, ostrel::AddressKind::Va, *slot));
    return true;
}

void frmMain::DisassembleAt(int64_t offset) {
    if (!ctx_->file.HasImage() || offset < 0) return;
    OpenDisassembly();
    disasm_->ShowAt(ostrel::AddressKind::FileOffset, static_cast<uint64_t>(offset));
}

void frmMain::AskLoadLimit() {
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, tr("Load limit"),
        tr("Files of this many bytes or more ask before loading their first part\n"
           "(at least %1, at most %2):")
            .arg(ostrel::kMaxImageSize)
            .arg(ostrel::kMaxLoadLimit),
        QLineEdit::Normal, QString::number(ostrel::LoadLimit(settings_)), &ok);
    if (!ok) return;
    const auto value = ostrel::ParseAddress(text.toStdString());
    if (!value) return;
    settings_.Set(ostrel::kSettingLoadLimit, std::to_string(*value));
}

void frmMain::UpdateNavigation() {
    if (!act_whole_file_) return;
    const bool loaded = ctx_->file.HasImage();
    act_whole_file_->setEnabled(loaded || ctx_->view.whole_file);
    act_whole_file_->setChecked(ctx_->view.whole_file);
    act_goto_->setEnabled(loaded);
    act_strings_->setEnabled(loaded);
    act_disassembly_->setEnabled(loaded);
    act_entropy_->setEnabled(loaded);
    act_back_->setEnabled(ctx_->history.CanGoBack());
    act_forward_->setEnabled(ctx_->history.CanGoForward());
}

void frmMain::SortList(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ctx_->list.ColumnCount()) return;
    ctx_->list.Sort(column, order == Qt::AscendingOrder, ostrel::SortType::Natural);
    list_resorted_ = true;
    hex_view_->ClearHighlights();
    SyncModels();
}

bool frmMain::SyncModels() {
    if (!tree_model_) return false;  // the engine may call before the controls exist
    const bool tree_reset = tree_model_->Sync();
    if (tree_reset) ExpandFlaggedNodes();
    if (list_model_->Sync().columns_changed) ApplyListColumns();
    if (fields_model_->Sync().columns_changed) ApplyFieldColumns();
    return tree_reset;
}

void frmMain::ApplyListColumns() {
    QHeaderView* header = info_list_->horizontalHeader();
    for (int c = 0; c < list_model_->columnCount(); ++c)
        header->resizeSection(c, list_model_->Column(c).width);
    // A new list starts unsorted.
    const QSignalBlocker blocker(header);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->viewport()->update();
}

void frmMain::ApplyFieldColumns() {
    QHeaderView* header = field_list_->horizontalHeader();
    for (int c = 0; c < fields_model_->columnCount(); ++c)
        header->resizeSection(c, fields_model_->Column(c).width);
}

void frmMain::ExpandFlaggedNodes() {
    ctx_->tree.Walk([this](int handle, int) {
        if (ctx_->tree.Node(handle).expanded) info_tree_->expand(TreeIndex(handle));
    });
}

void frmMain::ApplyViewState() {
    if (!info_list_) return;
    // A node with a field view gets the tabs; the Fields tab, once chosen, stays
    // chosen from one such node to the next.
    const bool has_fields = ctx_->view.list_visible && ctx_->fields.ColumnCount() > 0;
    const bool show_fields = has_fields && fields_chosen_;
    {
        const QSignalBlocker blocker(list_tabs_);
        list_tabs_->setCurrentIndex(show_fields ? 1 : 0);
    }
    list_tabs_->setVisible(has_fields);
    info_list_->setVisible(ctx_->view.list_visible && !show_fields);
    field_list_->setVisible(show_fields);
    con_res_->setVisible(ctx_->view.resource_visible);
    hex_view_->setVisible(ctx_->view.HexPaneVisible());
    SyncHexView();
    ApplyLayout();
    UpdateNavigation();
}

void frmMain::SyncHexView() {
    if (!hex_view_) return;
    // The pane keeps no copy: it is handed the engine's bytes, with what keeps them
    // alive, whenever they may have changed.
    const ostrel::HexContent shown = ostrel::ShownHex(*ctx_);
    const std::span<const uint8_t> bytes = ostrel::HexBytes(*ctx_, shown);
    if (ctx_->view.hex_shows != hex_shows_) {
        hex_shows_ = ctx_->view.hex_shows;
        hex_view_->SetBytes(bytes, ostrel::HexOwner(*ctx_));
    } else {
        hex_view_->UpdateBytes(bytes, ostrel::HexOwner(*ctx_));
    }
    hex_view_->SetFileOffset(shown.from_file && !bytes.empty() ? shown.offset : -1);
}

void frmMain::ApplyLayout() {
    const int w = width();
    const int h = height();
    progress_->resize(std::max(0, w - progress_->x() - kProgressRightGap), progress_->height());
    banner_->resize(w, banner_->height());
    where_->resize(std::max(0, w - where_->x() - kProgressRightGap), where_->height());
    // The borders as dragged, kept where both panes beside them stay usable.
    auto bounded = [](int value, int low, int high) {
        return std::max(low, std::min(value, high));
    };
    const int tree_w = bounded(tree_width_, kMinPane, w - kListGap - kMinPane);
    const int list_x = tree_w + kListGap;
    const int list_w = std::max(0, w - list_x);
    const int filter_h = filters_shown_ ? tree_filter_->sizeHint().height() : 0;
    tree_filter_->setGeometry(0, kInfoTree.y(), tree_w, filter_h);
    tree_filter_->setVisible(filters_shown_);
    info_tree_->setGeometry(0, kInfoTree.y() + filter_h, tree_w,
                            std::max(0, h - kInfoTree.y() - filter_h));
    // The tabs, where shown, take the top of the list's place; the filter box the
    // top of the rest.
    const int tabs_h = list_tabs_->isHidden() ? 0 : list_tabs_->height();
    list_tabs_->move(list_x, kInfoList.y());
    const bool list_shown = ctx_->view.list_visible;
    list_filter_->setGeometry(list_x, kInfoList.y() + tabs_h, list_w, filter_h);
    list_filter_->setVisible(filters_shown_ && list_shown);
    const int list_top = kInfoList.y() + tabs_h + (list_shown ? filter_h : 0);
    const bool hex = ctx_->view.HexPaneVisible();
    const int hex_top = bounded(hex_top_, list_top + kMinPane, h - kMinPane);
    const int list_bottom = hex ? hex_top : h;
    if (hex)
        hex_view_->setGeometry(list_x + kHexIndent, hex_top, std::max(0, w - list_x - kHexIndent),
                               std::max(0, h - hex_top));
    const QRect list(list_x, list_top, list_w, std::max(0, list_bottom - list_top));
    info_list_->setGeometry(list);
    field_list_->setGeometry(list);
    con_res_->setGeometry(list_x, kConRes.y(), list_w, std::max(0, h - kConRes.y()));
    // The strips over the borders: the gap between the tree and the list, and the
    // top edge of the hex pane.
    tree_split_->setGeometry(tree_w - 1, kInfoTree.y(), kListGap + 2,
                             std::max(0, h - kInfoTree.y()));
    tree_split_->raise();
    hex_split_->setGeometry(list_x, hex_top - 2, list_w, 5);
    hex_split_->setVisible(hex);
    hex_split_->raise();
}

void frmMain::SetTreeWidth(int width) {
    tree_width_ = width;
    ApplyLayout();
}

void frmMain::SetHexTop(int top) {
    hex_top_ = top;
    ApplyLayout();
}

void frmMain::RememberPanes() {
    // What the window shows now, inside the bounds the layout keeps.
    tree_width_ = info_tree_->width();
    settings_.Set(kSettingTreeWidth, std::to_string(tree_width_));
    if (ctx_->view.HexPaneVisible()) {
        hex_top_ = hex_view_->y();
        settings_.Set(kSettingHexTop, std::to_string(hex_top_));
    }
}

void frmMain::ResetPanes() {
    tree_width_ = kInfoTree.width();
    hex_top_ = kHexTop;
    settings_.Set(kSettingTreeWidth, "");
    settings_.Set(kSettingHexTop, "");
    ApplyLayout();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyLayout();
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!FirstDroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (!FirstDroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent* event) {
    const QString path = FirstDroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // Load after the drop has been answered, so the source is not kept waiting.
    QMetaObject::invokeMethod(
        this, [this, path] { LoadData(path, true); }, Qt::QueuedConnection);
}

ostrel::MsgAnswer frmMain::MessageBox(std::string_view text, std::string_view title,
                                      ostrel::MsgIcon icon, ostrel::MsgButtons buttons) {
    if (OnWorker()) return AskFromWorker(text, title, icon, buttons);
    // The engine may be in the middle of a change: show what it holds now.
    SyncModels();
    SyncHexView();
    if (ctx_->view.resource_visible) {
        // A message about a resource shows above that resource.
        con_res_->Render();
        ApplyViewState();
    }
    return ShowMessageBox(this, text, title, icon, buttons);
}

ostrel::MsgAnswer frmMain::AskFromWorker(std::string_view text, std::string_view title,
                                         ostrel::MsgIcon icon, ostrel::MsgButtons buttons) {
    std::unique_lock lock(question_mutex_);
    const ostrel::MsgAnswer cautious = buttons == ostrel::MsgButtons::Ok ? ostrel::MsgAnswer::Ok
                                       : buttons == ostrel::MsgButtons::YesNo
                                           ? ostrel::MsgAnswer::No
                                           : ostrel::MsgAnswer::Cancel;
    if (closing_) return cautious;
    const uint64_t question = ++questions_asked_;
    QMetaObject::invokeMethod(
        this,
        [this, question, text = std::string(text), title = std::string(title), icon, buttons] {
            LetGoOfShownFile();
            const ostrel::MsgAnswer answer = ShowMessageBox(this, text, title, icon, buttons);
            {
                std::lock_guard answered(question_mutex_);
                question_answer_ = answer;
                questions_answered_ = question;
            }
            question_answered_.notify_all();
        },
        Qt::QueuedConnection);
    question_answered_.wait(lock, [&] { return closing_ || questions_answered_ == question; });
    return questions_answered_ == question ? question_answer_ : cautious;
}

void frmMain::RunModuleRequest(const ostrel::ModuleRequest& request) {
    switch (request.kind) {
        case ostrel::ModuleRequest::Kind::None:
            return;
        case ostrel::ModuleRequest::Kind::Load:
            LoadData(FromEnginePath(request.path), true);
            return;
        case ostrel::ModuleRequest::Kind::Search:
            break;
    }
    // A fresh window for every search.
    if (search_) search_->close();
    search_ = new frmSearch(ctx_->numbers, this);
    connect(search_, &frmSearch::LoadModule, this, [this](const QString& path) {
        // After the search window has closed.
        QMetaObject::invokeMethod(
            this, [this, path] { LoadData(path, true); }, Qt::QueuedConnection);
    });
    search_->show();
    search_->SetFilename(FromEnginePath(request.name));
    search_->Search(FromEnginePath(request.search_root));
}

void frmMain::ShowOptions() {
    frmPECompiler window(*ctx_->signatures,
                         ostrel::SignatureSaveFile(ostrel::DefaultSignatureFile()), this);
    window.exec();
}

void frmMain::ShowAbout() {
    frmSplash window(ctx_->settings, this);
    window.exec();
}

void frmMain::ShowLoadInfo(bool visible) {
    if (OnWorker()) {
        QMetaObject::invokeMethod(
            this, [this, visible] { ShowLoadInfo(visible); }, Qt::QueuedConnection);
        return;
    }
    load_info_->setVisible(visible);
    if (visible) load_info_->repaint();
}

void frmMain::ChangeLoadInfo(std::string_view text) {
    if (OnWorker()) {
        QMetaObject::invokeMethod(
            this, [this, copy = std::string(text)] { ChangeLoadInfo(copy); }, Qt::QueuedConnection);
        return;
    }
    load_info_->setText(FromEngineText(text));
    load_info_->repaint();
}

void frmMain::SetProgressRange(int64_t maximum) {
    if (OnWorker()) {
        QMetaObject::invokeMethod(
            this, [this, maximum] { SetProgressRange(maximum); }, Qt::QueuedConnection);
        return;
    }
    maximum = std::max<int64_t>(maximum, 1);
    progress_divisor_ = maximum / INT_MAX + 1;
    progress_->setRange(0, static_cast<int>(maximum / progress_divisor_));
}

void frmMain::SetProgressPosition(int64_t position) {
    if (OnWorker()) {
        QMetaObject::invokeMethod(
            this, [this, position] { SetProgressPosition(position); }, Qt::QueuedConnection);
        return;
    }
    progress_pending_ = static_cast<int>(std::max<int64_t>(position, 0) / progress_divisor_);
    // In a small file nearly every read moves the percentage (1 % of 640 bytes is
    // six bytes, and readers go back and forth), and the bar draws itself at once
    // whenever its value changes: that cost a small file more than all of its
    // analysis. The value is handed over at once only when the last one lies a
    // paint interval back, or when the bar is full; else by the timer.
    if (progress_pending_ == progress_->maximum() || !progress_shown_.isValid() ||
        progress_shown_.hasExpired(kProgressPaintMs)) {
        ShowProgress();
    } else if (!progress_timer_->isActive()) {
        progress_timer_->start();
    }
}

void frmMain::ShowProgress() {
    progress_timer_->stop();
    progress_shown_.start();
    if (progress_->value() == progress_pending_) return;
    progress_->setValue(progress_pending_);
    progress_->repaint();
}

void frmMain::CurrentFileChanged(std::string_view path) {
    if (OnWorker()) {
        QMetaObject::invokeMethod(
            this, [this, copy = std::string(path)] { CurrentFileChanged(copy); },
            Qt::QueuedConnection);
        return;
    }
    const QString file = FromEnginePath(std::string(path));
    banner_->SetFile(file);
    banner_->repaint();
    // The title bar names the file open.
    setWindowTitle(file.isEmpty()
                       ? BaseTitle()
                       : QStringLiteral("%1 - %2").arg(QFileInfo(file).fileName(), BaseTitle()));
}
