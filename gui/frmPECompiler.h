// The signature manager window "Compiler Signatures": the handled extensions with
// their descriptions from the desktop's MIME database, the signature database's
// entries, and the "Add UserDB" import and "Compact" commands.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "WidgetHost.h"
#include "core/DetailList.h"
#include "signatures/PESignature.h"

class DetailListModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;

class frmPECompiler : public QDialog {
    Q_OBJECT

  public:
    // Works on `db`, which the commands save to `db_path`.
    frmPECompiler(ostrel::clsPESignature& db, std::string db_path, QWidget* owner);
    ~frmPECompiler() override;

    // The description of an extension (".exe") from the MIME database; empty when it
    // knows none.
    static QString ExtensionDescription(const QString& extension);

    // Shows page 0 (extensions) or 1 (signatures).
    void ShowPage(int page);
    // Rebuilds both lists and the entry count.
    void FillLists();

    // The commands, as the buttons run them. `import_path` empty: cancelled.
    void AddUserDB(const QString& import_path);
    void Compact();

  private:
    QTableView* MakeList(const QString& name, DetailListModel* model, QWidget* page);
    void ApplyColumns(QTableView* view, const DetailListModel* model);
    void ChooseUserDB();

    ostrel::clsPESignature& db_;
    std::string db_path_;
    WidgetHost host_;
    ostrel::DetailList extensions_;
    ostrel::DetailList entries_;
    DetailListModel* extensions_model_ = nullptr;
    DetailListModel* entries_model_ = nullptr;

    QPushButton* page_buttons_[2] = {};
    QStackedWidget* stack_ = nullptr;
    QWidget* pages_[2] = {};
    QTableView* list_ = nullptr;   // extensions
    QTableView* list1_ = nullptr;  // signatures
    QPushButton* cmd_add_ = nullptr;
    QPushButton* cmd_compact_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
};
