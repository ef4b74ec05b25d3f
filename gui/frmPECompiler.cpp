#include "frmPECompiler.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DetailListModel.h"
#include "Twips.h"
#include "frmMain.h"
#include "signatures/SignatureImport.h"
#include "signatures/SignatureManager.h"

namespace {

constexpr QSize kWindow(twips::Px(11370), twips::Px(5970));

QString FromEngine(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont Verdana() {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    return font;
}

}  // namespace

frmPECompiler::frmPECompiler(ostrel::clsPESignature& db, std::string db_path, QWidget* owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      db_(db),
      db_path_(std::move(db_path)),
      host_(this) {
    setObjectName(QStringLiteral("frmPECompiler"));
    setWindowTitle(QStringLiteral("Compiler Signatures"));
    setModal(true);
    setFixedSize(kWindow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const QString captions[2] = {QStringLiteral("Extensions"),
                                 QStringLiteral("Compiler Signatures")};
    for (int n = 0; n < 2; ++n) {
        page_buttons_[n] = new QPushButton(captions[n], this);
        page_buttons_[n]->setObjectName(QStringLiteral("pellwick2_%1").arg(n));
        page_buttons_[n]->setCheckable(true);
        page_buttons_[n]->setAutoDefault(false);
        page_buttons_[n]->setMinimumWidth(n == 0 ? 110 : 150);
        group->addButton(page_buttons_[n], n);
        buttons->addWidget(page_buttons_[n]);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(group, &QButtonGroup::idClicked, this, &frmPECompiler::ShowPage);

    extensions_model_ = new DetailListModel(extensions_, this);
    entries_model_ = new DetailListModel(entries_, this);

    // One page shows at a time, in the full space below the page buttons.
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);
    pages_[0] = new QWidget(stack_);
    pages_[0]->setObjectName(QStringLiteral("Picture1_0"));
    auto* page0 = new QVBoxLayout(pages_[0]);
    page0->setContentsMargins(0, 0, 0, 0);
    list_ = MakeList(QStringLiteral("List"), extensions_model_, pages_[0]);
    page0->addWidget(list_);
    stack_->addWidget(pages_[0]);

    pages_[1] = new QWidget(stack_);
    pages_[1]->setObjectName(QStringLiteral("Picture1_1"));
    auto* page1 = new QVBoxLayout(pages_[1]);
    page1->setContentsMargins(0, 0, 0, 0);
    page1->setSpacing(4);
    list1_ = MakeList(QStringLiteral("List1"), entries_model_, pages_[1]);
    page1->addWidget(list1_, 1);
    auto* status = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    label2_ = new QLabel(pages_[1]);
    label2_->setObjectName(QStringLiteral("Label2"));
    label1_ = new QLabel(pages_[1]);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setMinimumWidth(260);
    texts->addWidget(label2_);
    texts->addWidget(label1_);
    status->addLayout(texts, 1);
    bar_ = new QProgressBar(pages_[1]);
    bar_->setObjectName(QStringLiteral("bar"));
    bar_->setTextVisible(true);
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setFixedWidth(200);
    bar_->hide();
    status->addWidget(bar_);
    cmd_add_ = new QPushButton(QStringLiteral("Add UserDB"), pages_[1]);
    cmd_add_->setObjectName(QStringLiteral("pellwick1"));
    cmd_add_->setMinimumWidth(100);
    cmd_add_->setAutoDefault(false);
    connect(cmd_add_, &QPushButton::clicked, this, &frmPECompiler::ChooseUserDB);
    status->addWidget(cmd_add_);
    cmd_compact_ = new QPushButton(QStringLiteral("Compact"), pages_[1]);
    cmd_compact_->setObjectName(QStringLiteral("cmdCompact"));
    cmd_compact_->setMinimumWidth(100);
    cmd_compact_->setAutoDefault(false);
    connect(cmd_compact_, &QPushButton::clicked, this, &frmPECompiler::Compact);
    status->addWidget(cmd_compact_);
    page1->addLayout(status);
    stack_->addWidget(pages_[1]);

    page_buttons_[0]->setChecked(true);
    ShowPage(0);
    FillLists();
    list_->setFocus();
}

frmPECompiler::~frmPECompiler() = default;

QTableView* frmPECompiler::MakeList(const QString& name, DetailListModel* model, QWidget* page) {
    auto* view = new QTableView(page);
    view->setObjectName(name);
    view->setFont(Verdana());
    view->setModel(model);
    view->setShowGrid(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setFont(Verdana());
    view->horizontalHeader()->setHighlightSections(false);
    // The last column takes the room the window has beyond the columns' widths.
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

QString frmPECompiler::ExtensionDescription(const QString& extension) {
    static const QMimeDatabase database;
    const QList<QMimeType> types =
        database.mimeTypesForFileName(QStringLiteral("file") + extension);
    return types.isEmpty() ? QString() : types.first().comment();
}

void frmPECompiler::ShowPage(int page) {
    if (page < 0 || page > 1) return;
    stack_->setCurrentIndex(page);
    if (isVisible()) (page == 0 ? list_ : list1_)->setFocus();
    for (int n = 0; n < 2; ++n)
        page_buttons_[n]->setChecked(n == page);
}

void frmPECompiler::ApplyColumns(QTableView* view, const DetailListModel* model) {
    for (int c = 0; c < model->columnCount(); ++c)
        view->setColumnWidth(c, model->Column(c).width);
}

void frmPECompiler::FillLists() {
    ostrel::FillExtensionList(extensions_, [](const std::string& extension) {
        return ExtensionDescription(QString::fromStdString(extension)).toStdString();
    });
    ostrel::FillSignatureList(entries_, db_);
    extensions_model_->Sync();
    entries_model_->Sync();
    ApplyColumns(list_, extensions_model_);
    ApplyColumns(list1_, entries_model_);
    label2_->setText(FromEngine(ostrel::CompilerCountText(db_)));
}

void frmPECompiler::ChooseUserDB() {
    QFileDialog dialog(this, QStringLiteral("Select Tresk File ..."),
                       QCoreApplication::applicationDirPath());
    dialog.setObjectName(QStringLiteral("dlgUserDB"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = OpenDialogFilters();
    dialog.setNameFilters(filters);
    // Signature files are text files: start with every file shown.
    dialog.selectNameFilter(filters.last());
    QString chosen;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().first();
    AddUserDB(chosen);
}

void frmPECompiler::AddUserDB(const QString& import_path) {
    if (!import_path.isEmpty()) {
        ostrel::AddUserDB(host_, db_, QFile::encodeName(import_path).toStdString(), db_path_,
                          [this](int count, const std::string& name) {
                              label1_->setText(FromEngine(ostrel::ImportProgressText(count, name)));
                              if (count % 64 == 0) label1_->repaint();
                          });
    }
    FillLists();
}

void frmPECompiler::Compact() {
    const int count = db_.Count();
    bar_->setRange(0, count + 10);
    bar_->setValue(0);
    bar_->show();
    int shown_percent = -1;
    ostrel::CompactHooks hooks;
    hooks.position = [this, count, &shown_percent](int p) {
        bar_->setValue(p);
        const int percent = static_cast<int>(int64_t{p} * 100 / (count + 10));
        if (percent != shown_percent) {
            shown_percent = percent;
            bar_->repaint();
        }
    };
    hooks.status = [this](const std::string& text) {
        label1_->setText(FromEngine(text));
        label1_->repaint();
    };
    hooks.finished = [this] {
        bar_->setValue(0);
        bar_->hide();
        label1_->clear();
    };
    ostrel::CompactCommand(host_, db_, db_path_, hooks);
    FillLists();
}
