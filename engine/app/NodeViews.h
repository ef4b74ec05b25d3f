// What a node shows, taken as a value in the form the dump tool, the tests and the
// fuzzer use as they walk every node of a tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/DetailList.h"
#include "core/Diagnostics.h"
#include "core/Progress.h"
#include "core/ViewState.h"

namespace ostrel {

class Context;
class ViewContext;

struct NodeViewResult {
    std::string key;
    std::optional<DetailList> list;    // absent when the list is hidden or has no columns
    std::optional<DetailList> fields;  // the field view; absent when the node has none
    // The hex pane's bytes, when it is shown: in the file image (valid until the next
    // load) or in `hex_content`.
    std::optional<std::span<const uint8_t>> hex;
    HexContent hex_content;
    bool resource = false;  // the resource viewer took over
    // The lists would take more than the session's view budget: rows are missing.
    bool over_budget = false;
};

// The bytes of `hex` (empty when there are none).
std::span<const uint8_t> HexBytes(const ViewContext& ctx, const HexContent& hex);
// What the hex view pane shows now: the whole file or the view's bytes.
HexContent ShownHex(const Context& ctx);
// The bytes the hex view pane shows now, and what keeps them alive (a window that
// holds it may go on drawing them while the session moves on).
std::span<const uint8_t> HexBytes(const Context& ctx);
std::shared_ptr<const void> HexOwner(const Context& ctx);

// Runs node views without showing anything: what their reading records is dropped
// when it ends, and the progress indicator stays still. For passes over every node
// (where a byte lies, the comparison of two files).
class QuietViews {
  public:
    explicit QuietViews(Context& ctx);
    ~QuietViews();
    QuietViews(const QuietViews&) = delete;
    QuietViews& operator=(const QuietViews&) = delete;

    NodeView Of(int handle);

  private:
    Context& ctx_;
    Diagnostics diagnostics_;
    Progress::Quiet progress_;
};

// The view of the node (ViewOf). A resource leaf is also shown in the session's
// resource viewer, as a click shows it, for what that viewer holds.
NodeViewResult ViewOfNode(Context& ctx, int handle);

}  // namespace ostrel
