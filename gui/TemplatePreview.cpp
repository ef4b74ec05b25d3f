/*
 * Builds the dialog preview and the menu tree from the engine's decoded templates. SetDialog makes
 * a fresh canvas holding a raised frame, an optional title strip and a client area sized in dialog
 * units taken from the dialog's font. It turns each control into a matching Qt widget, places it
 * and makes it inert; setting the new canvas on the scroll area destroys the old one.
 * MenuTreeModel flattens the menu items into a node table with the root at index 0, and each model
 * index carries its node's table index as its internal ID. MenuTree shows that model fully
 * expanded.
 */
#include "TemplatePreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "resources/Templates32.h"

namespace {

// Room around the dialog's frame inside the scroll area.
constexpr int kMargin = 8;

// Engine strings are UTF-8; the length is passed explicitly, so the text need not end in a NUL.
QString FromEngine(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A static control's text as Windows shows it: "&" marks the next character's
// underline and "&&" is one ampersand, unless SS_NOPREFIX is set.
QString StaticText(const ostrel::DialogControl& c) {
    QString text = FromEngine(c.text);
    // With the SS_NOPREFIX bit set, every ampersand shows as written.
    if (c.style & 0x80) return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An ampersand that has a character after it is dropped and the next character is kept:
        // "&Open" gives "Open", "&&" gives one "&", and a lone "&" at the end stays.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Button texts keep their "&": Qt buttons underline the next character alike.
QString ButtonText(const ostrel::DialogControl& c) {
    return FromEngine(c.text);
}

QString ImageText(const ostrel::DialogControl& c) {
    // The low five style bits pick the word. A resource ID takes precedence over a name, so an
    // icon control with ID 5 reads "Icon #5", and one with neither reads just "Icon".
    const QString what = (c.style & 0x1F) == 0x03   ? QStringLiteral("Icon")
                         : (c.style & 0x1F) == 0x0E ? QStringLiteral("Bitmap")
                                                    : QStringLiteral("Picture");
    if (c.text_id) return what + QStringLiteral(" #") + QString::number(*c.text_id);
    if (!c.text.empty()) return what + QStringLiteral(" ") + FromEngine(c.text);
    return what;
}

// A frame, an etched line or a filled rectangle of a static control.
QWidget* StaticFrame(const ostrel::DialogControl& c, QWidget* parent) {
    auto* frame = new QFrame(parent);
    switch (c.style & 0x1F) {
        case 0x04:  // black, gray and white rectangles: filled from the palette
        case 0x05:
        case 0x06: {
            static constexpr QPalette::ColorRole kRoles[] = {QPalette::WindowText, QPalette::Mid,
                                                             QPalette::Base};
            frame->setAutoFillBackground(true);
            // The three types map in order onto the three roles: 0x04 to WindowText, 0x05 to Mid
            // and 0x06 to Base.
            frame->setBackgroundRole(kRoles[(c.style & 0x1F) - 0x04]);
            break;
        }
        case 0x10:  // etched horizontal line
            frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            break;
        case 0x11:  // etched vertical line
            frame->setFrameStyle(QFrame::VLine | QFrame::Sunken);
            break;
        case 0x12:  // etched frame
            frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
            break;
        default:  // black, gray and white frames
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            break;
    }
    return frame;
}

// A boxed, centered, wrapping plain-text label for controls that are drawn only as a caption:
// images, and controls whose class is not recognized.
QLabel* FramedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The widget that stands for a control of `kind`.
QWidget* MakeControl(const ostrel::DialogControl& c, QWidget* parent) {
    using ostrel::ControlKind;
    switch (c.Kind()) {
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton: {
            auto* button = new QPushButton(ButtonText(c), parent);
            button->setDefault(c.Kind() == ControlKind::DefaultPushButton);
            // Without this, Qt could draw a button as the default while it had focus; with it,
            // only the template's default push button draws as the default.
            button->setAutoDefault(false);
            return button;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(ButtonText(c), parent);
            const uint32_t type = c.style & 0x0F;
            box->setTristate(type == 0x5 || type == 0x6);  // BS_3STATE, BS_AUTO3STATE
            return box;
        }
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(ButtonText(c), parent);
            // Qt otherwise groups radio buttons that share a parent so that at most one is
            // checked; turning this off keeps each button independent.
            radio->setAutoExclusive(false);
            return radio;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(StaticText(c), parent);
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(FromEngine(c.text), parent);
            edit->setReadOnly(true);
            // Shows the start of a long text rather than its end.
            edit->setCursorPosition(0);
            return edit;
        }
        case ControlKind::MultiLineEdit: {
            auto* edit = new QPlainTextEdit(FromEngine(c.text), parent);
            edit->setReadOnly(true);
            return edit;
        }
        case ControlKind::StaticText: {
            auto* label = new QLabel(StaticText(c), parent);
            label->setTextFormat(Qt::PlainText);
            const uint32_t type = c.style & 0x1F;
            const Qt::Alignment horizontal = type == 0x01   ? Qt::AlignHCenter
                                             : type == 0x02 ? Qt::AlignRight
                                                            : Qt::AlignLeft;
            label->setAlignment(horizontal | Qt::AlignTop);
            // SS_SIMPLE and SS_LEFTNOWORDWRAP keep one line.
            label->setWordWrap(type != 0x0B && type != 0x0C);
            return label;
        }
        case ControlKind::StaticFrame:
            return StaticFrame(c, parent);
        case ControlKind::StaticImage:
            return FramedLabel(ImageText(c), parent);
        case ControlKind::ListBox:
            return new QListWidget(parent);
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            const uint32_t type = c.style & 0x3;
            combo->setEditable(type == 0x1 || type == 0x2);  // CBS_SIMPLE, CBS_DROPDOWN
            // Only an editable box shows the control's text; a drop-down list box stays empty.
            if (combo->isEditable()) combo->setEditText(FromEngine(c.text));
            return combo;
        }
        case ControlKind::ScrollBar:
            // SBS_VERT
            return new QScrollBar((c.style & 0x1) ? Qt::Vertical : Qt::Horizontal, parent);
        case ControlKind::ListView: {
            auto* list = new QTreeWidget(parent);
            // LVS_REPORT shows a header; the other views do not.
            list->setHeaderHidden((c.style & 0x3) != 0x1);
            // A single column with an empty title, so a report view shows an empty header.
            list->setHeaderLabels({QString()});
            return list;
        }
        case ControlKind::TreeView: {
            auto* tree = new QTreeWidget(parent);
            tree->setHeaderHidden(true);
            return tree;
        }
        case ControlKind::Progress: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setValue(0);
            if (c.style & 0x4) bar->setOrientation(Qt::Vertical);  // PBS_VERTICAL
            return bar;
        }
        case ControlKind::Trackbar:
            return new QSlider((c.style & 0x2) ? Qt::Vertical : Qt::Horizontal,
                               parent);  // TBS_VERT
        case ControlKind::Tab:
            return new QTabWidget(parent);
        case ControlKind::UpDown: {
            auto* spin = new QSpinBox(parent);
            spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
            spin->setFrame(false);
            return spin;
        }
        case ControlKind::RichEdit: {
            auto* edit = new QTextEdit(parent);
            edit->setPlainText(FromEngine(c.text));
            edit->setReadOnly(true);
            return edit;
        }
        case ostrel::ControlKind::Unknown:
            break;
    }
    // Unknown kinds break out of the switch to here: a boxed label showing the control's class
    // name.
    return FramedLabel(FromEngine(c.class_name), parent);
}

