#include "FilterModels.h"

#include <algorithm>
#include <string_view>

#include "core/DetailList.h"

namespace {
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `needle` (ASCII letters in lower case) in `text`, ASCII letters in any case.
bool HoldsFolded(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    const auto hit = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                 [](char a, char b) { return AsciiLower(a) == b; });
    return hit != text.end();
}
}  // namespace

QSortFilterProxyModel* NewTreeFilterModel(QAbstractItemModel* source, QObject* parent) {
    auto* proxy = new QSortFilterProxyModel(parent);
    proxy->setObjectName(QStringLiteral("TreeFilterModel"));
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterRole(Qt::DisplayRole);
    proxy->setFilterKeyColumn(0);
    proxy->setRecursiveFilteringEnabled(true);
    proxy->setAutoAcceptChildRows(true);
    proxy->setSourceModel(source);
    return proxy;
}

ListFilterModel::ListFilterModel(QAbstractItemModel* source, const ostrel::DetailList& rows,
                                 QObject* parent)
    : QSortFilterProxyModel(parent), rows_(&rows) {
    setObjectName(QStringLiteral("ListFilterModel"));
    setSourceModel(source);
}

void ListFilterModel::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // Letters outside ASCII are matched as typed; ASCII ones in any case.
    // The rows are laid out afresh at once: removing and inserting the thousands of
    // runs a filter leaves one by one would keep the view busy far longer.
    beginResetModel();
    needle_ = text.toStdString();
    std::transform(needle_.begin(), needle_.end(), needle_.begin(), AsciiLower);
    endResetModel();
}

bool ListFilterModel::filterAcceptsRow(int source_row, const QModelIndex&) const {
    if (needle_.empty()) return true;
    if (source_row < 0) return false;
    const auto row = static_cast<size_t>(source_row);
    for (int column = 0; column < rows_->ColumnCount(); ++column)
        if (HoldsFolded(rows_->FieldView(row, column), needle_)) return true;
    return false;
}
