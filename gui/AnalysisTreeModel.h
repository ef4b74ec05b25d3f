// The analysis tree of the engine as a Qt item model. It reads the engine's
// tree live; Sync() resets it when the tree changed since the last look. Between
// two syncs the engine may append or clear nodes, so every access is checked
// against the live tree. A finished load hands the model the tree of its analysis.
#pragma once

#include <QAbstractItemModel>

#include "core/AnalysisTree.h"

class TreeImages;

class AnalysisTreeModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    // Data role giving the engine's key of a node.
    static constexpr int kKeyRole = Qt::UserRole;

    AnalysisTreeModel(const ostrel::AnalysisTree& tree, const TreeImages& images,
                      QObject* parent = nullptr);

    // Resets the model when the engine's tree changed; true when it did.
    bool Sync();
    // Shows `tree` from now on (a reset).
    void SetTree(const ostrel::AnalysisTree& tree);

    // The engine handle behind an index (0 for none) and the index of a handle.
    static int Handle(const QModelIndex& index);
    QModelIndex IndexOf(int handle) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    // The live children of a handle (0 for the top level); empty for a stale handle.
    const std::vector<int>* ChildrenOf(int handle) const;

    const ostrel::AnalysisTree* tree_;
    const TreeImages& images_;
    uint64_t generation_;
};
