// The node-click dispatch: what selecting a tree node shows. ViewOf works the view
// out as a value; NodeClick shows it in the session's list, view state and
// resource viewer, as a click does.
#pragma once

#include <string_view>

#include "core/AnalysisTree.h"
#include "core/ViewState.h"

namespace ostrel {

class Context;

// The view of the node `handle` (an empty view for no node). It changes nothing of
// the session: a resource leaf names its resource, which NodeClick then shows.
// What the view's reading records as a message is shown as it is recorded.
NodeView ViewOf(Context& ctx, int handle);

// What a node click does to the whole-file hex pane: a view that brings bytes of its
// own ends it (a click in the tree), or the pane goes on showing the whole file (the
// node of the bytes selected there). The resource viewer always ends it.
enum class WholeFile { Ends, Stays };

// Shows the view of the node `handle` in the detail list and view state, as a click
// on it does.
void NodeClick(Context& ctx, int handle, WholeFile whole_file = WholeFile::Ends);
// The same with the view ViewOf made for that node, which is not made again.
void ShowNodeView(Context& ctx, int handle, NodeView shown, WholeFile whole_file = WholeFile::Ends);
// The same for the node with that key (nothing when there is none).
void NodeClickKey(Context& ctx, std::string_view key);

// Adds the node "diagnostics" ("Diagnostics") after the others when the load or the
// views shown so far recorded damage or a failure and the tree has no such node yet.
// Its view lists every report with the structure and the bytes it is about. Returns
// the node (0 when there is none).
inline constexpr std::string_view kDiagnosticsKey = "diagnostics";
int AddDiagnosticsNode(Context& ctx);

// The show-hex switch of the main window.
void ShowHex(Context& ctx, bool visible);

// Shows the whole loaded file in the hex pane (the resource viewer gives way to the
// list), or gives the pane back to the view of the node shown.
void ShowWholeFile(Context& ctx, bool on);
// The bytes the whole-file pane shows: all of the file image.
HexContent WholeFileContent(const Context& ctx);

}  // namespace ostrel
