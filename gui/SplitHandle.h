// A thin strip between two panes that moves the border between them: dragged
// with the mouse, it reports where the border is to go; a double click asks for
// the border's first place back. It draws nothing of its own, so the panes keep
// their look up to the border.
#pragma once

#include <QWidget>

namespace ostrel {
class SettingsStore;
}

// A border's place as the settings remember it (pixels under `key`), or `fallback`
// when none, or nonsense, is stored.
int StoredBorder(const ostrel::SettingsStore& settings, const char* key, int fallback);

class SplitHandle : public QWidget {
    Q_OBJECT

  public:
    // Horizontal: the strip lies between a pane on the left and one on the right
    // and moves sideways; vertical: between one above and one below.
    SplitHandle(Qt::Orientation orientation, QWidget* parent);

    Qt::Orientation Orientation() const { return orientation_; }

  signals:
    // The border is to go to `position` (x or y in the parent's coordinates).
    void Moved(int position);
    // The drag ended (the place may be remembered now).
    void Released();
    void ResetRequested();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    int Along(const QPointF& parent_point) const;

    Qt::Orientation orientation_;
    bool dragging_ = false;
    int grab_ = 0;  // where in the strip it was grabbed
};
