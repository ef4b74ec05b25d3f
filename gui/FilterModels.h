// The models between the engine's tree and lists and their views that leave out
// what a filter text does not match. Without a filter text they pass everything
// through in the engine's order; they never sort.
#pragma once

class QAbstractItemModel;
class QObject;
class QSortFilterProxyModel;

// Nodes whose caption holds the text (any case), with their ancestors to reach
// them and their descendants.
QSortFilterProxyModel* NewTreeFilterModel(QAbstractItemModel* source, QObject* parent);
// Rows with the text (any case) in any column.
QSortFilterProxyModel* NewListFilterModel(QAbstractItemModel* source, QObject* parent);