// The preview is a picture: no part of it takes focus, input or the mouse wheel.
void MakeInert(QWidget* widget) {
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // findChildren searches the whole subtree, so the inner parts of compound widgets, such as a
    // spin box's editor or a list's viewport, become inert too.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->setFocusPolicy(Qt::NoFocus);
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

}  // namespace

// ---- Dialog preview ---------------------------------------------------------------------

DialogPreview::DialogPreview(QWidget* parent) : QScrollArea(parent) {
    // The canvas keeps the size fixed from the dialog rather than being stretched to the area; it
    // scrolls when it is larger than the area.
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    // Starts with an empty canvas, so widget() is never null and the accessors hold defined values
    // from construction.
    SetDialog(nullptr);
}

void DialogPreview::SetDialog(const ostrel::DialogTemplate* dialog) {
    // The pointers in controls_ belong to the old canvas; dropping them first leaves none dangling
    // once setWidget replaces that canvas.
    controls_.clear();
    // The old drawing goes with its container.
    auto* canvas = new QWidget;
    canvas->setBackgroundRole(QPalette::Dark);
    // Null accessors tell callers that nothing is drawn until the frame is built below.
    frame_ = client_ = nullptr;
    title_ = nullptr;
    if (!dialog) {
        setWidget(canvas);
        // A null dialog leaves a 0 by 0 canvas, so sizeHint comes to the scroll area's frame width
        // alone.
        canvas->resize(0, 0);
        return;
    }

    // The dialog's font when it names one, else the application's; dialog units
    // are a quarter of its average character width and an eighth of its height.
    font_ = QApplication::font();
    if (dialog->has_font && !dialog->font.empty()) {
        font_.setFamily(FromEngine(dialog->font));
        // Out-of-range sizes and weights from the template are ignored, and the application font's
        // value stays.
        if (dialog->point_size > 0 && dialog->point_size < 200)
            font_.setPointSize(dialog->point_size);
        if (dialog->weight >= 1 && dialog->weight <= 1000)
            font_.setWeight(QFont::Weight(std::clamp(static_cast<int>(dialog->weight), 1, 1000)));
        font_.setItalic(dialog->italic);
    }
    const QFontMetricsF metrics(font_);
    static const QString kAlphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average width of the 52 letters, divided by 4. For example, a 364-pixel advance gives 7
    // pixels per character and 1.75 per unit, so a cx of 200 becomes 350 pixels; a font height of
    // 16 gives 2 pixels per vertical unit.
    unit_x_ = metrics.horizontalAdvance(kAlphabet) / kAlphabet.size() / 4.0;
    unit_y_ = metrics.height() / 8.0;
    auto px_x = [this](int units) { return static_cast<int>(std::lround(units * unit_x_)); };
    auto px_y = [this](int units) { return static_cast<int>(std::lround(units * unit_y_)); };

    auto* frame = new QFrame(canvas);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    // The strip appears when all the caption style bits are set or when caption text exists, so a
    // dialog without the caption style still shows its text.
    if ((dialog->style & ostrel::winstyle::kCaption) == ostrel::winstyle::kCaption ||
        !dialog->caption.empty()) {
        title_ = new QLabel(FromEngine(dialog->caption), frame);
        title_->setObjectName(QStringLiteral("dialogTitle"));
        title_->setTextFormat(Qt::PlainText);
        title_->setAutoFillBackground(true);
        title_->setBackgroundRole(QPalette::Highlight);
        title_->setForegroundRole(QPalette::HighlightedText);
        title_->setContentsMargins(4, 2, 4, 2);
        QFont bold = font_;
        bold.setBold(true);
        title_->setFont(bold);
        layout->addWidget(title_);
    }
    auto* client = new QWidget(frame);
    client->setObjectName(QStringLiteral("dialogClient"));
    client->setFont(font_);
    // Negative template sizes clamp to 0, so no widget gets a negative size.
    const QSize client_size(std::max(0, px_x(dialog->cx)), std::max(0, px_y(dialog->cy)));
    client->setFixedSize(client_size);
    layout->addWidget(client);

    // Controls past kMaxControls are skipped, and their indexes never appear in controls_.
    const int count = std::min<int>(static_cast<int>(dialog->controls.size()), kMaxControls);
    QList<QWidget*> behind;  // group boxes and frames: drawn under the other controls
    for (int i = 0; i < count; ++i) {
        const ostrel::DialogControl& c = dialog->controls[static_cast<size_t>(i)];
        QWidget* w = MakeControl(c, client);
        // Keeps the template position attached to the widget, so a widget can be matched back to
        // its control even when the cap or hidden controls break the correspondence.
        w->setProperty("controlIndex", i);
        w->setFont(font_);
        int height = std::max(0, px_y(c.cy));
        // A combo box's height includes its drop-down list: only the box is shown.
        if (c.Kind() == ostrel::ControlKind::ComboBox && (c.style & 0x3) != 0x1)
            height = std::min(height, w->sizeHint().height());
        w->setGeometry(px_x(c.x), px_y(c.y), std::max(0, px_x(c.cx)), height);
        MakeInert(w);
        // Hidden and disabled controls are still built and listed, so controls_ matches the
        // template's order one for one up to the cap.
        w->setEnabled(!c.Disabled());
        w->setVisible(c.Visible());
        const auto kind = c.Kind();
        if (kind == ostrel::ControlKind::GroupBox || kind == ostrel::ControlKind::StaticFrame)
            behind.append(w);
        controls_.append(w);
    }
    // Lowering in reverse order leaves the first group box or frame at the very bottom. The boxes
    // keep their template order among themselves, all beneath the other controls.
    for (auto it = behind.rbegin(); it != behind.rend(); ++it)
        (*it)->lower();

    // Sizes the frame to its layout (title strip above the fixed-size client, plus the layout
    // margins and line width); the canvas then adds kMargin on every side.
    frame->adjustSize();
    frame->move(kMargin, kMargin);
    canvas->resize(frame->width() + 2 * kMargin, frame->height() + 2 * kMargin);
    frame_ = frame;
    client_ = client;
    setWidget(canvas);
    // A new dialog always opens scrolled to its top-left corner, whatever the previous one's
    // scroll position was.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

QSize DialogPreview::sizeHint() const {
    if (!widget()) return {0, 0};
    // The canvas size plus the scroll area's frame on both sides, so a parent layout can give the
    // preview exactly the room the dialog needs.
    return widget()->size() + QSize(2 * frameWidth(), 2 * frameWidth());
}

// ---- Menu tree ----------------------------------------------------------------------------

MenuTreeModel::MenuTreeModel(QObject* parent) : QAbstractItemModel(parent) {
    // The root node exists from the start, so index and rowCount can read nodes_[0] before any
    // menu is set.
    nodes_.emplace_back();
}

void MenuTreeModel::SetMenu(std::shared_ptr<const ostrel::MenuTemplate> menu) {
    beginResetModel();
    menu_ = std::move(menu);
    nodes_.assign(1, Node{});
    if (menu_) {
        // The open popup of each level: an item's parent is the last popup one
        // level up (depths come from the decoder and grow one level at a time).
        std::vector<int> open{0};
        for (size_t i = 0; i < menu_->items.size(); ++i) {
            const ostrel::MenuItem& item = menu_->items[i];
            // A negative depth counts as 0, and a jump of more than one level attaches the item to
            // the deepest open popup. For depths 0 (popup File), 1 (Open), 1 (Exit), 0 (popup
            // Edit), 1 (Copy): File becomes node 1 under the root, Open and Exit become nodes 2
            // and 3 under node 1, Edit closes File and becomes node 4, and Copy goes under node 4.
            const size_t depth =
                std::min(static_cast<size_t>(std::max(item.depth, 0)), open.size() - 1);
            open.resize(depth + 1);
            Node node;
            node.item = static_cast<int>(i);
            node.parent = open.back();
            // The row is the node's position among its parent's children before it is appended,
            // which parent() later returns.
            node.row = static_cast<int>(nodes_[static_cast<size_t>(node.parent)].children.size());
            const int index = static_cast<int>(nodes_.size());
            nodes_[static_cast<size_t>(node.parent)].children.push_back(index);
            nodes_.push_back(std::move(node));
            if (item.popup) open.push_back(index);
        }
    }
    endResetModel();
}

QModelIndex MenuTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // An invalid parent means the root; every other index stores its node's table index in
    // internalId.
    const size_t p = parent.isValid() ? parent.internalId() : 0;
    if (p >= nodes_.size() || column < 0 || column >= kColumns) return {};
    const auto& children = nodes_[p].children;
    if (row < 0 || static_cast<size_t>(row) >= children.size()) return {};
    return createIndex(row, column, static_cast<quintptr>(children[static_cast<size_t>(row)]));
}

