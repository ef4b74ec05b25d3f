#include "DetailListModel.h"

#include <algorithm>
#include <climits>

namespace {

Qt::Alignment ToQt(ostrel::Align align) {
    switch (align) {
        case ostrel::Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case ostrel::Align::Center:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case ostrel::Align::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

bool SameColumns(const std::vector<ostrel::ListColumn>& a,
                 const std::vector<ostrel::ListColumn>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].caption != b[i].caption || a[i].width != b[i].width || a[i].align != b[i].align)
            return false;
    }
    return true;
}

}  // namespace

DetailListModel::DetailListModel(const ostrel::DetailList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(&list) {
    Snapshot();
}

void DetailListModel::Snapshot() {
    generation_ = list_->Generation();
    rows_ = static_cast<int>(std::min<size_t>(list_->Count(), INT_MAX));
    columns_ = list_->Columns();
}

DetailListModel::SyncResult DetailListModel::Sync() {
    SyncResult result;
    if (list_->Generation() == generation_) return result;
    result.reset = true;
    result.columns_changed = !SameColumns(columns_, list_->Columns());
    beginResetModel();
    Snapshot();
    endResetModel();
    return result;
}

void DetailListModel::SetList(const ostrel::DetailList& list) {
    beginResetModel();
    list_ = &list;
    Snapshot();
    endResetModel();
}

int DetailListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DetailListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DetailListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size())) return {};
    const auto row = static_cast<size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole:
            if (row >= list_->Count()) return {};
            {
                const std::string_view text = list_->FieldView(row, index.column());
                return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            }
        case Qt::TextAlignmentRole:
            return static_cast<int>(ToQt(Column(index.column()).align));
        default:
            return {};
    }
}

QVariant DetailListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(Column(section).caption);
        case Qt::TextAlignmentRole:
            return static_cast<int>(ToQt(Column(section).align));
        default:
            return {};
    }
}
