// The node-click dispatch table and the tree builders of the formats. Each
// format registers its views here; the dispatch and the load flow look them up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "core/AnalysisTree.h"
#include "core/ViewState.h"

namespace ostrel {

class Context;

// Fills the view of the node `node` (the detail list and the hex pane's bytes).
using NodeFill = std::function<void(Context& ctx, const TreeNode& node, NodeView& out)>;
// Shows the resource leaf `leaf` in the session's resource viewer.
using ResourceShow = std::function<void(Context& ctx, const TreeNode& leaf)>;
// Reads the loaded file with the format's reader and adds its part of the tree.
using TreeBuilder = std::function<void(Context& ctx)>;

struct ChildViews {
    HexMode hex = HexMode::Hidden;
    NodeFill fill;
};

struct FormatEntry {
    std::string key;  // top-level node added before the builder runs; empty for none
    int image = -1;
    TreeBuilder build;
};

class ViewRegistry {
  public:
    // A top-level node's view; the hex view is hidden before it runs.
    void AddTopLevel(const std::string& key, NodeFill fill) { top_[key] = std::move(fill); }
    // The view of every child of the node keyed `parent_key`.
    void AddChildren(const std::string& parent_key, HexMode hex, NodeFill fill) {
        children_[parent_key] = ChildViews{hex, std::move(fill)};
    }
    // The same for files of one format only; it takes precedence over the view of
    // every format (PE, NE and LE files share keys such as "exp_imp" and "imp").
    void AddChildren(int32_t format, const std::string& parent_key, HexMode hex, NodeFill fill) {
        format_children_[{format, parent_key}] = ChildViews{hex, std::move(fill)};
    }
    // The field view of a top-level node, and of every child of the node keyed
    // `parent_key` (for every format, or for files of one format only, which takes
    // precedence). A field fill writes the view's `fields`, nothing else.
    void AddTopLevelFields(const std::string& key, NodeFill fill) {
        top_fields_[key] = std::move(fill);
    }
    void AddChildFields(const std::string& parent_key, NodeFill fill) {
        child_fields_[parent_key] = std::move(fill);
    }
    void AddChildFields(int32_t format, const std::string& parent_key, NodeFill fill) {
        format_child_fields_[{format, parent_key}] = std::move(fill);
    }
    void AddFormat(int32_t code, FormatEntry entry) { formats_[code] = std::move(entry); }
    // Shows a resource leaf in the resource viewer pane (the session's, with its
    // language selection).
    void SetResourceViewer(ResourceShow show) { resource_ = std::move(show); }

    const NodeFill* TopLevel(const std::string& key) const {
        auto it = top_.find(key);
        return it == top_.end() ? nullptr : &it->second;
    }
    const ChildViews* Children(const std::string& parent_key) const {
        auto it = children_.find(parent_key);
        return it == children_.end() ? nullptr : &it->second;
    }
    // The view of a child of `parent_key` in a file of format `format`.
    const ChildViews* Children(const std::string& parent_key, int32_t format) const {
        auto it = format_children_.find({format, parent_key});
        return it == format_children_.end() ? Children(parent_key) : &it->second;
    }
    const NodeFill* TopLevelFields(const std::string& key) const {
        auto it = top_fields_.find(key);
        return it == top_fields_.end() ? nullptr : &it->second;
    }
    // The field view of a child of `parent_key` in a file of format `format`.
    const NodeFill* ChildFields(const std::string& parent_key, int32_t format) const {
        auto it = format_child_fields_.find({format, parent_key});
        if (it != format_child_fields_.end()) return &it->second;
        auto all = child_fields_.find(parent_key);
        return all == child_fields_.end() ? nullptr : &all->second;
    }
    const FormatEntry* Format(int32_t code) const {
        auto it = formats_.find(code);
        return it == formats_.end() ? nullptr : &it->second;
    }
    const ResourceShow& ResourceViewer() const { return resource_; }

  private:
    std::map<std::string, NodeFill> top_;
    std::map<std::string, ChildViews> children_;
    std::map<std::pair<int32_t, std::string>, ChildViews> format_children_;
    std::map<std::string, NodeFill> top_fields_;
    std::map<std::string, NodeFill> child_fields_;
    std::map<std::pair<int32_t, std::string>, NodeFill> format_child_fields_;
    std::map<int32_t, FormatEntry> formats_;
    ResourceShow resource_;
};

// Registers the views and tree builders of every format the engine knows.
void RegisterBuiltinViews(ViewRegistry& registry);

}  // namespace ostrel
