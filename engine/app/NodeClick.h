// The node-click dispatch: decides what selecting a tree node shows.
#pragma once

#include <string_view>

#include "core/AnalysisTree.h"

namespace ostrel {

class Context;

// Fills the detail list and view state for the node `handle`, as a click on it does.
void NodeClick(Context& ctx, int handle);
// The same for the node with that key (nothing when there is none).
void NodeClickKey(Context& ctx, std::string_view key);

// The show-hex switch of the main window.
void ShowHex(Context& ctx, bool visible);

}  // namespace ostrel
