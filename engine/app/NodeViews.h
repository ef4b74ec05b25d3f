// What clicking a node shows, taken as a value: the dump tool, the tests and the
// fuzzer walk every node of a tree with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/DetailList.h"

namespace ostrel {

class Context;

struct NodeViewResult {
    std::string key;
    std::optional<DetailList> list;  // absent when the list is hidden or has no columns
    // The hex pane's bytes, when it is shown; they stay valid until the next click or load.
    std::optional<std::span<const uint8_t>> hex;
    bool resource = false;  // the resource viewer took over
};

// The bytes the hex view pane shows now (empty when there are none).
std::span<const uint8_t> HexBytes(const Context& ctx);

// Clicks the node as a user would right after the file was loaded (hex view
// hidden and empty) and returns what is shown; the list moves into the result.
NodeViewResult ViewOfNode(Context& ctx, int handle);

}  // namespace ostrel
