// The tree view of the analysis tree: rows 18 pixels high, dotted connecting
// lines with plus/minus boxes, and a signal for a click on the node that is
// already selected (selecting a node again shows its view again).
#pragma once

#include <QTreeView>

class InfoTreeView : public QTreeView {
    Q_OBJECT

  public:
    static constexpr int kItemHeight = 18;

    explicit InfoTreeView(QWidget* parent = nullptr);

  signals:
    // The user clicked the icon or caption of the current node.
    void CurrentNodeClicked(const QModelIndex& index);

  protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
};