QModelIndex MenuTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() >= nodes_.size()) return {};
    const int p = nodes_[child.internalId()].parent;
    // Top-level items have the root (node 0) as their parent, and Qt expects an invalid index for
    // them; a parent index always uses column 0.
    if (p <= 0) return {};
    return createIndex(nodes_[static_cast<size_t>(p)].row, 0, static_cast<quintptr>(p));
}

int MenuTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as a tree view expects.
    if (parent.isValid() && parent.column() != 0) return 0;
    const size_t p = parent.isValid() ? parent.internalId() : 0;
    return p < nodes_.size() ? static_cast<int>(nodes_[p].children.size()) : 0;
}

int MenuTreeModel::columnCount(const QModelIndex&) const {
    return kColumns;
}

QVariant MenuTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !menu_ || index.internalId() >= nodes_.size()) return {};
    const int item_index = nodes_[index.internalId()].item;
    if (item_index < 0) return {};
    const ostrel::MenuItem& item = menu_->items[static_cast<size_t>(item_index)];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case kText: {
                if (item.Separator()) return QStringLiteral("(separator)");
                // The accelerator after the tab, set apart from the text.
                QString text = FromEngine(item.text);
                // Four spaces set the accelerator apart, where a tab would be drawn unevenly or
                // not at all.
                text.replace(u'\t', QStringLiteral("    "));
                return text;
            }
            case kId:
                // Popups of standard menus and separators have no ID worth showing.
                return (item.popup || item.Separator()) && item.id == 0 ? QVariant()
                                                                        : QVariant(item.id);
            case kFlags:
                return FromEngine(ostrel::MenuItemFlagsText(item, menu_->layout));
            default:
                return {};
        }
    }
    // Data is given only for checked items, so unchecked items show no check box at all.
    if (role == Qt::CheckStateRole && index.column() == kText && item.Checked()) return Qt::Checked;
    if (role == Qt::FontRole && index.column() == kText && item.popup) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

