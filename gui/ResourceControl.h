// The resource viewer pane (`conRes`): the language drop-down with its caption,
// the info line and the three content panes of a resource leaf (the picture
// area, the text pane and the hex view). The engine decides what the pane shows
// (ResourceViewModel); the pane draws the model as it stands and hands a change
// of language back to the engine.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class DialogPreview;
class HexView;
class SplitHandle;
class MenuTree;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabBar;

namespace ostrel {
class Context;
struct DialogTemplate;
struct MenuTemplate;
struct ResourceViewModel;
}  // namespace ostrel

// The picture area (`picRes`): description lines from its top-left corner,
// pictures at their own size (one image pixel to one device-independent pixel,
// never smoothed) over a checkerboard that shows their transparent pixels, and
// the rows of an icon or cursor group with their separator lines and labels. It
// scrolls when the drawing is larger than the area.
class ResourcePictureArea : public QAbstractScrollArea {
    Q_OBJECT

  public:
    struct Picture {
        QPoint pos;  // top-left corner in the drawing
        int id = 0;  // the group member's ID; 0 for a single resource's picture
        QImage image;
    };
    struct Text {
        QPoint pos;
        QString text;
    };

    explicit ResourcePictureArea(QWidget* parent = nullptr);

    // Replaces the drawing and scrolls to its top-left corner.
    void SetDrawing(QStringList lines, QList<Picture> pictures, QList<int> separators,
                    QList<Text> labels);
    void ClearDrawing();

    const QStringList& Lines() const { return lines_; }
    const QList<Picture>& Pictures() const { return pictures_; }
    const QList<int>& Separators() const { return separators_; }
    const QList<Text>& Labels() const { return labels_; }
    // Where the drawing's contents go, in drawing coordinates (not scrolled).
    QRect PictureRect(int index) const;
    QSize DrawingSize() const { return drawing_; }
    int LineHeight() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Measure();
    void UpdateScrollBars();
    const QPixmap& Checkerboard();

    QStringList lines_;
    QList<Picture> pictures_;
    QList<int> separators_;
    QList<Text> labels_;
    QSize drawing_;
    QPixmap checkerboard_;
};

class ResourceControl : public QWidget {
    Q_OBJECT

  public:
    // Design size of the pane, and where its content panes start.
    static constexpr QSize kDesignSize{838, 400};

    explicit ResourceControl(ostrel::Context& ctx, QWidget* parent = nullptr);

    // Draws the engine's model of the pane (ctx.resource_view) as it stands.
    void Render();
    // The engine is about to replace the resource bytes the hex view shows: until
    // the next Render it draws none of them.
    // Shows the resource viewer of `session` from now on (a finished load); the
    // caller renders it.
    void SetSession(ostrel::Context& session);
    void Suspend();

    QLabel* LanguageCaption() const { return lbl_lang_; }
    QComboBox* Languages() const { return cmb_lang_; }
    QLabel* InfoLine() const { return lbl_info_; }
    QPlainTextEdit* TextPane() const { return txt_res_; }
    ResourcePictureArea* PictureArea() const { return pic_res_; }
    HexView* Hex() const { return hex_view_; }
    // A dialog's preview and a menu's tree take the place of the hex view or the
    // text pane when the second of the view tabs is chosen; the choice holds for
    // every menu and dialog shown after.
    DialogPreview* Preview() const { return dlg_preview_; }
    MenuTree* MenuItems() const { return menu_tree_; }
    QTabBar* ViewTabs() const { return tab_view_; }
    // The strip between the text pane and the picture area, where both are shown.
    SplitHandle* TextSplit() const { return text_split_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LanguageChosen(int index);
    void RenderLanguages(const ostrel::ResourceViewModel& model);
    void RenderSelection(const ostrel::ResourceViewModel& model);
    void ApplyLayout();
    // Shows the hex view or text pane, or the preview or tree, as the tabs say.
    void ShowTemplateChoice();

    ostrel::Context* ctx_;
    QLabel* lbl_lang_ = nullptr;
    QComboBox* cmb_lang_ = nullptr;
    QLabel* lbl_info_ = nullptr;
    QPlainTextEdit* txt_res_ = nullptr;
    ResourcePictureArea* pic_res_ = nullptr;
    HexView* hex_view_ = nullptr;
    DialogPreview* dlg_preview_ = nullptr;
    MenuTree* menu_tree_ = nullptr;
    // The templates drawn: a render of the same selection keeps the drawing.
    std::shared_ptr<const ostrel::DialogTemplate> shown_dialog_;
    std::shared_ptr<const ostrel::MenuTemplate> shown_menu_;
    QTabBar* tab_view_ = nullptr;
    bool show_template_ = false;
    // What the model shows of the text pane and the hex view.
    bool text_visible_ = false;
    bool hex_visible_ = false;
    // The text pane's width (0: to the right edge) and the picture area's left edge.
    int text_width_ = 0;
    int picture_left_ = 4;
    // The text pane's width as the user dragged it beside a picture (0: the model's).
    int dragged_text_width_ = 0;
    SplitHandle* text_split_ = nullptr;
    bool rendering_ = false;
};
