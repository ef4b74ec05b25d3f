// The main window's panes beyond their first layout: the strips that move the
// borders between them, the filter boxes above the tree and the detail list, and
// the few commands of the menu bar that have no button.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>

#include "AnalysisTreeModel.h"
#include "DetailListModel.h"
#include "FilterModels.h"
#include "HexFindBar.h"
#include "HexView.h"
#include "InfoTreeView.h"
#include "ResourceControl.h"
#include "SplitHandle.h"
#include "app/ImportSearch.h"
#include "frmMain.h"

namespace {
// Whether the filter boxes stay shown ("1") or come on demand.
constexpr const char* kSettingFilterBoxes = "Settings/FilterBoxes";
// Typing pauses this long before the rows are filtered anew.
constexpr int kFilterDelayMs = 120;
}  // namespace

void frmMain::CreatePanes() {
    tree_split_ = new SplitHandle(Qt::Horizontal, this);
    tree_split_->setObjectName(QStringLiteral("splitTree"));
    connect(tree_split_, &SplitHandle::Moved, this, [this](int x) { SetTreeWidth(x + 1); });
    connect(tree_split_, &SplitHandle::Released, this, &frmMain::RememberPanes);
    connect(tree_split_, &SplitHandle::ResetRequested, this, &frmMain::ResetPanes);
    hex_split_ = new SplitHandle(Qt::Vertical, this);
    hex_split_->setObjectName(QStringLiteral("splitHex"));
    connect(hex_split_, &SplitHandle::Moved, this, [this](int y) { SetHexTop(y + 2); });
    connect(hex_split_, &SplitHandle::Released, this, &frmMain::RememberPanes);
    connect(hex_split_, &SplitHandle::ResetRequested, this, &frmMain::ResetPanes);

    auto filter_box = [this](const QString& name, const QString& hint) {
        auto* box = new QLineEdit(this);
        box->setObjectName(name);
        box->setPlaceholderText(hint);
        box->setClearButtonEnabled(true);
        box->hide();
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, filter_timer_, qOverload<>(&QTimer::start));
        return box;
    };
    filter_timer_ = new QTimer(this);
    filter_timer_->setSingleShot(true);
    filter_timer_->setInterval(kFilterDelayMs);
    connect(filter_timer_, &QTimer::timeout, this, &frmMain::ApplyFilters);
    tree_filter_ = filter_box(QStringLiteral("txtTreeFilter"), tr("Filter nodes (Esc clears)"));
    list_filter_ = filter_box(QStringLiteral("txtListFilter"), tr("Filter rows (Esc clears)"));
    filters_pinned_ = settings_.Get(kSettingFilterBoxes) == "1";
    filters_shown_ = filters_pinned_;
}

QModelIndex frmMain::TreeIndex(int handle) const {
    return tree_proxy_->mapFromSource(tree_model_->IndexOf(handle));
}

int frmMain::TreeHandle(const QModelIndex& view_index) const {
    return AnalysisTreeModel::Handle(tree_proxy_->mapToSource(view_index));
}

int frmMain::ListRow(const QModelIndex& view_index) const {
    const QModelIndex source = list_proxy_->mapToSource(view_index);
    return source.isValid() ? source.row() : -1;
}

QModelIndex frmMain::ListIndex(int row) const {
    if (row < 0 || row >= list_model_->rowCount()) return {};
    return list_proxy_->mapFromSource(list_model_->index(row, 0));
}

int frmMain::FieldRow(const QModelIndex& view_index) const {
    const QModelIndex source = fields_proxy_->mapToSource(view_index);
    return source.isValid() ? source.row() : -1;
}

QModelIndex frmMain::FieldIndex(int row) const {
    if (row < 0 || row >= fields_model_->rowCount()) return {};
    return fields_proxy_->mapFromSource(fields_model_->index(row, 0));
}

void frmMain::ApplyFilters() {
    filter_timer_->stop();
    const QString nodes = tree_filter_->text();
    if (QRegularExpression::escape(nodes) != tree_proxy_->filterRegularExpression().pattern()) {
        const int current = TreeHandle(info_tree_->currentIndex());
        syncing_selection_ = true;
        tree_proxy_->setFilterFixedString(nodes);
        // Every node the filter leaves is shown; without a filter the tree is
        // opened as the engine has it.
        if (nodes.isEmpty()) {
            info_tree_->collapseAll();
            ExpandFlaggedNodes();
        } else {
            info_tree_->expandAll();
        }
        if (const QModelIndex index = TreeIndex(current); index.isValid()) {
            info_tree_->setCurrentIndex(index);
            info_tree_->scrollTo(index);
        }
        syncing_selection_ = false;
    }
    const QString rows = list_filter_->text();
    if (rows == list_proxy_->Text()) return;
    // The filters lay their rows out afresh: the current rows stay current where the
    // filter keeps them.
    const int list_row = ListRow(info_list_->currentIndex());
    const int field_row = FieldRow(field_list_->currentIndex());
    list_proxy_->SetText(rows);
    fields_proxy_->SetText(rows);
    if (const QModelIndex index = ListIndex(list_row); index.isValid()) {
        info_list_->setCurrentIndex(index);
        info_list_->scrollTo(index);
    }
    if (const QModelIndex index = FieldIndex(field_row); index.isValid()) {
        field_list_->setCurrentIndex(index);
        field_list_->scrollTo(index);
    }
}

