#include "core/AnalysisTree.h"

#include <algorithm>

#include "core/Text.h"

namespace ostrel {

namespace {
const std::string kEmpty;
}

int AnalysisTree::AddNode(int relative, int /*relation*/, std::string_view key,
                          std::string_view text, int image, int selected_image) {
    if (key.empty() || (relative != 0 && !IsValid(relative))) return 0;
    auto [it, inserted] = by_key_.try_emplace(std::string(key), 0);
    if (!inserted) return 0;
    TreeNode node;
    node.key = std::string(key);
    node.caption = std::string(text);
    node.image = image;
    node.selected_image = selected_image;
    node.parent = relative;
    nodes_.push_back(std::move(node));
    const int handle = static_cast<int>(nodes_.size());
    it->second = handle;
    auto& siblings = relative == 0 ? roots_ : nodes_[static_cast<size_t>(relative) - 1].children;
    nodes_.back().row = static_cast<int>(siblings.size());
    siblings.push_back(handle);
    ++generation_;
    return handle;
}

int AnalysisTree::AddNodeEx(std::string_view parent_key, std::string_view key,
                            std::string_view text, int image, int selected_image,
                            std::string_view tag) {
    int parent = 0;
    if (!parent_key.empty()) {
        parent = GetKeyNode(parent_key);
        if (parent == 0) return 0;
    }
    if (image != -1 && selected_image == -1) selected_image = image;
    const int handle = AddNode(parent, 0, key, text, image, selected_image);
    if (handle) nodes_[static_cast<size_t>(handle) - 1].tag = std::string(tag);
    return handle;
}

int AnalysisTree::AddNumberedNode(std::string_view parent_key, std::string_view prefix,
                                  int position, std::string_view text, int image,
                                  int selected_image) {
    const int handle = AddNodeEx(parent_key, std::string(prefix) + std::to_string(position), text,
                                 image, selected_image);
    if (handle) {
        TreeNode& node = nodes_[static_cast<size_t>(handle) - 1];
        node.kind = NodeKind::Numbered;
        node.position = position;
    }
    return handle;
}

int AnalysisTree::AddResourceLeaf(const std::string& type_key, int position,
                                  std::string_view caption) {
    const int handle = AddNodeEx(type_key, type_key + "r" + std::to_string(position), caption, -1,
                                 -1, kResourceLeafTag);
    if (handle) {
        TreeNode& node = nodes_[static_cast<size_t>(handle) - 1];
        node.kind = NodeKind::ResourceLeaf;
        node.position = position;
    }
    return handle;
}

int AnalysisTree::GetKeyNode(std::string_view key) const {
    auto it = by_key_.find(std::string(key));
    return it == by_key_.end() ? 0 : it->second;
}

const std::string& AnalysisTree::GetNodeKey(int handle) const {
    return IsValid(handle) ? Node(handle).key : kEmpty;
}

int AnalysisTree::NodeParent(int handle) const {
    return IsValid(handle) ? Node(handle).parent : 0;
}

const std::string& AnalysisTree::NodeTag(int handle) const {
    return IsValid(handle) ? Node(handle).tag : kEmpty;
}

void AnalysisTree::ExpandEx(std::string_view key, bool sort) {
    const int handle = GetKeyNode(key);
    if (!handle) return;
    TreeNode& node = nodes_[static_cast<size_t>(handle) - 1];
    node.expanded = true;
    if (sort) SortChildrenEx(key);
    ++generation_;
}

void AnalysisTree::SortChildrenEx(std::string_view key) {
    const int handle = GetKeyNode(key);
    if (!handle) return;
    TreeNode& node = nodes_[static_cast<size_t>(handle) - 1];
    std::vector<std::pair<std::string, int>> keyed;
    keyed.reserve(node.children.size());
    for (int c : node.children)
        keyed.emplace_back(AsciiLower(Node(c).caption), c);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) {
        node.children[i] = keyed[i].second;
        nodes_[static_cast<size_t>(keyed[i].second) - 1].row = static_cast<int>(i);
    }
    ++generation_;
}

void AnalysisTree::SetCaption(int handle, std::string_view caption) {
    if (!IsValid(handle)) return;
    nodes_[static_cast<size_t>(handle) - 1].caption = std::string(caption);
    ++generation_;
}

void AnalysisTree::Clear() {
    nodes_.clear();
    roots_.clear();
    by_key_.clear();
    ++generation_;
}

int AnalysisTree::Row(int handle) const {
    return IsValid(handle) ? Node(handle).row : -1;
}

}  // namespace ostrel
