#include "ListActions.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QTableView>
#include <algorithm>

#include "ClippedTextDelegate.h"
#include "DetailListModel.h"

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Ctrl+C in the table copies its selected rows (the view would copy one cell).
class CopyKeyFilter : public QObject {
  public:
    explicit CopyKeyFilter(QTableView* table) : QObject(table), table_(table) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == table_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            CopySelectedRows(table_);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QTableView* table_;
};

// The entries a front end adds to a table's menu, kept by the table.
class MenuExtra : public QObject {
  public:
    MenuExtra(QTableView* table, ListMenuExtra extra) : QObject(table), extra_(std::move(extra)) {}
    void Add(QMenu& menu, int row) const { extra_(menu, row); }

  private:
    ListMenuExtra extra_;
};

int ListRowOf(const QTableView* table, QModelIndex index);

void ShowMenu(QTableView* table, const QPoint& pos) {
    const ostrel::DetailList* list = TableList(table);
    if (!list) return;
    QMenu menu(table);
    QAction* copy = menu.addAction(QApplication::translate("ListActions", "Copy"));
    copy->setObjectName(QStringLiteral("actCopyRows"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!SelectedListRows(table).empty() || table->currentIndex().isValid());
    QAction* copy_all = menu.addAction(QApplication::translate("ListActions", "Copy all"));
    copy_all->setObjectName(QStringLiteral("actCopyAllRows"));
    menu.addSeparator();
    QAction* csv = menu.addAction(QApplication::translate("ListActions", "Save as CSV..."));
    csv->setObjectName(QStringLiteral("actSaveCsv"));
    QAction* json = menu.addAction(QApplication::translate("ListActions", "Save as JSON..."));
    json->setObjectName(QStringLiteral("actSaveJson"));
    for (QAction* a : {copy_all, csv, json})
        a->setEnabled(list->ColumnCount() > 0);
    if (const auto* extra = table->findChild<MenuExtra*>(QString(), Qt::FindDirectChildrenOnly))
        extra->Add(menu, ListRowOf(table, table->indexAt(pos)));
    QAction* chosen = menu.exec(table->viewport()->mapToGlobal(pos));
    // The list may have changed while the menu was open: look it up again.
    list = TableList(table);
    if (!chosen || !list) return;
    if (chosen == copy) CopySelectedRows(table);
    if (chosen == copy_all) CopyAllRows(table);
    if (chosen == csv)
        SaveListAs(table->window(), *list, ostrel::ListFormat::Csv, ShownListRows(table));
    if (chosen == json)
        SaveListAs(table->window(), *list, ostrel::ListFormat::Json, ShownListRows(table));
}

}  // namespace

void InstallListActions(QTableView* table) {
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->installEventFilter(new CopyKeyFilter(table));
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, table,
                     [table](const QPoint& pos) { ShowMenu(table, pos); });
    table->setItemDelegate(new ClippedTextDelegate(table));
}

void AddListMenuEntries(QTableView* table, ListMenuExtra extra) {
    new MenuExtra(table, std::move(extra));
}

namespace {
// The engine list's row of a row the table shows, through the filter between them;
// -1 for none.
int ListRowOf(const QTableView* table, QModelIndex index) {
    for (const QAbstractItemModel* model = table->model();
         const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model);
         model = proxy->sourceModel())
        index = proxy->mapToSource(index);
    return index.isValid() ? index.row() : -1;
}
}  // namespace

const ostrel::DetailList* TableList(const QTableView* table) {
    const QAbstractItemModel* model = table ? table->model() : nullptr;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    const auto* rows = qobject_cast<const DetailListModel*>(model);
    return rows ? &rows->List() : nullptr;
}

std::vector<size_t> ShownListRows(const QTableView* table) {
    std::vector<size_t> rows;
    const ostrel::DetailList* list = TableList(table);
    if (!list) return rows;
    const QAbstractItemModel* model = table->model();
    rows.reserve(static_cast<size_t>(model->rowCount()));
    for (int r = 0; r < model->rowCount(); ++r)
        if (const int row = ListRowOf(table, model->index(r, 0));
            row >= 0 && static_cast<size_t>(row) < list->Count())
            rows.push_back(static_cast<size_t>(row));
    return rows;
}

std::vector<size_t> SelectedListRows(const QTableView* table) {
    std::vector<size_t> rows;
    const ostrel::DetailList* list = TableList(table);
    if (!list || !table->selectionModel()) return rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        if (const int row = ListRowOf(table, index);
            row >= 0 && static_cast<size_t>(row) < list->Count())
            rows.push_back(static_cast<size_t>(row));
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString SelectedRowsText(const QTableView* table) {
    const ostrel::DetailList* list = TableList(table);
    if (!list) return {};
    std::vector<size_t> rows = SelectedListRows(table);
    if (const int current = ListRowOf(table, table->currentIndex()); rows.empty() && current >= 0)
        rows.push_back(static_cast<size_t>(current));
    return FromUtf8(ostrel::ExportRows(*list, rows, ostrel::ListFormat::Tsv, {.header = false}));
}

QString AllRowsText(const QTableView* table) {
    const ostrel::DetailList* list = TableList(table);
    if (!list) return {};
    return FromUtf8(ostrel::ExportRows(*list, ShownListRows(table), ostrel::ListFormat::Tsv));
}

void CopySelectedRows(const QTableView* table) {
    const QString text = SelectedRowsText(table);
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void CopyAllRows(const QTableView* table) {
    const QString text = AllRowsText(table);
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

bool SaveListFile(const ostrel::DetailList& list, ostrel::ListFormat format, const QString& path,
                  QString* error, const std::optional<std::vector<size_t>>& rows) {
    const std::string text =
        rows ? ostrel::ExportRows(list, *rows, format) : ostrel::ExportList(list, format);
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly) &&
              file.write(text.data(), static_cast<qint64>(text.size())) ==
                  static_cast<qint64>(text.size());
    ok = ok && file.commit();
    if (!ok && error) *error = file.errorString();
    return ok;
}

void SaveListAs(QWidget* parent, const ostrel::DetailList& list,
                std::optional<ostrel::ListFormat> preferred,
                const std::optional<std::vector<size_t>>& rows) {
    const QString csv_filter = QApplication::translate("ListActions", "CSV files (*.csv)");
    const QString json_filter = QApplication::translate("ListActions", "JSON files (*.json)");
    QFileDialog dialog(parent, QApplication::translate("ListActions", "Save list as"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({csv_filter, json_filter});
    const bool json = preferred == ostrel::ListFormat::Json;
    dialog.selectNameFilter(json ? json_filter : csv_filter);
    // The suffix is part of the name the dialog checks before replacing a file.
    dialog.setDefaultSuffix(json ? QStringLiteral("json") : QStringLiteral("csv"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, json_filter](const QString& filter) {
                         dialog.setDefaultSuffix(filter == json_filter ? QStringLiteral("json")
                                                                       : QStringLiteral("csv"));
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    const ostrel::ListFormat format =
        dialog.selectedNameFilter() == json_filter ||
                path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)
            ? ostrel::ListFormat::Json
            : ostrel::ListFormat::Csv;
    QString error;
    if (!SaveListFile(list, format, path, &error, rows))
        QMessageBox::warning(
            parent, QApplication::translate("ListActions", "Save list"),
            QApplication::translate("ListActions", "Could not write \"%1\":\n%2").arg(path, error));
}
