#include "ClippedTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

QString ClippedTextDelegate::ClippedText(const QAbstractItemView* view,
                                         const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    if (!view || !index.isValid()) return {};
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.text.isEmpty()) return {};
    const QStyle* style = view->style() ? view->style() : QApplication::style();
    // The place the style gives the text, less the margins it draws it within,
    // and only as far as the view shows it.
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    text.adjust(margin, 0, -margin, 0);
    text = text.intersected(view->viewport()->rect());
    const int needed = opt.fontMetrics.horizontalAdvance(opt.text);
    return needed > text.width() ? opt.text : QString();
}

QString ClippedTextDelegate::ClippedText(const QAbstractItemView* view,
                                         const QModelIndex& index) const {
    if (!view || !index.isValid()) return {};
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.font = view->font();
    option.fontMetrics = QFontMetrics(view->font());
    option.rect = view->visualRect(index);
    const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(icon, icon);
    option.showDecorationSelected = true;
    option.features |= QStyleOptionViewItem::HasDisplay;
    return ClippedText(view, option, index);
}

bool ClippedTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = ClippedText(view, option, index);
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // A text that looks like markup is shown as the characters it is.
    const QString tip = Qt::mightBeRichText(text)
                            ? QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
                                  QStringLiteral("</p>")
                            : text;
    QToolTip::showText(event->globalPos(), tip, view, view->visualRect(index));
    return true;
}
