// Beside the resource viewer's text pane and hex view: a dialog resource drawn as
// the dialog looks (a frame at the dialog's size with its caption and every
// control as a real, inert widget) and a menu resource as a tree of its items.
// Both draw the engine's decoded templates (resources/Templates32.h).
#pragma once

#include <QAbstractItemModel>
#include <QFont>
#include <QList>
#include <QScrollArea>
#include <QTreeView>
#include <memory>
#include <vector>

class QLabel;

namespace ostrel {
struct DialogTemplate;
struct MenuTemplate;
}  // namespace ostrel

// The dialog preview: scrolls when the dialog is larger than its area; nothing
// in it takes focus or reacts to the mouse or keys.
class DialogPreview : public QScrollArea {
    Q_OBJECT

  public:
    // Past this many controls a template is drawn in part (real dialogs hold a
    // few hundred at most; each control is a widget).
    static constexpr int kMaxControls = 2000;

    explicit DialogPreview(QWidget* parent = nullptr);

    // Draws `dialog` (null: nothing); the template is read only during the call.
    void SetDialog(const ostrel::DialogTemplate* dialog);

    // The dialog's frame, its client area (where controls are placed) and title strip.
    QWidget* Frame() const { return frame_; }
    QWidget* Client() const { return client_; }
    QLabel* TitleStrip() const { return title_; }
    // One widget per control, in template order (hidden ones too); each carries
    // its template position in the property "controlIndex".
    const QList<QWidget*>& Controls() const { return controls_; }
    // Pixels per dialog unit, from the dialog's font.
    double UnitX() const { return unit_x_; }
    double UnitY() const { return unit_y_; }
    QFont DialogFont() const { return font_; }
    QSize sizeHint() const override;

  private:
    QWidget* frame_ = nullptr;
    QWidget* client_ = nullptr;
    QLabel* title_ = nullptr;
    QList<QWidget*> controls_;
    double unit_x_ = 0, unit_y_ = 0;
    QFont font_;
};

// The items of a menu template as a tree: text (the accelerator after the tab),
// ID and flags; popups hold their items.
class MenuTreeModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    enum Column { kText, kId, kFlags, kColumns };

    explicit MenuTreeModel(QObject* parent = nullptr);
    void SetMenu(std::shared_ptr<const ostrel::MenuTemplate> menu);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Node {
        int item = -1;    // index into the template's items; -1 for the root
        int parent = -1;  // node index
        int row = 0;      // within the parent
        std::vector<int> children;
    };
    std::shared_ptr<const ostrel::MenuTemplate> menu_;
    std::vector<Node> nodes_;  // nodes_[0] is the root
};

class MenuTree : public QTreeView {
    Q_OBJECT

  public:
    explicit MenuTree(QWidget* parent = nullptr);
    // Shows `menu` (null: nothing) with every popup expanded.
    void SetMenu(std::shared_ptr<const ostrel::MenuTemplate> menu);
    MenuTreeModel* Model() const { return model_; }
    QSize sizeHint() const override;

  private:
    MenuTreeModel* model_;
};
