#include "frmStrings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "OffThread.h"

namespace {

enum Column { kOffset, kEncoding, kSection, kText, kColumns };

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void StringsModel::SetScan(ostrel::StringScan scan) {
    beginResetModel();
    scan_ = std::move(scan);
    endResetModel();
}

int StringsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(scan_.strings.size());
}

int StringsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant StringsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= scan_.strings.size()) return {};
    const ostrel::FoundString& s = scan_.strings[static_cast<size_t>(index.row())];
    if (role == Qt::UserRole) {
        // What the columns sort by: offsets as numbers.
        if (index.column() == kOffset) return QVariant::fromValue<qlonglong>(s.offset);
    }
    if (role != Qt::DisplayRole && role != Qt::UserRole) return {};
    switch (index.column()) {
        case kOffset:
            return QStringLiteral("0x") +
                   QString::number(s.offset, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        case kEncoding:
            return QString::fromLatin1(ostrel::EncodingName(s.encoding));
        case kSection:
            return Latin1(scan_.RegionName(s));
        case kText:
            return Latin1(s.text);
        default:
            return {};
    }
}

QVariant StringsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kOffset:
            return tr("Offset");
        case kEncoding:
            return tr("Encoding");
        case kSection:
            return tr("Section");
        case kText:
            return tr("String");
        default:
            return {};
    }
}

frmStrings::frmStrings(std::function<void(ostrel::ByteRange)> show_bytes, QWidget* parent)
    : QDialog(parent), show_bytes_(std::move(show_bytes)) {
    setObjectName(QStringLiteral("frmStrings"));
    setWindowTitle(tr("Strings"));
    setWindowFlag(Qt::Tool);
    resize(760, 480);

    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("txtFilter"));
    filter_->setPlaceholderText(tr("Filter"));
    filter_->setClearButtonEnabled(true);
    min_length_ = new QSpinBox(this);
    min_length_->setObjectName(QStringLiteral("spnMinLength"));
    min_length_->setRange(1, 1000);
    min_length_->setValue(static_cast<int>(ostrel::kDefaultMinStringLength));
    min_length_->setPrefix(tr("at least "));
    min_length_->setSuffix(tr(" characters"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));

    model_ = new StringsModel(this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setFilterKeyColumn(kText);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_->setSortRole(Qt::UserRole);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("tblStrings"));
    table_->setModel(proxy_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The rows come in file order; a header click sorts them otherwise.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    table_->setColumnWidth(kOffset, 100);
    table_->setColumnWidth(kEncoding, 80);
    table_->setColumnWidth(kSection, 80);

    auto* top = new QHBoxLayout;
    top->addWidget(filter_, 1);
    top->addWidget(min_length_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addWidget(status_);

    // Filtering waits for a pause in the typing.
    auto* typing = new QTimer(this);
    typing->setSingleShot(true);
    typing->setInterval(200);
    connect(filter_, &QLineEdit::textChanged, typing, qOverload<>(&QTimer::start));
    connect(typing, &QTimer::timeout, this, [this] {
        proxy_->setFilterFixedString(filter_->text());
        ShowCount();
    });
    connect(min_length_, &QSpinBox::valueChanged, this, &frmStrings::Rescan);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &frmStrings::ShowRow);
}

void frmStrings::Start(std::span<const uint8_t> image, std::shared_ptr<const void> owner,
                       std::vector<ostrel::NamedRange> parts) {
    image_ = image;
    owner_ = std::move(owner);
    parts_ = std::move(parts);
    Rescan();
}

void frmStrings::Rescan() {
    const uint64_t scan = ++scans_;
    busy_ = true;
    status_->setText(tr("Searching the file for strings..."));
    const size_t min_length = static_cast<size_t>(min_length_->value());
    RunOffThread<ostrel::StringScan>(
        this,
        [image = image_, owner = owner_, parts = parts_, min_length] {
            return ostrel::FindStrings(image, parts, min_length);
        },
        [this, scan](ostrel::StringScan result) {
            if (scan != scans_) return;  // a newer scan is on its way
            busy_ = false;
            model_->SetScan(std::move(result));
            ShowCount();
            emit ScanFinished();
        });
}

void frmStrings::ShowCount() {
    if (busy_) return;
    const int found = model_->rowCount();
    const QString cut =
        model_->Scan().cut ? tr(" (the first ones; the file holds more)") : QString();
    // With a filter, the rows it leaves of those found.
    if (proxy_->filterRegularExpression().pattern().isEmpty())
        status_->setText(tr("%1 strings").arg(found) + cut);
    else
        status_->setText(tr("%1 of %2 strings").arg(proxy_->rowCount()).arg(found) + cut);
}

void frmStrings::ShowRow(const QModelIndex& current) {
    if (!current.isValid()) return;
    const QModelIndex source = proxy_->mapToSource(current);
    const auto& strings = model_->Scan().strings;
    if (!source.isValid() || static_cast<size_t>(source.row()) >= strings.size()) return;
    const ostrel::FoundString& s = strings[static_cast<size_t>(source.row())];
    show_bytes_({s.offset, s.size});
}
