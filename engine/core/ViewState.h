// What the right-hand side of the window shows after a node click: the detail
// list, the resource viewer or neither, and the hex view pane with its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// Bytes for the hex view pane: a range of the file image, or bytes of their own
// (a data stream that is not part of the image).
struct HexContent {
    bool from_file = true;
    int64_t offset = 0;  // file offset of the first byte (also the first address shown)
    int64_t size = 0;
    std::vector<uint8_t> bytes;  // when !from_file
    bool Empty() const { return size <= 0; }
};

struct ViewState {
    bool list_visible = true;
    bool resource_visible = false;
    std::string resource_key;
    bool hex_visible = false;
    HexContent hex;
    // Counts the views that put new bytes into the hex view pane (a click on a node
    // whose view shows the pane, a load); the pane starts at its top when it changes.
    uint64_t hex_shows = 0;
};

}  // namespace ostrel
