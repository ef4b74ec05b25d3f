// The models between the engine's tree and lists and their views that leave out
// what a filter text does not match. Without a filter text they pass everything
// through in the engine's order; they never sort.
#pragma once

#include <QSortFilterProxyModel>
#include <string>

namespace ostrel {
class DetailList;
}

// Nodes whose caption holds the text (any case), with their ancestors to reach
// them and their descendants.
QSortFilterProxyModel* NewTreeFilterModel(QAbstractItemModel* source, QObject* parent);

// Rows of an engine list (shown by `source`) with the text in any column, in any
// case. The rows are matched in the engine's own texts, so that narrowing a list of
// a hundred thousand rows stays quick.
class ListFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    ListFilterModel(QAbstractItemModel* source, const ostrel::DetailList& rows, QObject* parent);

    // The engine list the source model shows now (set before the model takes it).
    void SetList(const ostrel::DetailList& rows) { rows_ = &rows; }
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

  protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

  private:
    const ostrel::DetailList* rows_;
    QString text_;
    std::string needle_;  // UTF-8, ASCII letters in lower case
};
