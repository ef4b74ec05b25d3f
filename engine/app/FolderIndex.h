// The names in a folder, read once, for look-ups that ignore case as Windows does.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

class FolderIndex {
  public:
    // Reads the names in `folder` ("." and ".." left out); an unreadable folder is empty.
    explicit FolderIndex(const std::string& folder);

    // The name as stored that equals `name` ignoring ASCII case; when `name` has no
    // dot, "name.*" matches too. Of several matches the smallest name, so the answer
    // does not depend on the order the folder lists them. "" when none matches.
    std::string Find(std::string_view name) const;

  private:
    std::vector<std::pair<std::string, std::string>> entries_;  // lower-case, as stored; sorted
};

}  // namespace ostrel
