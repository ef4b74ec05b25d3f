// The analysis tree: nodes with unique text keys, captions, images and tags,
// kept in insertion order under their parent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

inline constexpr int kTreeImageCount = 18;
// The tag that marks a resource leaf.
inline constexpr std::string_view kResourceLeafTag = "1";

// What a node stands for, beside its key: a plain node (a group, a header), the
// node at a position of a numbered list (a section, a directory, an imported
// module, a stream; the resource types of NE, LE/LX and .res files by their type
// number), or a resource leaf at its resource position. The key is made from it
// when the node is added and never read back for it.
enum class NodeKind : uint8_t { Plain, Numbered, ResourceLeaf };

struct TreeNode {
    std::string key;
    std::string caption;
    int image = -1;  // 0 to 17, anything else shows no image
    int selected_image = -1;
    std::string tag;  // kResourceLeafTag marks a resource leaf
    NodeKind kind = NodeKind::Plain;
    int position = 0;  // Numbered and ResourceLeaf nodes: the position they stand for
    int parent = 0;    // handle, 0 for top-level nodes
    std::vector<int> children;
    bool expanded = false;
    int row = 0;  // position under the parent
};

class AnalysisTree {
  public:
    // Adds a node as the last child of `relative` (top level when 0). Returns its
    // handle, or 0 when the key is taken or empty or the relative does not exist.
    int AddNode(int relative, int relation, std::string_view key, std::string_view text,
                int image = -1, int selected_image = -1);
    // Adds a node under the node keyed `parent_key` (top level when empty). A given
    // image with selected image -1 uses the image for both.
    int AddNodeEx(std::string_view parent_key, std::string_view key, std::string_view text,
                  int image = -1, int selected_image = -1, std::string_view tag = {});

    int GetKeyNode(std::string_view key) const;
    const std::string& GetNodeKey(int handle) const;
    int NodeParent(int handle) const;
    const std::string& NodeTag(int handle) const;
    bool IsResourceLeaf(int handle) const {
        return IsValid(handle) && Node(handle).kind == NodeKind::ResourceLeaf;
    }
    // Adds the node at `position` of a numbered list under the node keyed `parent_key`:
    // its key is `prefix` followed by the position ("sec" and 3 give "sec3").
    int AddNumberedNode(std::string_view parent_key, std::string_view prefix, int position,
                        std::string_view text, int image = -1, int selected_image = -1);
    // Adds the resource leaf `position` under the type node keyed `type_key`: its key
    // is the type's key, "r" and the position; its tag is kResourceLeafTag; it has no
    // image.
    int AddResourceLeaf(const std::string& type_key, int position, std::string_view caption);
    bool IsValid(int handle) const {
        return handle > 0 && static_cast<size_t>(handle) <= nodes_.size();
    }
    const TreeNode& Node(int handle) const { return nodes_[static_cast<size_t>(handle) - 1]; }

    // Expands the node and, with `sort`, orders its children by caption ignoring case.
    void ExpandEx(std::string_view key, bool sort = false);
    // Orders the children of the node by caption ignoring case, without expanding it.
    void SortChildrenEx(std::string_view key);
    void SetCaption(int handle, std::string_view caption);
    void Clear();

    const std::vector<int>& Roots() const { return roots_; }
    const std::vector<int>& Children(int handle) const {
        return handle == 0 ? roots_ : Node(handle).children;
    }
    // Position of a node under its parent.
    int Row(int handle) const;
    size_t Count() const { return nodes_.size(); }
    // Visits every node depth-first in display order.
    template <typename F>
    void Walk(F&& f) const {
        WalkFrom(roots_, 0, f);
    }

    uint64_t Generation() const { return generation_; }

  private:
    template <typename F>
    void WalkFrom(const std::vector<int>& handles, int depth, F& f) const {
        for (int h : handles) {
            f(h, depth);
            WalkFrom(Node(h).children, depth + 1, f);
        }
    }

    std::vector<TreeNode> nodes_;
    std::vector<int> roots_;
    std::unordered_map<std::string, int> by_key_;
    uint64_t generation_ = 0;
};

}  // namespace ostrel
