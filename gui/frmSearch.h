// The module search window: lists the copies of an imported module that the walk
// of the side-by-side store finds, and loads the chosen one. The walk runs on a
// worker thread and posts each copy to the window as it is found, so the windows
// stay responsive; closing the window stops it.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <thread>

#include "app/ImportSearch.h"
#include "core/SizeText.h"

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

class frmSearch : public QWidget {
    Q_OBJECT

  public:
    // A tool window owned by `owner`; deletes itself when closed.
    frmSearch(ostrel::NumberFormat numbers, QWidget* owner);
    ~frmSearch() override;

    // The module name searched for; the first label shows "Search: " and the name.
    QString Filename() const { return filename_; }
    void SetFilename(const QString& name);

    // Walks the direct subfolders of `root` for the module; the count label shows the
    // number of copies once the walk is done.
    void Search(const QString& root);
    bool Searching() const { return searching_; }

    // Adds one result row.
    void AddFile(const ostrel::ModuleLocation& location);

  signals:
    // Load was pressed on a row: the path of that copy.
    void LoadModule(const QString& path);
    // The walk ended (done or stopped) with `count` rows.
    void SearchFinished(int count);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void StopSearch();
    void LoadSelected();

    ostrel::NumberFormat numbers_;
    QString filename_;
    QLabel* lbl_search_ = nullptr;
    QLabel* lbl_count_ = nullptr;
    QTableView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QPushButton* cmd_load_ = nullptr;
    QPushButton* cmd_cancel_ = nullptr;

    std::atomic<bool> stop_{false};
    std::thread worker_;
    bool searching_ = false;
    uint64_t walk_ = 0;  // the window thread's count of walks started and stopped
};
