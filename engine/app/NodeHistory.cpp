#include "app/NodeHistory.h"

namespace ostrel {

void NodeHistory::Visit(const std::string& key) {
    if (!keys_.empty() && keys_[current_] == key) return;
    if (!keys_.empty()) keys_.resize(current_ + 1);
    keys_.push_back(key);
    if (keys_.size() > kMaxSteps) keys_.erase(keys_.begin());
    current_ = keys_.size() - 1;
}

std::string NodeHistory::Back() {
    if (!CanGoBack()) return {};
    return keys_[--current_];
}

std::string NodeHistory::Forward() {
    if (!CanGoForward()) return {};
    return keys_[++current_];
}

void NodeHistory::Clear() {
    keys_.clear();
    current_ = 0;
}

}  // namespace ostrel
