/*
 * Turns mouse input on a thin strip into signals that move the border between two panes, and reads
 * a remembered border from the settings. A left press starts a drag and notes where in the strip
 * it was grabbed. Each move during the drag reports the border's new place, a left release ends
 * the drag, and a left double click asks for the first sizes back.
 */
#include "SplitHandle.h"

#include <QMouseEvent>
#include <QString>

#include "core/Settings.h"

SplitHandle::SplitHandle(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    setCursor(orientation == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    setToolTip(tr("Drag to resize the panes; double-click for their first sizes"));
}

int SplitHandle::Along(const QPointF& parent_point) const {
    return static_cast<int>(orientation_ == Qt::Horizontal ? parent_point.x() : parent_point.y());
}

void SplitHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    // The grab offset keeps the strip under the pointer at the spot where it was grabbed, so its
    // edge does not jump to the pointer when the drag begins.
    grab_ = static_cast<int>(orientation_ == Qt::Horizontal ? event->position().x()
                                                            : event->position().y());
    event->accept();
}

void SplitHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    const QPointF in_parent = mapToParent(event->position());
    // Parent coordinates less the grab offset: grabbed 3 pixels into the strip with the pointer at
    // x 203 in the parent, the border goes to 200.
    emit Moved(Along(in_parent) - grab_);
    event->accept();
}

void SplitHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    emit Released();
    event->accept();
}

void SplitHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    emit ResetRequested();
    event->accept();
}

int StoredBorder(const ostrel::SettingsStore& settings, const char* key, int fallback) {
    const QString text = QString::fromStdString(settings.Get(key));
    bool ok = false;
    const int value = text.toInt(&ok);
    // Only whole numbers from 1 to 99999 count; an empty string, other text, 0 or a negative
    // number gives `fallback`.
    return ok && value > 0 && value < 100000 ? value : fallback;
}
