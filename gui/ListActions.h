// Taking rows out of a detail table (the detail list and the field view): several
// rows selected at once, Ctrl+C copies them as TSV, and a context menu copies the
// selection or the rows shown and saves them as CSV or JSON. The table shows a
// DetailListModel (the engine list's rows in order), directly or through a filter.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/ListExport.h"

class QMenu;
class QTableView;
class QWidget;

// Sets up `table`: extended selection, Ctrl+C, the context menu, and tooltips on
// cells whose text is cut short. The current row keeps lighting its bytes.
void InstallListActions(QTableView* table);

// More entries of the table's context menu: `extra` is called with the menu and
// the engine list's row the menu was opened on (-1 for none) before it shows.
using ListMenuExtra = std::function<void(QMenu& menu, int row)>;
void AddListMenuEntries(QTableView* table, ListMenuExtra extra);

// The engine list the table shows (nullptr for a table of another model).
const ostrel::DetailList* TableList(const QTableView* table);
// The list's rows the table shows (all of them, or those a filter left), in the
// table's order.
std::vector<size_t> ShownListRows(const QTableView* table);
// The rows selected in the table, in the list's order.
std::vector<size_t> SelectedListRows(const QTableView* table);
// Selected rows as TSV without a header line (the current row when none is
// selected); the whole list as TSV with its header line.
QString SelectedRowsText(const QTableView* table);
QString AllRowsText(const QTableView* table);
void CopySelectedRows(const QTableView* table);
void CopyAllRows(const QTableView* table);

// Writes `list` (or only its `rows`) in `format` to `path`; false, with the reason
// in `error`, when it cannot be written.
bool SaveListFile(const ostrel::DetailList& list, ostrel::ListFormat format, const QString& path,
                  QString* error = nullptr,
                  const std::optional<std::vector<size_t>>& rows = std::nullopt);
// Asks for a file (CSV or JSON by its filter, `preferred` chosen first; the dialog
// asks before a file is replaced) and writes `list` there; a failure is told in a
// message box.
void SaveListAs(QWidget* parent, const ostrel::DetailList& list,
                std::optional<ostrel::ListFormat> preferred = std::nullopt,
                const std::optional<std::vector<size_t>>& rows = std::nullopt);
