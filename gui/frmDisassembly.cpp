#include "frmDisassembly.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

enum Column { kAddress, kBytes, kMnemonic, kOperands, kTarget, kOffset, kColumns };

QString HexAddress(uint64_t value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

}  // namespace

void CodeModel::SetLines(std::vector<ostrel::CodeLine> lines) {
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

int CodeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int CodeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CodeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole ||
        static_cast<size_t>(index.row()) >= lines_.size())
        return {};
    const ostrel::CodeLine& line = lines_[static_cast<size_t>(index.row())];
    switch (index.column()) {
        case kAddress:
            return line.place.empty() ? HexAddress(line.address)
                                      : QString::fromStdString(line.place);
        case kBytes: {
            QStringList bytes;
            for (const uint8_t b : line.bytes)
                bytes << QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            return bytes.join(QLatin1Char(' '));
        }
        case kMnemonic:
            return QString::fromStdString(line.mnemonic);
        case kOperands:
            return QString::fromStdString(line.operands);
        case kTarget:
            if (!line.target_place.empty()) return QString::fromStdString(line.target_place);
            return line.target ? HexAddress(*line.target) : QString();
        case kOffset:
            return HexAddress(static_cast<uint64_t>(line.offset));
        default:
            return {};
    }
}

QVariant CodeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kAddress:
            return tr("Address");
        case kBytes:
            return tr("Bytes");
        case kMnemonic:
            return tr("Mnemonic");
        case kOperands:
            return tr("Operands");
        case kTarget:
            return tr("Target");
        case kOffset:
            return tr("File Offset");
        default:
            return {};
    }
}

frmDisassembly::frmDisassembly(Lister list, Parser parse, ostrel::AddressKind targets,
                               std::vector<ostrel::CodeStart> starts,
                               std::function<void(ostrel::ByteRange)> show_bytes, QWidget* parent)
    : QDialog(parent),
      list_(std::move(list)),
      parse_(std::move(parse)),
      targets_(targets),
      starts_(std::move(starts)),
      show_bytes_(std::move(show_bytes)) {
    setObjectName(QStringLiteral("frmDisassembly"));
    setWindowTitle(tr("Disassembly"));
    setWindowFlag(Qt::Tool);
    resize(900, 520);

    starts_list_ = new QListWidget(this);
    starts_list_->setObjectName(QStringLiteral("lstStarts"));
    starts_list_->setUniformItemSizes(true);
    for (const ostrel::CodeStart& s : starts_)
        starts_list_->addItem(
            QString::fromStdString(s.name) + QStringLiteral("  ") +
            (s.place.empty() ? HexAddress(s.address) : QString::fromStdString(s.place)));
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("txtAddress"));
    address_->setPlaceholderText(tr("Address (0x hex or decimal)"));
    auto* go = new QPushButton(tr("Disassemble"), this);
    go->setObjectName(QStringLiteral("cmdDisassemble"));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("lblMessage"));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    model_ = new CodeModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("tblCode"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    table_->setFont(mono);
    table_->setColumnWidth(kAddress, 120);
    table_->setColumnWidth(kBytes, 170);
    table_->setColumnWidth(kMnemonic, 70);
    table_->setColumnWidth(kOperands, 180);
    table_->setColumnWidth(kTarget, 120);

    auto* right = new QWidget(this);
    auto* typed = new QHBoxLayout;
    typed->addWidget(address_, 1);
    typed->addWidget(go);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->addLayout(typed);
    right_layout->addWidget(table_, 1);
    right_layout->addWidget(message_);
    auto* split = new QSplitter(this);
    split->addWidget(starts_list_);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 660});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    connect(starts_list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || static_cast<size_t>(row) >= starts_.size()) return;
        const ostrel::CodeStart& s = starts_[static_cast<size_t>(row)];
        ShowAt(s.kind, s.address);
    });
    connect(go, &QPushButton::clicked, this, &frmDisassembly::ShowTyped);
    connect(address_, &QLineEdit::returnPressed, this, &frmDisassembly::ShowTyped);
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { FollowRow(index.row()); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                const ostrel::CodeLine& line = model_->Lines()[static_cast<size_t>(current.row())];
                show_bytes_({line.offset, static_cast<int64_t>(line.bytes.size())});
            });
}

void frmDisassembly::ShowAt(ostrel::AddressKind kind, uint64_t address) {
    ostrel::CodeListing listing = list_(kind, address);
    address_->setText(HexAddress(address));
    if (!listing.error.empty()) {
        model_->SetLines({});
        message_->setText(QString::fromStdString(listing.error));
        return;
    }
    message_->setText(tr("%1 instructions (%2)")
                          .arg(listing.lines.size())
                          .arg(QString::fromLatin1(ostrel::CodeArchName(listing.arch))));
    model_->SetLines(std::move(listing.lines));
    table_->scrollToTop();
}

bool frmDisassembly::FollowRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= model_->Lines().size()) return false;
    const auto target = model_->Lines()[static_cast<size_t>(row)].target;
    if (!target) return false;
    ShowAt(targets_, *target);
    return true;
}

void frmDisassembly::ShowTyped() {
    const auto at = parse_(address_->text());
    if (!at) {
        model_->SetLines({});
        message_->setText(
            tr("\"%1\" is no address (decimal, 0x hex or \"entry\")").arg(address_->text()));
        return;
    }
    ShowAt(at->first, at->second);
}
