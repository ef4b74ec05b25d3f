// The nodes a session showed one after the other, for the window's back and
// forward steps: node keys with a current position.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrel {

class NodeHistory {
  public:
    // The node `key` was shown by a click: it follows the current one, and the steps
    // forward from there go. The node shown already adds nothing.
    void Visit(const std::string& key);
    bool CanGoBack() const { return current_ > 0; }
    bool CanGoForward() const { return current_ + 1 < keys_.size(); }
    // Moves one step and returns the key of the node to show there; empty when
    // there is no step that way.
    std::string Back();
    std::string Forward();
    void Clear();

    // The steps kept at most; the oldest go first.
    static constexpr size_t kMaxSteps = 1000;

  private:
    std::vector<std::string> keys_;
    size_t current_ = 0;  // index into keys_ when it is not empty
};

}  // namespace ostrel
