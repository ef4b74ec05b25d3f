#include "frmSearch.h"

#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "Twips.h"

namespace {

constexpr QRect kSearchLabel = twips::Rect(60, 60, 7335, 255);
constexpr QRect kCountLabel = twips::Rect(60, 360, 3495, 195);
constexpr QRect kList = twips::Rect(60, 600, 7335, 2595);
constexpr QRect kLoad = twips::Rect(4680, 3300, 1335, 375);
constexpr QRect kCancel = twips::Rect(6060, 3300, 1335, 375);
// The controls' extent with the margin they keep on the left and at the top.
constexpr QSize kClient(twips::Px(7455), twips::Px(3300 + 375 + 60));

constexpr int kPathRole = Qt::UserRole + 1;

QString FromEngine(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString FromEnginePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

frmSearch::frmSearch(ostrel::NumberFormat numbers, QWidget* owner)
    : QWidget(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      numbers_(std::move(numbers)) {
    setObjectName(QStringLiteral("frmSearch"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Search Module"));
    setFixedSize(kClient);

    lbl_search_ = new QLabel(this);
    lbl_search_->setObjectName(QStringLiteral("lblSearch"));
    lbl_search_->setGeometry(kSearchLabel);
    lbl_count_ = new QLabel(this);
    lbl_count_->setObjectName(QStringLiteral("lblCount"));
    lbl_count_->setGeometry(kCountLabel);

    model_ = new QStandardItemModel(0, 3, this);
    model_->setHorizontalHeaderLabels(
        {QStringLiteral("Folder"), QStringLiteral("Version"), QStringLiteral("Size")});
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("lstResults"));
    list_->setGeometry(kList);
    list_->setModel(model_);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->setCornerButtonEnabled(false);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setColumnWidth(0, 100);
    list_->setColumnWidth(1, 200);
    list_->setColumnWidth(2, 100);

    cmd_load_ = new QPushButton(QStringLiteral("Load"), this);
    cmd_load_->setObjectName(QStringLiteral("cmdLoad"));
    cmd_load_->setGeometry(kLoad);
    connect(cmd_load_, &QPushButton::clicked, this, &frmSearch::LoadSelected);
    cmd_cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmd_cancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmd_cancel_->setGeometry(kCancel);
    connect(cmd_cancel_, &QPushButton::clicked, this, &QWidget::close);
}

frmSearch::~frmSearch() {
    StopSearch();
}

void frmSearch::SetFilename(const QString& name) {
    filename_ = name;
    lbl_search_->setText(FromEngine(ostrel::SearchCaptionText(name.toStdString())));
}

void frmSearch::Search(const QString& root) {
    StopSearch();
    model_->removeRows(0, model_->rowCount());
    lbl_count_->clear();
    stop_ = false;
    searching_ = true;
    const uint64_t walk = ++walk_;
    const std::string folder = QFile::encodeName(root).toStdString();
    const std::string name = QFile::encodeName(filename_).toStdString();
    worker_ = std::thread([this, folder, name, walk] {
        ostrel::SearchSubfolders(
            folder, name,
            [this, walk](ostrel::ModuleLocation location) {
                QMetaObject::invokeMethod(
                    this,
                    [this, walk, location = std::move(location)] {
                        if (walk == walk_) AddFile(location);
                    },
                    Qt::QueuedConnection);
            },
            [this] { return stop_.load(std::memory_order_relaxed); });
        // Queued behind the rows, so the count includes every one of them.
        QMetaObject::invokeMethod(
            this,
            [this, walk] {
                if (walk != walk_) return;
                if (worker_.joinable()) worker_.join();
                searching_ = false;
                const int count = model_->rowCount();
                lbl_count_->setText(
                    FromEngine(ostrel::LocationsFoundText(static_cast<size_t>(count))));
                emit SearchFinished(count);
            },
            Qt::QueuedConnection);
    });
}

void frmSearch::StopSearch() {
    stop_ = true;
    ++walk_;  // rows of a stopped walk still queued are dropped
    if (worker_.joinable()) worker_.join();
    searching_ = false;
}

void frmSearch::AddFile(const ostrel::ModuleLocation& location) {
    const std::vector<std::string> fields = ostrel::SearchRowFields(location, numbers_);
    QList<QStandardItem*> row;
    row << new QStandardItem(FromEnginePath(fields[0])) << new QStandardItem(FromEngine(fields[1]))
        << new QStandardItem(FromEngine(fields[2]));
    row[0]->setData(FromEnginePath(ostrel::SearchRowPath(location)), kPathRole);
    row[0]->setToolTip(row[0]->text());  // the column is narrower than most folders
    model_->appendRow(row);
}

void frmSearch::LoadSelected() {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const QString path = model_->index(rows.first().row(), 0).data(kPathRole).toString();
    StopSearch();
    hide();
    emit LoadModule(path);
    close();
}

void frmSearch::closeEvent(QCloseEvent* event) {
    StopSearch();
    QWidget::closeEvent(event);
}
