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

enum Column { kAddress, kBytes, kMnemonic, kOperands, kTarget, kName, kOffset, kColumns };

// Listings the window goes back through.
constexpr size_t kMaxHistory = 100;

QString HexAddress(uint64_t value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

// The word the address box puts before an address of each kind.
constexpr std::pair<ostrel::AddressKind, const char*> kKindWords[] = {
    {ostrel::AddressKind::FileOffset, "file offset"},
    {ostrel::AddressKind::Rva, "RVA"},
    {ostrel::AddressKind::Va, "VA"},
};

// "file offset 0x403", "RVA 0x1003", "VA 0x401003".
QString AddressText(ostrel::AddressKind kind, uint64_t address) {
    for (const auto& [k, word] : kKindWords)
        if (k == kind) return QLatin1String(word) + QLatin1Char(' ') + HexAddress(address);
    return HexAddress(address);
}

// The word of a kind in front of `text` (any case): the kind and the rest of the text.
std::optional<std::pair<ostrel::AddressKind, QString>> KindNamed(const QString& text) {
    for (const auto& [kind, word] : kKindWords) {
        const QString named = QLatin1String(word) + QLatin1Char(' ');
        if (text.startsWith(named, Qt::CaseInsensitive))
            return std::make_pair(kind, text.mid(named.size()));
    }
    return std::nullopt;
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
        case kName:
            return QString::fromStdString(line.name);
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
        case kName:
            return tr("Name");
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
    resize(1180, 560);

    starts_list_ = new QListWidget(this);
    starts_list_->setObjectName(QStringLiteral("lstStarts"));
    starts_list_->setUniformItemSizes(true);
    for (const ostrel::CodeStart& s : starts_)
        starts_list_->addItem(
            QString::fromStdString(s.name) + QStringLiteral("  ") +
            (s.place.empty() ? HexAddress(s.address) : QString::fromStdString(s.place)));
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("txtAddress"));
    address_->setPlaceholderText(
        tr("Address (0x hex or decimal; \"file offset\", \"RVA\" or \"VA\" before it)"));
    back_ = new QPushButton(tr("Back"), this);
    back_->setObjectName(QStringLiteral("cmdBack"));
    back_->setShortcut(QKeySequence::Back);
    back_->setToolTip(
        tr("The listing shown before (%1)")
            .arg(QKeySequence(QKeySequence::Back).toString(QKeySequence::NativeText)));
    forward_ = new QPushButton(tr("Forward"), this);
    forward_->setObjectName(QStringLiteral("cmdForward"));
    forward_->setShortcut(QKeySequence::Forward);
    forward_->setToolTip(
        tr("The listing shown after (%1)")
            .arg(QKeySequence(QKeySequence::Forward).toString(QKeySequence::NativeText)));
    // Return in the address box disassembles; it goes neither back nor forward.
    back_->setAutoDefault(false);
    forward_->setAutoDefault(false);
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
    table_->setColumnWidth(kBytes, 150);
    table_->setColumnWidth(kMnemonic, 70);
    table_->setColumnWidth(kOperands, 200);
    table_->setColumnWidth(kTarget, 100);
    table_->setColumnWidth(kName, 200);
    callers_ = new QListWidget(this);
    callers_->setObjectName(QStringLiteral("lstCallers"));
    callers_->setFont(mono);
    callers_->setMaximumHeight(table_->fontMetrics().height() * 5);
    callers_->setToolTip(tr("The rows of this listing that call or jump to the row chosen"));
    references_label_ = new QLabel(this);
    references_label_->setObjectName(QStringLiteral("lblReferences"));
    references_label_->setWordWrap(true);
    references_ = new QListWidget(this);
    references_->setObjectName(QStringLiteral("lstReferences"));
    references_->setFont(mono);
    references_label_->hide();
    references_->hide();

    auto* right = new QWidget(this);
    auto* typed = new QHBoxLayout;
    typed->addWidget(back_);
    typed->addWidget(forward_);
    typed->addWidget(address_, 1);
    typed->addWidget(go);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->addLayout(typed);
    right_layout->addWidget(table_, 1);
    right_layout->addWidget(new QLabel(tr("Called or jumped to from:"), this));
    right_layout->addWidget(callers_);
    right_layout->addWidget(message_);
    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->addWidget(starts_list_, 1);
    left_layout->addWidget(references_label_);
    left_layout->addWidget(references_, 1);
    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 940});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    connect(starts_list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || static_cast<size_t>(row) >= starts_.size()) return;
        const ostrel::CodeStart& s = starts_[static_cast<size_t>(row)];
        ShowAt(s.kind, s.address);
    });
    connect(go, &QPushButton::clicked, this, &frmDisassembly::ShowTyped);
    connect(back_, &QPushButton::clicked, this, &frmDisassembly::Back);
    connect(forward_, &QPushButton::clicked, this, &frmDisassembly::Forward);
    connect(callers_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { table_->selectRow(item->data(Qt::UserRole).toInt()); });
    connect(references_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int i = references_->row(item);
        if (i >= 0 && static_cast<size_t>(i) < found_.size())
            ShowAt(targets_, found_[static_cast<size_t>(i)].address);
    });
    UpdateHistoryButtons();
    connect(address_, &QLineEdit::returnPressed, this, &frmDisassembly::ShowTyped);
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { FollowRow(index.row()); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                const ostrel::CodeLine& line = model_->Lines()[static_cast<size_t>(current.row())];
                show_bytes_({line.offset, static_cast<int64_t>(line.bytes.size())});
                ShowCallers(current.row());
            });
}