void frmMain::SetTreeFilter(const QString& text) {
    if (!text.isEmpty()) ShowFilters(true);
    tree_filter_->setText(text);
    ApplyFilters();
}

void frmMain::SetListFilter(const QString& text) {
    if (!text.isEmpty()) ShowFilters(true);
    list_filter_->setText(text);
    ApplyFilters();
}

void frmMain::ShowFilters(bool shown) {
    filters_shown_ = shown || filters_pinned_;
    if (!filters_shown_) {
        tree_filter_->clear();
        list_filter_->clear();
        ApplyFilters();
    }
    ApplyLayout();
}

void frmMain::PinFilters(bool pinned) {
    filters_pinned_ = pinned;
    settings_.Set(kSettingFilterBoxes, pinned ? "1" : "0");
    ShowFilters(pinned);
}

void frmMain::FocusFilter() {
    const bool tree = info_tree_->hasFocus() || tree_filter_->hasFocus();
    ShowFilters(true);
    QLineEdit* box = tree || !list_filter_->isVisible() ? tree_filter_ : list_filter_;
    box->setFocus(Qt::ShortcutFocusReason);
    box->selectAll();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == tree_filter_ || watched == list_filter_) && event->type() == QEvent::KeyPress) {
        auto* box = static_cast<QLineEdit*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // The first Esc clears the box; one more hides the boxes shown on demand.
            if (!box->text().isEmpty()) {
                box->clear();
                ApplyFilters();
            } else if (!filters_pinned_) {
                ShowFilters(false);
            }
            (box == tree_filter_ ? static_cast<QWidget*>(info_tree_)
                                 : static_cast<QWidget*>(info_list_))
                ->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            // On to the rows the filter left.
            ApplyFilters();
            QAbstractItemView* view = box == tree_filter_
                                          ? static_cast<QAbstractItemView*>(info_tree_)
                                          : static_cast<QAbstractItemView*>(info_list_);
            if (!view->currentIndex().isValid() && view->model()->rowCount() > 0)
                view->setCurrentIndex(view->model()->index(0, 0));
            // The filter may have moved the tree's choice to a node left in it
            // without showing that node: its view comes now.
            if (box == tree_filter_) {
                const int handle = TreeHandle(info_tree_->currentIndex());
                if (handle && ctx_->tree.GetNodeKey(handle) != ctx_->view.node_key)
                    NodeClicked(handle);
            }
            view->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString frmMain::CurrentFile() const {
    if (!ctx_->file.HasImage() && ctx_->current_file == ostrel::kNoFileSelected) return {};
    return QFile::decodeName(QByteArray::fromStdString(ctx_->current_file));
}

void frmMain::Reload() {
    const QString file = CurrentFile();
    if (!file.isEmpty() && QFileInfo::exists(file)) LoadData(file, false);
}

void frmMain::SearchModule() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Search Module"),
                                               tr("Module file name (e.g. KERNEL32.DLL):"),
                                               QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    if (!ok || name.isEmpty()) return;
    const QString root =
        QFileDialog::getExistingDirectory(this, tr("Search in the folders of"), QDir::rootPath());
    if (root.isEmpty()) return;
    ostrel::ModuleRequest request;
    request.kind = ostrel::ModuleRequest::Kind::Search;
    request.name = QFile::encodeName(name).toStdString();
    request.search_root = QFile::encodeName(root).toStdString();
    RunModuleRequest(request);
}

HexView* frmMain::ActiveHex() const {
    HexView* panes[] = {hex_view_, con_res_->Hex()};
    // The pane with the focus (or its find bar), else one whose find bar is open,
    // else the one shown.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        for (HexView* pane : panes)
            if (w == pane) return pane;
    for (HexView* pane : panes)
        if (pane->isVisible() && pane->FindBar() && pane->FindBar()->isVisible()) return pane;
    for (HexView* pane : panes)
        if (pane->isVisible()) return pane;
    return nullptr;
}

void frmMain::FindInBytes() {
    HexView* pane = ActiveHex();
    if (!pane) {
        // Nothing shows bytes: the search goes through the whole file.
        if (!ctx_->file.HasImage()) return;
        ShowWholeFile(true);
        pane = hex_view_;
    }
    pane->OpenFind();
}

void frmMain::FindNextInBytes() {
    if (HexView* pane = ActiveHex()) pane->FindNext();
}

void frmMain::FindPreviousInBytes() {
    if (HexView* pane = ActiveHex()) pane->FindPrevious();
}
