// The "Disassembly" window: the places code starts at (entry point, exports, TLS
// callbacks) and the instructions at the one chosen or at an address typed, with
// the names of what they call, jump to or read. A row lights its bytes in the hex
// pane and lists the rows of the listing that call or jump to it; a double-click on
// a direct jump or call lists the code at its target. Back and forward go through
// the listings shown; the references found for an address (an import's slot) are
// listed beside the starts, each showing the code there.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/CodeReferences.h"
#include "app/Disassembly.h"
#include "core/DetailList.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

class CodeModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetLines(std::vector<ostrel::CodeLine> lines);
    const std::vector<ostrel::CodeLine>& Lines() const { return lines_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<ostrel::CodeLine> lines_;
};

class frmDisassembly : public QDialog {
    Q_OBJECT

  public:
    using Lister = std::function<ostrel::CodeListing(ostrel::AddressKind, uint64_t)>;
    using Parser =
        std::function<std::optional<std::pair<ostrel::AddressKind, uint64_t>>(const QString&)>;
    // `list` makes a listing of the loaded file, `parse` reads a typed address,
    // `targets` is the kind of address jump targets are (VAs in a PE file),
    // `show_bytes` lights a range of the file in the window's hex pane.
    frmDisassembly(Lister list, Parser parse, ostrel::AddressKind targets,
                   std::vector<ostrel::CodeStart> starts,
                   std::function<void(ostrel::ByteRange)> show_bytes, QWidget* parent = nullptr);

    // Lists the code at `address`.
    void ShowAt(ostrel::AddressKind kind, uint64_t address);
    // Lists the code at the target of the row's jump or call; false when it has none.
    bool FollowRow(int row);
    // The listing shown before (after) the one shown; false when there is none.
    bool Back();
    bool Forward();
    // Lists the instructions found to use an address, under its name.
    void ShowReferences(const ostrel::CodeReferences& references);

    CodeModel* Model() const { return model_; }
    QTableView* Table() const { return table_; }
    QListWidget* Starts() const { return starts_list_; }
    QLabel* Message() const { return message_; }
    QLineEdit* Address() const { return address_; }
    // The rows of the listing that call or jump to the current row.
    QListWidget* Callers() const { return callers_; }
    // The instructions ShowReferences listed.
    QListWidget* References() const { return references_; }
    QPushButton* BackButton() const { return back_; }
    QPushButton* ForwardButton() const { return forward_; }

  private:
    void ShowTyped();
    // Lists the code at `at` without recording it in the history.
    void List(const std::pair<ostrel::AddressKind, uint64_t>& at);
    void ShowCallers(int row);
    void UpdateHistoryButtons();

    Lister list_;
    Parser parse_;
    ostrel::AddressKind targets_;
    std::vector<ostrel::CodeStart> starts_;
    std::function<void(ostrel::ByteRange)> show_bytes_;
    CodeModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QListWidget* starts_list_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLabel* message_ = nullptr;
    QListWidget* callers_ = nullptr;
    QLabel* references_label_ = nullptr;
    QListWidget* references_ = nullptr;
    std::vector<ostrel::CodeLine> found_;  // the lines references_ shows
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    // The listings shown, and the one shown now.
    std::vector<std::pair<ostrel::AddressKind, uint64_t>> history_;
    size_t shown_ = 0;
};
