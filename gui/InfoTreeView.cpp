#include "InfoTreeView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cstdlib>

#include "ClippedTextDelegate.h"

namespace {

// Rows of one height; a caption the tree cuts short shows in full as a tooltip.
class FixedHeightDelegate : public ClippedTextDelegate {
  public:
    using ClippedTextDelegate::ClippedTextDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(InfoTreeView::kItemHeight);
        return size;
    }
};

bool HasNextSibling(const QModelIndex& index) {
    const QAbstractItemModel* model = index.model();
    return model && index.row() + 1 < model->rowCount(index.parent());
}

// The colour `role` (Dark for the dotted lines, Mid for the box outlines) where it
// stands off the ground, as in light palettes; else halfway between the ground and
// the text (a dark palette's Dark and Mid are about as dark as its ground).
QColor LineColour(const QPalette& palette, QPalette::ColorRole role) {
    const QColor ground = palette.color(QPalette::Base);
    const QColor wanted = palette.color(role);
    if (std::abs(wanted.lightness() - ground.lightness()) >= 48) return wanted;
    const QColor text = palette.color(QPalette::Text);
    return QColor((ground.red() + text.red()) / 2, (ground.green() + text.green()) / 2,
                  (ground.blue() + text.blue()) / 2);
}

}  // namespace

InfoTreeView::InfoTreeView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new FixedHeightDelegate(this));
    setUniformRowHeights(true);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setAllColumnsShowFocus(true);
}

void InfoTreeView::drawBranches(QPainter* painter, const QRect& rect,
                                const QModelIndex& index) const {
    const int indent = indentation();
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;

    // Dots on every other pixel, aligned to the view so that rows join up.
    painter->save();
    const QBrush dots(LineColour(palette(), QPalette::Dark), Qt::Dense4Pattern);
    painter->setBrushOrigin(0, 0);
    const int cy = rect.top() + rect.height() / 2;
    auto column_left = [&](int level) { return rect.left() + level * indent; };

    // Lines passing by for the ancestors that have siblings further down.
    QModelIndex ancestor = index.parent();
    for (int level = depth - 1; level >= 0; --level, ancestor = ancestor.parent()) {
        if (HasNextSibling(ancestor))
            painter->fillRect(column_left(level) + indent / 2, rect.top(), 1, rect.height(), dots);
    }

    // The node's own connector.
    const int cx = column_left(depth) + indent / 2;
    const int top = (depth == 0 && index.row() == 0) ? cy : rect.top();
    const int bottom = HasNextSibling(index) ? rect.bottom() : cy;
    painter->fillRect(cx, top, 1, bottom - top + 1, dots);
    painter->fillRect(cx, cy, column_left(depth + 1) - cx - 1, 1, dots);

    // Plus/minus box for nodes with children.
    if (model() && model()->hasChildren(index)) {
        const QRect box(cx - 4, cy - 4, 9, 9);
        painter->fillRect(box, palette().color(QPalette::Base));
        painter->setPen(LineColour(palette(), QPalette::Mid));
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(palette().color(QPalette::Text));
        painter->drawLine(cx - 2, cy, cx + 2, cy);
        if (!isExpanded(index)) painter->drawLine(cx, cy - 2, cx, cy + 2);
    }
    painter->restore();
}

void InfoTreeView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex before = currentIndex();
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (hit.isValid() && hit == before && visualRect(hit).contains(event->position().toPoint()))
        emit CurrentNodeClicked(hit);
}
