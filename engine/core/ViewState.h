// What the right-hand side of the window shows after a node click: the detail
// list, the resource viewer or neither, and the hex view pane with its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

// Bytes for the hex view pane: a range of the file image, or bytes of their own
// (a data stream that is not part of the image).
struct HexContent {
    bool from_file = true;
    int64_t offset = 0;  // file offset of the first byte (also the first address shown)
    int64_t size = 0;
    // When !from_file; shared with whoever shows them.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    bool Empty() const { return size <= 0; }
};

// What a node's view does with the hex view pane: leaves it as it is, hides it, or
// shows it with the view's own bytes.
enum class HexMode { Unchanged, Hidden, Shown };

// What selecting a node shows, as a value: worked out from the analysis without
// changing it (NodeView ViewOf in the session), then shown by the window or
// written by the dump tool.
struct NodeView {
    std::string key;
    DetailList list;  // columns, rows and tag of the detail list
    // The node's stored fields, one row each (FieldList.h); no columns when the node
    // has no field view.
    DetailList fields;
    bool list_visible = true;
    HexMode hex = HexMode::Unchanged;
    HexContent hex_content;  // the pane's bytes when `hex` is Shown (empty: none)
    // A resource leaf: the resource viewer takes the list's place and shows the
    // resource at `resource_position` of the leaf's type.
    bool resource = false;
    int resource_position = 0;
    // The list and the field view would take more than the view budget the session
    // set (Context::view_budget): rows were left out.
    bool over_budget = false;
};

struct ViewState {
    std::string node_key;  // the node whose view is shown
    bool list_visible = true;
    bool resource_visible = false;
    std::string resource_key;
    bool hex_visible = false;
    HexContent hex;
    // The hex pane shows the whole loaded file, whatever the node views say, until a
    // node whose view brings bytes of its own is clicked or it is switched off;
    // `hex_visible` and `hex` keep what the view of the node shown asked for.
    bool whole_file = false;
    bool HexPaneVisible() const { return hex_visible || whole_file; }
    // Counts the views that put new bytes into the hex view pane (a click on a node
    // whose view shows the pane, a load); the pane starts at its top when it changes.
    uint64_t hex_shows = 0;
};

}  // namespace ostrel
