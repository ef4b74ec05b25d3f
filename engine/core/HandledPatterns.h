// The file patterns the program handles: the first filter of the open-file
// dialog, also listed by the signature manager.
#pragma once

#include <string>
#include <vector>

namespace ostrel {

// The 49 patterns ("*.exe", "*.dll", ...) in their fixed order.
const std::vector<std::string>& HandledPatterns();
// Every pattern followed by ";" ("*.exe;*.dll;...;*.res;").
std::string HandledPatternsJoined();

}  // namespace ostrel
