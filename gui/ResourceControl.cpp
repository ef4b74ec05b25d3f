/*
 * Shows one resource of the loaded file: a language drop-down, an info line, and some of a text
 * box, a scrolled picture area, a hex view, and a dialog preview or menu tree picked with a
 * two-tab bar. Render copies the engine's ResourceViewModel from the context into these widgets
 * with rendering_ set, so signals raised while filling them do not feed back into the engine.
 * ResourcePictureArea draws text lines, labels, separators and pictures over a checkerboard, with
 * scroll ranges taken from the measured drawing. ApplyLayout places every child from the model's
 * text width and picture position and from a text width the user dragged, which is kept in the
 * settings.
 */
#include "ResourceControl.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "HexView.h"
#include "SplitHandle.h"
#include "TemplatePreview.h"
#include "Theme.h"
#include "app/Context.h"
#include "resources/ResourceView.h"

namespace {

namespace rv = ostrel::resview;

// Design places of the pane's controls, in device-independent pixels.
constexpr QRect kLangCaption(4, 4, 153, 17);
// Only the left edge and height hold; ApplyLayout stretches the drop-down to the pane's right
// edge.
constexpr QRect kLanguages(160, 4, 173, 21);
constexpr QRect kInfo(4, 28, 329, 33);
// Right of the info line: the choice between a menu's or dialog's text or bytes
// and its tree or preview.
constexpr QRect kViewTabs(340, 36, 240, 25);
// Squares of the checkerboard behind pictures.
constexpr int kCheck = 8;
// Fixed colours, not palette ones, so transparent parts look the same in light and dark themes.
const QColor kCheckLight(255, 255, 255);
const QColor kCheckDark(204, 204, 204);

// Engine text is UTF-8; the explicit length means the view need not end in a terminator.
QString FromEngine(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont PaneFont() {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    return font;
}

// The engine's picture as an image of its own, premultiplied for fast painting.
QImage ToImage(const ostrel::RgbaImage& picture) {
    // A pixel buffer shorter than width*height*4 bytes gives a null image (16x16 needs 1024
    // bytes), and RenderSelection then leaves that picture out.
    if (picture.Empty() ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height * 4)
        return {};
    // This QImage only wraps the engine's pixels; convertToFormat makes the copy that the pane
    // keeps.
    const QImage view(picture.pixels.data(), picture.width, picture.height,
                      static_cast<qsizetype>(picture.width) * 4, QImage::Format_RGBA8888);
    QImage image = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // One image pixel is one device-independent pixel, whatever the screen.
    image.setDevicePixelRatio(1.0);
    return image;
}

}  // namespace

// ---- Picture area ----------------------------------------------------------------------

ResourcePictureArea::ResourcePictureArea(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

// The lists are moved in, the drawing is measured again and both scroll bars go back to 0, so a
// new drawing starts at its top-left.
void ResourcePictureArea::SetDrawing(QStringList lines, QList<Picture> pictures,
                                     QList<int> separators, QList<Text> labels) {
    lines_ = std::move(lines);
    pictures_ = std::move(pictures);
    separators_ = std::move(separators);
    labels_ = std::move(labels);
    Measure();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void ResourcePictureArea::ClearDrawing() {
    SetDrawing({}, {}, {}, {});
}

// The rectangle is in drawing coordinates, before scrolling; an index out of range gives an empty
// rectangle.
QRect ResourcePictureArea::PictureRect(int index) const {
    if (index < 0 || index >= pictures_.size()) return {};
    const Picture& p = pictures_[index];
    return QRect(p.pos, p.image.size());
}

int ResourcePictureArea::LineHeight() const {
    return fontMetrics().lineSpacing();
}

// The extent is the largest right and bottom edge of all elements: lines stack from y 0 one line
// height each, a label takes one line and a separator one pixel.
void ResourcePictureArea::Measure() {
    const QFontMetrics metrics = fontMetrics();
    const int line = LineHeight();
    int w = 0;
    int h = 0;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        w = std::max(w, metrics.horizontalAdvance(lines_[i]));
        // (i + 1) * line is the bottom of line i, e.g. three lines with 13-pixel spacing reach 39.
        h = std::max(h, static_cast<int>((i + 1) * line));
    }
    for (const Text& label : labels_) {
        w = std::max(w, label.pos.x() + metrics.horizontalAdvance(label.text));
        h = std::max(h, label.pos.y() + line);
    }
    for (const Picture& p : pictures_) {
        w = std::max(w, p.pos.x() + p.image.width());
        h = std::max(h, p.pos.y() + p.image.height());
    }
    for (const int y : separators_)
        h = std::max(h, y + 1);
    drawing_ = QSize(w, h);
    UpdateScrollBars();
}

// The range is the drawing less the view, never below 0: an 800-wide drawing in a 500-wide view
// scrolls from 0 to 300, and a smaller drawing does not scroll.
void ResourcePictureArea::UpdateScrollBars() {
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, drawing_.width() - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, LineHeight()));
    verticalScrollBar()->setRange(0, std::max(0, drawing_.height() - view.height()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    verticalScrollBar()->setSingleStep(std::max(1, LineHeight()));
}

// The tile is cached and rebuilt only when it is missing or the screen's pixel ratio changed, for
// instance after moving to another screen.
const QPixmap& ResourcePictureArea::Checkerboard() {
    const qreal ratio = devicePixelRatioF();
    if (checkerboard_.isNull() || checkerboard_.devicePixelRatio() != ratio) {
        // Drawn in device pixels, so the squares stay sharp at any scale.
        const int side = static_cast<int>(std::ceil(2 * kCheck * ratio));
        QPixmap tile(side, side);
        tile.setDevicePixelRatio(ratio);
        tile.fill(kCheckLight);
        QPainter painter(&tile);
        // The dark squares go top-left and bottom-right; the light fill forms the other two.
        painter.fillRect(QRectF(0, 0, kCheck, kCheck), kCheckDark);
        painter.fillRect(QRectF(kCheck, kCheck, kCheck, kCheck), kCheckDark);
        painter.end();
        checkerboard_ = tile;
    }
    return checkerboard_;
}

void ResourcePictureArea::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Pictures keep their hard pixel edges when the screen scales them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Painting happens in drawing coordinates, and the exposed rectangle is moved into the same
    // coordinates so the tests below compare like with like.
    painter.translate(-scroll);
    const QRect exposed = event->rect().translated(scroll);

    const int line = LineHeight();
    painter.setPen(palette().color(QPalette::WindowText));
    const int first = std::max(0, exposed.top() / std::max(1, line));
    for (qsizetype i = first; i < lines_.size() && i * line <= exposed.bottom(); ++i)
        painter.drawText(QRect(0, static_cast<int>(i * line), std::max(drawing_.width(), 1), line),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs,
                         lines_[i]);

    if (!separators_.isEmpty()) {
        painter.setPen(
            QPen(IsDark(palette()) ? palette().color(QPalette::WindowText) : QColor(Qt::black), 0));
        // The line runs to whichever is farther, the drawing's right edge or the view's, so it
        // spans the view when the drawing is narrower.
        const int right = std::max(drawing_.width(), scroll.x() + viewport()->width());
        for (const int y : separators_)
            if (y >= exposed.top() && y <= exposed.bottom()) painter.drawLine(0, y, right, y);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    for (const Text& label : labels_)
        painter.drawText(QRect(label.pos, QSize(std::max(drawing_.width(), 1), line)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label.text);

    for (const Picture& p : pictures_) {
        const QRect target(p.pos, p.image.size());
        const QRect visible = target.intersected(exposed);
        if (visible.isEmpty()) continue;
        // The checkerboard is anchored at the picture's corner, so a partial repaint lines up with
        // the rest.
        painter.setBrushOrigin(target.topLeft());
        painter.fillRect(visible, QBrush(Checkerboard()));
        // The source is the same visible part in the image's own coordinates; with a pixel ratio
        // of 1, image and drawing pixels match one for one.
        const QRect source = visible.translated(-target.topLeft());
        painter.drawImage(visible, p.image, source);
    }
}

void ResourcePictureArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void ResourcePictureArea::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Line height and text widths come from the font, so the drawing is measured again.
    if (event->type() == QEvent::FontChange) Measure();
}

namespace {
// Where the user left the border between a resource's text and its picture.
constexpr const char* kSettingResTextWidth = "Settings/ResourceTextWidth";
// A drag never leaves the text or the picture narrower than this.
constexpr int kMinTextWidth = 60;

}  // namespace

// ---- The pane ----------------------------------------------------------------------------

ResourceControl::ResourceControl(ostrel::Context& ctx, QWidget* parent)
    : QWidget(parent), ctx_(&ctx) {
    setFont(PaneFont());
    resize(kDesignSize);

    lbl_lang_ = new QLabel(QStringLiteral("Language (1):"), this);
    lbl_lang_->setObjectName(QStringLiteral("lblLang"));
    lbl_lang_->setGeometry(kLangCaption);

    cmb_lang_ = new QComboBox(this);
    cmb_lang_->setObjectName(QStringLiteral("cmbLang"));
    cmb_lang_->setEditable(false);
    cmb_lang_->setGeometry(kLanguages);
    connect(cmb_lang_, &QComboBox::currentIndexChanged, this, &ResourceControl::LanguageChosen);

    lbl_info_ = new QLabel(this);
    lbl_info_->setObjectName(QStringLiteral("lblInfo"));
    lbl_info_->setGeometry(kInfo);
    lbl_info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_info_->setWordWrap(true);
    lbl_info_->setTextFormat(Qt::PlainText);
    lbl_info_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    txt_res_ = new QPlainTextEdit(this);
    txt_res_->setObjectName(QStringLiteral("txtRes"));
    txt_res_->setReadOnly(true);
    txt_res_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txt_res_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt_res_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt_res_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab stops every eight average characters, so tabbed columns line up.
    txt_res_->setTabStopDistance(8 * txt_res_->fontMetrics().averageCharWidth());
    txt_res_->setGeometry(rv::kLeft, rv::kTop, 201, 121);

    pic_res_ = new ResourcePictureArea(this);
    pic_res_->setObjectName(QStringLiteral("picRes"));
    pic_res_->setGeometry(rv::kLeft, rv::kTop, 525, 333);

    // The border between the text and the picture moves with a drag; the window
    // remembers the text's width (a double click brings back the first one).
    text_split_ = new SplitHandle(Qt::Horizontal, this);
    text_split_->setObjectName(QStringLiteral("splitResText"));
    text_split_->hide();
    // A value of 0 means nothing was dragged; ApplyLayout only uses positive values.
    dragged_text_width_ = StoredBorder(ctx_->settings, kSettingResTextWidth, 0);
    connect(text_split_, &SplitHandle::Moved, this, [this](int x) {
        // The handle sits 2 pixels left of the border, so x + 2 is the border and subtracting
        // kLeft gives the text width; the floor of 1 keeps it from meaning "nothing dragged".
        dragged_text_width_ = std::max(1, x + 2 - rv::kLeft);
        ApplyLayout();
    });
    connect(text_split_, &SplitHandle::Released, this, [this] {
        // The width kept is the text box's actual width after ApplyLayout's clamping, not the raw
        // drag position.
        dragged_text_width_ = txt_res_->width();
        ctx_->settings.Set(kSettingResTextWidth, std::to_string(dragged_text_width_));
    });
    connect(text_split_, &SplitHandle::ResetRequested, this, [this] {
        dragged_text_width_ = 0;
        // The stored value is blanked and the width goes back to 0, so the model's own width
        // applies again.
        ctx_->settings.Set(kSettingResTextWidth, "");
        ApplyLayout();
    });

    hex_view_ = new HexView(this);
    hex_view_->setObjectName(QStringLiteral("HexView"));
    hex_view_->setGeometry(rv::kLeft, rv::kTop, 633, 245);
    hex_view_->SetCodec(ctx_->ansi);
    hex_view_->hide();

    dlg_preview_ = new DialogPreview(this);
    dlg_preview_->setObjectName(QStringLiteral("dlgPreview"));
    dlg_preview_->hide();
    menu_tree_ = new MenuTree(this);
    menu_tree_->setObjectName(QStringLiteral("tvwMenu"));
    menu_tree_->hide();
    tab_view_ = new QTabBar(this);
    tab_view_->setObjectName(QStringLiteral("tabView"));
    tab_view_->setDrawBase(false);
    tab_view_->setExpanding(false);
    tab_view_->setFocusPolicy(Qt::NoFocus);
    // Both tabs start empty; ShowTemplateChoice gives them names once a dialog or menu is shown.
    tab_view_->addTab(QString());
    tab_view_->addTab(QString());
    tab_view_->hide();
    connect(tab_view_, &QTabBar::currentChanged, this, [this](int index) {
        // Index 1 is the preview or tree; tab changes made while rendering are ignored.
        if (rendering_) return;
        show_template_ = index == 1;
        ShowTemplateChoice();
    });

    Render();
}

void ResourceControl::SetSession(ostrel::Context& session) {
    Suspend();  // the bytes shown belong to the session that goes
    ctx_ = &session;
}

void ResourceControl::Suspend() {
    hex_view_->Suspend();
}

void ResourceControl::Render() {
    const ostrel::ResourceViewModel& model = *ctx_->resource_view;
    // While set, LanguageChosen and the tab handler ignore the signals that filling the widgets
    // raises.
    rendering_ = true;
    RenderLanguages(model);
    RenderSelection(model);
    rendering_ = false;
}

void ResourceControl::RenderLanguages(const ostrel::ResourceViewModel& model) {
    lbl_lang_->setText(FromEngine(model.language_caption));
    // Blocking keeps clearing, refilling and setting the index from emitting currentIndexChanged.
    const QSignalBlocker blocker(cmb_lang_);
    cmb_lang_->setProperty("Tag", model.tag);
    // The list is built afresh only for another resource: a render while a choice
    // is being handled leaves the drop-down as the user left it.
    bool same = cmb_lang_->count() == static_cast<int>(model.languages.size());
    // Every item's text and data must match; the first difference rebuilds the whole list.
    for (int i = 0; same && i < cmb_lang_->count(); ++i) {
        const ostrel::ResourceLanguageItem& item = model.languages[static_cast<size_t>(i)];
        same = cmb_lang_->itemText(i) == FromEngine(item.text) &&
               cmb_lang_->itemData(i).toInt() == item.item_data;
    }
    if (!same) {
        cmb_lang_->clear();
        for (const ostrel::ResourceLanguageItem& item : model.languages)
            cmb_lang_->addItem(FromEngine(item.text), QVariant(item.item_data));
    }
    // The model's selection is applied even when the list is kept.
    cmb_lang_->setCurrentIndex(model.selected);
}

void ResourceControl::RenderSelection(const ostrel::ResourceViewModel& model) {
    lbl_info_->setText(FromEngine(model.info));

    QString text = FromEngine(model.text);
    // Line endings are normalised before comparing, so unchanged text is not set again and the
    // text box keeps its scroll position and selection.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (txt_res_->toPlainText() != text) txt_res_->setPlainText(text);

    QStringList lines;
    for (const std::string& line : model.picture_lines)
        lines << FromEngine(line);
    QList<ResourcePictureArea::Picture> pictures;
    // Group members that share a picture share its QImage too.
    std::map<const ostrel::RgbaImage*, QImage> converted;
    for (const ostrel::PlacedPicture& p : model.pictures) {
        // Keyed by the engine's image pointer, each distinct image is converted once; a null
        // result drops every placement that uses it.
        auto [it, fresh] = converted.try_emplace(p.image.get());
        if (fresh) it->second = ToImage(*p.image);
        if (!it->second.isNull()) pictures.append({QPoint(p.x, p.y), p.id, it->second});
    }
    QList<int> separators(model.separators.begin(), model.separators.end());
    QList<ResourcePictureArea::Text> labels;
    for (const ostrel::PlacedText& label : model.labels)
        labels.append({QPoint(label.x, label.y), FromEngine(label.text)});
    pic_res_->SetDrawing(std::move(lines), std::move(pictures), std::move(separators),
                         std::move(labels));

    // The pane never copies the bytes: the engine keeps them until the next
    // selection or load, and the window suspends the pane before either.
    const std::span<const uint8_t> bytes(model.hex);
    hex_view_->SetBytes(model.hex_visible ? bytes : std::span<const uint8_t>());

    // The preview is rebuilt only when the model holds a different dialog object, compared by
    // pointer.
    if (model.dialog != shown_dialog_) {
        shown_dialog_ = model.dialog;
        dlg_preview_->SetDialog(shown_dialog_.get());
    }
    if (model.menu != shown_menu_) {
        shown_menu_ = model.menu;
        menu_tree_->SetMenu(shown_menu_);
    }

    // Kept for ApplyLayout, while the visibility flags let ShowTemplateChoice restore the text and
    // hex panes when the user goes back from the preview.
    text_width_ = model.text_width;
    picture_left_ = model.picture_left;
    pic_res_->setVisible(model.picture_visible);
    txt_res_->setVisible(model.text_visible);
    hex_view_->setVisible(model.hex_visible);
    text_visible_ = model.text_visible;
    hex_visible_ = model.hex_visible;
    ShowTemplateChoice();
    ApplyLayout();
}

void ResourceControl::ShowTemplateChoice() {
    // show_template_ is not reset between resources, so the tab last chosen carries over to the
    // next dialog or menu.
    const bool any = shown_dialog_ || shown_menu_;
    if (any) {
        const QSignalBlocker blocker(tab_view_);
        // The first tab names what the pane showed before: the hex view of a
        // dialog, the text of a menu.
        tab_view_->setTabText(0, shown_dialog_ ? QStringLiteral("Hex") : QStringLiteral("Text"));
        tab_view_->setTabText(
            1, shown_dialog_ ? QStringLiteral("Dialog preview") : QStringLiteral("Menu tree"));
        tab_view_->setCurrentIndex(show_template_ ? 1 : 0);
    }
    tab_view_->setVisible(any);
    const bool preview = any && show_template_;
    dlg_preview_->setVisible(preview && shown_dialog_);
    menu_tree_->setVisible(preview && shown_menu_);
    // The preview hides the text and hex panes; otherwise they return to what the model asked for.
    txt_res_->setVisible(text_visible_ && !preview);
    hex_view_->setVisible(hex_visible_ && !preview);
    // Layout is only redone here when the tabs show; RenderSelection calls ApplyLayout itself
    // afterwards.
    if (any) ApplyLayout();
}

void ResourceControl::LanguageChosen(int index) {
    // The combo reports -1 when it is emptied; that and any change during Render are ignored.
    if (rendering_ || index < 0) return;
    // The engine describes the resource afresh into a new buffer.
    hex_view_->Suspend();
    ostrel::SelectResourceLanguage(*ctx_, index);
    // The reads moved the progress indicator; like a node click, the choice ends full.
    ctx_->progress.SetToMaximum();
    // Rendering again reads the model the engine rebuilt for the chosen language.
    Render();
}

void ResourceControl::ApplyLayout() {
    const int w = width();
    const int h = height();
    const int content_height = std::max(0, h - rv::kTop);
    cmb_lang_->resize(std::max(0, w - cmb_lang_->x()), cmb_lang_->height());
    // A text width of 0 or less from the model makes the text fill the pane from kLeft.
    int text_width = text_width_ > 0 ? text_width_ : w - rv::kLeft;
    int picture_left = picture_left_;
    // Text beside a picture: the border between them where the user left it.
    const bool beside = text_width_ > 0 && !txt_res_->isHidden() && !pic_res_->isHidden() &&
                        picture_left_ >= rv::kLeft + text_width_;
    if (beside && dragged_text_width_ > 0) {
        const int wanted =
            std::max(kMinTextWidth, std::min(dragged_text_width_, w - rv::kLeft - kMinTextWidth));
        // The picture moves by as much as the text width changes, keeping the model's gap: text
        // 200 with the picture at kLeft+210, dragged to 250, puts the picture at kLeft+260.
        picture_left += wanted - text_width;
        text_width = wanted;
    }
    txt_res_->setGeometry(rv::kLeft, rv::kTop, std::max(0, text_width), content_height);
    pic_res_->setGeometry(picture_left, rv::kTop, std::max(0, w - picture_left), content_height);
    text_split_->setVisible(beside);
    if (beside) {
        // The 5-pixel handle spans the border from 2 pixels left to 2 right, raised above the text
        // box and picture it overlaps.
        text_split_->setGeometry(picture_left - 2, rv::kTop, 5, content_height);
        text_split_->raise();
    }
    hex_view_->setGeometry(rv::kLeft, rv::kTop, std::max(0, w - rv::kLeft), content_height);
    // The preview and the menu tree take the place of the pane they stand in for.
    const QRect content(rv::kLeft, rv::kTop, std::max(0, w - rv::kLeft), content_height);
    dlg_preview_->setGeometry(content);
    menu_tree_->setGeometry(content);
    tab_view_->move(kViewTabs.topLeft());
    // The tab bar takes its preferred width, cut to whatever room is left right of kViewTabs.
    tab_view_->resize(std::min(tab_view_->sizeHint().width(), std::max(0, w - kViewTabs.left())),
                      kViewTabs.height());
}

void ResourceControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every child's geometry is recomputed for the new size.
    ApplyLayout();
}