void frmDisassembly::ShowAt(ostrel::AddressKind kind, uint64_t address) {
    // A new listing ends the way forward.
    if (!history_.empty()) history_.resize(shown_ + 1);
    history_.emplace_back(kind, address);
    if (history_.size() > kMaxHistory) history_.erase(history_.begin());
    shown_ = history_.size() - 1;
    List(history_[shown_]);
}

bool frmDisassembly::Back() {
    if (shown_ == 0 || history_.empty()) return false;
    List(history_[--shown_]);
    return true;
}

bool frmDisassembly::Forward() {
    if (shown_ + 1 >= history_.size()) return false;
    List(history_[++shown_]);
    return true;
}

void frmDisassembly::UpdateHistoryButtons() {
    back_->setEnabled(shown_ > 0 && !history_.empty());
    forward_->setEnabled(shown_ + 1 < history_.size());
}

void frmDisassembly::ShowCallers(int row) {
    callers_->clear();
    if (row < 0 || static_cast<size_t>(row) >= model_->Lines().size()) return;
    const std::vector<ostrel::CodeLine>& lines = model_->Lines();
    for (const uint64_t caller : lines[static_cast<size_t>(row)].callers)
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].address == caller) {
                auto* item = new QListWidgetItem(
                    model_->index(static_cast<int>(i), kAddress).data().toString() +
                        QStringLiteral("  ") + QString::fromStdString(lines[i].mnemonic) +
                        QLatin1Char(' ') + QString::fromStdString(lines[i].operands),
                    callers_);
                item->setData(Qt::UserRole, static_cast<int>(i));
                break;
            }
}

void frmDisassembly::ShowReferences(const ostrel::CodeReferences& references) {
    found_ = references.lines;
    references_->clear();
    const QString what = references.name.empty() ? HexAddress(references.va)
                                                 : QString::fromStdString(references.name);
    if (!references.error.empty())
        references_label_->setText(QString::fromStdString(references.error));
    else
        references_label_->setText((references.capped ? tr("References to %1 (the first %2):")
                                                      : tr("References to %1 (%2):"))
                                       .arg(what)
                                       .arg(found_.size()));
    for (const ostrel::CodeLine& line : found_)
        references_->addItem(HexAddress(line.address) + QStringLiteral("  ") +
                             QString::fromStdString(line.mnemonic) + QLatin1Char(' ') +
                             QString::fromStdString(line.operands));
    references_label_->show();
    references_->show();
    if (!found_.empty()) references_->setCurrentRow(0);
    if (!found_.empty()) ShowAt(targets_, found_.front().address);
}

void frmDisassembly::List(const std::pair<ostrel::AddressKind, uint64_t>& at) {
    const auto [kind, address] = at;
    UpdateHistoryButtons();
    callers_->clear();
    ostrel::CodeListing listing = list_(kind, address);
    address_->setText(AddressText(kind, address));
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
    // An address with its kind named is read as that kind, else as `parse_` reads it.
    const QString text = address_->text().trimmed();
    std::optional<std::pair<ostrel::AddressKind, uint64_t>> at;
    if (const auto named = KindNamed(text)) {
        if (const auto value = ostrel::ParseAddress(named->second.trimmed().toStdString()))
            at = std::make_pair(named->first, *value);
    } else {
        at = parse_(text);
    }
    if (!at) {
        model_->SetLines({});
        message_->setText(
            tr("\"%1\" is no address (decimal, 0x hex or \"entry\")").arg(address_->text()));
        return;
    }
    ShowAt(at->first, at->second);
}