QVariant MenuTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kText:
            return QStringLiteral("Item");
        case kId:
            return QStringLiteral("ID");
        case kFlags:
            return QStringLiteral("Flags");
        default:
            return {};
    }
}

Qt::ItemFlags MenuTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !menu_ || index.internalId() >= nodes_.size()) return Qt::NoItemFlags;
    const int item_index = nodes_[index.internalId()].item;
    if (item_index < 0) return Qt::NoItemFlags;
    // Grayed items are drawn as the view draws disabled rows.
    const ostrel::MenuItem& item = menu_->items[static_cast<size_t>(item_index)];
    // Items are never editable; items without Grayed also get Qt::ItemIsEnabled.
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (!item.Grayed()) flags |= Qt::ItemIsEnabled;
    return flags;
}

MenuTree::MenuTree(QWidget* parent) : QTreeView(parent), model_(new MenuTreeModel(this)) {
    setModel(model_);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
}

void MenuTree::SetMenu(std::shared_ptr<const ostrel::MenuTemplate> menu) {
    model_->SetMenu(std::move(menu));
    // Expanding and resizing after the model reset sizes the columns to every item, including
    // nested ones; the Flags column stretches as the last section.
    expandAll();
    resizeColumnToContents(MenuTreeModel::kText);
    resizeColumnToContents(MenuTreeModel::kId);
}

QSize MenuTree::sizeHint() const {
    int width = 2 * frameWidth();
    // Each column counts at the larger of its current width and its content width, and the total
    // is capped at 480 pixels so a long menu does not widen the pane too far.
    for (int c = 0; c < MenuTreeModel::kColumns; ++c)
        width += std::max(columnWidth(c), sizeHintForColumn(c));
    return {std::min(width, 480), QTreeView::sizeHint().height()};
}
