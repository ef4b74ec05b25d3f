// The engine's detail list as a Qt table model. The row and column counts are
// taken at each Sync(); the texts are read live, checked against the live list,
// since the engine may append or clear rows between two syncs. Sorting is the
// engine's: the window calls DetailList::Sort and then Sync(). A finished load hands
// the model the list of its analysis.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "core/DetailList.h"

class DetailListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit DetailListModel(const ostrel::DetailList& list, QObject* parent = nullptr);

    struct SyncResult {
        bool reset = false;
        bool columns_changed = false;  // captions, widths or alignments differ
    };
    // Resets the model when the engine's list changed.
    SyncResult Sync();
    // Shows `list` from now on (a reset).
    void SetList(const ostrel::DetailList& list);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The engine list shown.
    const ostrel::DetailList& List() const { return *list_; }

    // The column as the engine gave it at the last sync.
    const ostrel::ListColumn& Column(int column) const {
        return columns_[static_cast<size_t>(column)];
    }

  private:
    void Snapshot();

    const ostrel::DetailList* list_;
    uint64_t generation_ = 0;
    int rows_ = 0;
    std::vector<ostrel::ListColumn> columns_;
};
