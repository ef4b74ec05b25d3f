// The window's commands that take data out: copying the rows or bytes shown,
// saving the list shown, and saving the resource shown and its picture.
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QTableView>
#include <span>

#include "HexView.h"
#include "InfoTreeView.h"
#include "ListActions.h"
#include "ResourceControl.h"
#include "frmMain.h"
#include "resources/Pictures.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

namespace {

bool WriteBytes(const QString& path, std::span<const uint8_t> bytes, QString* error) {
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly) &&
              file.write(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    ok = ok && file.commit();
    if (!ok && error) *error = file.errorString();
    return ok;
}

bool Fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}

// The resource the resource pane shows, or nullptr.
const ostrel::ResourceViewModel* ShownResource(const ostrel::Context& ctx) {
    if (!ctx.view.resource_visible || !ctx.resource || !ctx.resource_view) return nullptr;
    return ctx.resource_view->selected >= 0 ? ctx.resource_view.get() : nullptr;
}

// A file name from a node key: letters, digits, '-' and '_' kept, the rest '_'.
QString NamePart(const std::string& key) {
    QString name = QString::fromStdString(key);
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_') c = u'_';
    return name.isEmpty() ? QStringLiteral("resource") : name;
}

// Asks for a file to save into (the dialog asks before a file is replaced).
QString AskSavePath(QWidget* parent, const QString& title, const QString& name,
                    const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, name, filter);
}

void TellWriteError(QWidget* parent, const QString& title, const QString& path,
                    const QString& error) {
    QMessageBox::warning(
        parent, title,
        QApplication::translate("frmMain", "Could not write \"%1\":\n%2").arg(path, error));
}

}  // namespace

QTableView* frmMain::ShownTable() const {
    return field_list_->isVisible() ? field_list_ : info_list_;
}

void frmMain::CopySelection() {
    // A hex pane with the focus: the whole file's or the resource pane's.
    for (HexView* hex : {hex_view_, con_res_->Hex()}) {
        if (hex && hex->isVisible() && hex->hasFocus()) {
            hex->CopyHex();
            return;
        }
    }
    CopySelectedRows(ShownTable());
}

bool frmMain::SaveViewAs(const QString& path, ostrel::ListFormat format, QString* error) {
    const ostrel::DetailList* list = TableList(ShownTable());
    if (!list || list->ColumnCount() == 0) return Fail(error, tr("No list is shown."));
    return SaveListFile(*list, format, path, error, ShownListRows(ShownTable()));
}

void frmMain::SaveViewAs() {
    const ostrel::DetailList* list = TableList(ShownTable());
    if (list && list->ColumnCount() > 0)
        SaveListAs(this, *list, std::nullopt, ShownListRows(ShownTable()));
}

bool frmMain::SaveResourceBytes(const QString& path, QString* error) {
    if (!ShownResource(*ctx_)) return Fail(error, tr("No resource is shown."));
    return WriteBytes(path, ostrel::StoredResourceBytes(*ctx_), error);
}

void frmMain::SaveResourceBytes() {
    const ostrel::ResourceViewModel* shown = ShownResource(*ctx_);
    if (!shown) return;
    const QString path =
        AskSavePath(this, tr("Save resource bytes as"),
                    NamePart(shown->key) + QStringLiteral(".bin"), tr("All files (*)"));
    QString error;
    if (!path.isEmpty() && !SaveResourceBytes(path, &error))
        TellWriteError(this, tr("Save resource bytes"), path, error);
}

bool frmMain::SavePicture(const QString& path, int picture, QString* error) {
    const ostrel::ResourceViewModel* shown = ShownResource(*ctx_);
    if (!shown || shown->pictures.empty()) return Fail(error, tr("No picture is shown."));
    if (picture < 0 || static_cast<size_t>(picture) >= shown->pictures.size())
        return Fail(error, tr("No such picture."));
    std::vector<uint8_t> png;
    if (!ostrel::EncodePng(*shown->pictures[static_cast<size_t>(picture)].image, png))
        return Fail(error, tr("The picture could not be encoded as PNG."));
    return WriteBytes(path, png, error);
}

void frmMain::SavePicture() {
    const ostrel::ResourceViewModel* shown = ShownResource(*ctx_);
    if (!shown || shown->pictures.empty()) return;
    const QString path =
        AskSavePath(this, tr("Save picture as PNG"), NamePart(shown->key) + QStringLiteral(".png"),
                    tr("PNG pictures (*.png)"));
    QString error;
    if (!path.isEmpty() && !SavePicture(path, 0, &error))
        TellWriteError(this, tr("Save picture"), path, error);
}

void frmMain::ShowResourceMenu(const QPoint& global_pos) {
    const ostrel::ResourceViewModel* shown = ShownResource(*ctx_);
    if (!shown) return;
    QMenu menu(this);
    QAction* bytes = menu.addAction(tr("Save resource bytes as..."));
    bytes->setObjectName(QStringLiteral("actSaveResourceBytes"));
    connect(bytes, &QAction::triggered, this, qOverload<>(&frmMain::SaveResourceBytes));
    const size_t pictures = shown->pictures.size();
    if (pictures == 1) {
        QAction* picture = menu.addAction(tr("Save picture as PNG..."));
        picture->setObjectName(QStringLiteral("actSavePicture"));
        connect(picture, &QAction::triggered, this, qOverload<>(&frmMain::SavePicture));
    } else if (pictures > 1) {
        // An icon or cursor group: one entry per member.
        QMenu* sub = menu.addMenu(tr("Save picture as PNG"));
        for (size_t i = 0; i < pictures; ++i) {
            const ostrel::PlacedPicture& p = shown->pictures[i];
            QAction* a = sub->addAction(
                tr("%1 (%2 x %3)...").arg(p.id).arg(p.image->width).arg(p.image->height));
            const QString name =
                NamePart(shown->key) + QStringLiteral("-%1.png").arg(p.id ? p.id : int(i) + 1);
            connect(a, &QAction::triggered, this, [this, i, name] {
                const QString path =
                    AskSavePath(this, tr("Save picture as PNG"), name, tr("PNG pictures (*.png)"));
                QString error;
                if (!path.isEmpty() && !SavePicture(path, static_cast<int>(i), &error))
                    TellWriteError(this, tr("Save picture"), path, error);
            });
        }
    }
    menu.exec(global_pos);
}

void frmMain::InstallDataActions() {
    info_tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(info_tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = info_tree_->indexAt(pos);
        if (!index.isValid() || !ctx_->tree.IsResourceLeaf(TreeHandle(index))) return;
        // The menu acts on the node clicked: shown first when it is not yet.
        if (info_tree_->currentIndex() != index) info_tree_->setCurrentIndex(index);
        ShowResourceMenu(info_tree_->viewport()->mapToGlobal(pos));
    });
    // The picture area and the labels leave their context menu to the pane; the
    // text and hex panes have their own.
    con_res_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(con_res_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowResourceMenu(con_res_->mapToGlobal(pos)); });
}
