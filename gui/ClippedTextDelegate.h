// Cells whose text the view cuts short show the whole text as a tooltip when the
// pointer rests on them; cells whose text fits show none.
#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;

class ClippedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text of the cell at `index` when `view` draws it cut short (by its column
    // or by the edge of the view), else an empty string.
    QString ClippedText(const QAbstractItemView* view, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    QString ClippedText(const QAbstractItemView* view, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const;
};
