#include "AnalysisTreeModel.h"

#include "TreeImages.h"

AnalysisTreeModel::AnalysisTreeModel(const ostrel::AnalysisTree& tree, const TreeImages& images,
                                     QObject* parent)
    : QAbstractItemModel(parent), tree_(&tree), images_(images), generation_(tree.Generation()) {}

bool AnalysisTreeModel::Sync() {
    if (tree_->Generation() == generation_) return false;
    beginResetModel();
    generation_ = tree_->Generation();
    endResetModel();
    return true;
}

void AnalysisTreeModel::SetTree(const ostrel::AnalysisTree& tree) {
    beginResetModel();
    tree_ = &tree;
    generation_ = tree.Generation();
    endResetModel();
}

int AnalysisTreeModel::Handle(const QModelIndex& index) {
    return index.isValid() ? static_cast<int>(index.internalId()) : 0;
}

const std::vector<int>* AnalysisTreeModel::ChildrenOf(int handle) const {
    if (handle != 0 && !tree_->IsValid(handle)) return nullptr;
    return &tree_->Children(handle);
}

QModelIndex AnalysisTreeModel::IndexOf(int handle) const {
    if (!tree_->IsValid(handle)) return {};
    return createIndex(tree_->Row(handle), 0, static_cast<quintptr>(handle));
}

QModelIndex AnalysisTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const std::vector<int>* children = ChildrenOf(Handle(parent));
    if (!children || static_cast<size_t>(row) >= children->size()) return {};
    return createIndex(row, 0, static_cast<quintptr>((*children)[static_cast<size_t>(row)]));
}

QModelIndex AnalysisTreeModel::parent(const QModelIndex& child) const {
    const int handle = Handle(child);
    if (!tree_->IsValid(handle)) return {};
    return IndexOf(tree_->NodeParent(handle));
}

int AnalysisTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const std::vector<int>* children = ChildrenOf(Handle(parent));
    return children ? static_cast<int>(children->size()) : 0;
}

int AnalysisTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant AnalysisTreeModel::data(const QModelIndex& index, int role) const {
    const int handle = Handle(index);
    if (!tree_->IsValid(handle)) return {};
    const ostrel::TreeNode& node = tree_->Node(handle);
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(node.caption);
        case Qt::DecorationRole: {
            QIcon icon = images_.Icon(node.image, node.selected_image);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case kKeyRole:
            return QString::fromStdString(node.key);
        default:
            return {};
    }
}
