#include "FilterModels.h"

#include <QSortFilterProxyModel>

namespace {
QSortFilterProxyModel* NewFilterModel(QAbstractItemModel* source, QObject* parent) {
    auto* proxy = new QSortFilterProxyModel(parent);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterRole(Qt::DisplayRole);
    proxy->setSourceModel(source);
    return proxy;
}
}  // namespace

QSortFilterProxyModel* NewTreeFilterModel(QAbstractItemModel* source, QObject* parent) {
    QSortFilterProxyModel* proxy = NewFilterModel(source, parent);
    proxy->setObjectName(QStringLiteral("TreeFilterModel"));
    proxy->setFilterKeyColumn(0);
    proxy->setRecursiveFilteringEnabled(true);
    proxy->setAutoAcceptChildRows(true);
    return proxy;
}

QSortFilterProxyModel* NewListFilterModel(QAbstractItemModel* source, QObject* parent) {
    QSortFilterProxyModel* proxy = NewFilterModel(source, parent);
    proxy->setObjectName(QStringLiteral("ListFilterModel"));
    proxy->setFilterKeyColumn(-1);
    return proxy;
}
