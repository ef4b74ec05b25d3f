#include "app/FolderIndex.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "core/Text.h"

namespace ostrel {

FolderIndex::FolderIndex(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        entries_.emplace_back(AsciiLower(entry), entry);
    }
    std::sort(entries_.begin(), entries_.end());
}

std::string FolderIndex::Find(std::string_view name) const {
    if (name.empty() || name.find('/') != std::string_view::npos) return {};
    const std::string want = AsciiLower(std::string(name));
    const bool any_extension = want.find('.') == std::string::npos;
    std::string best;
    auto consider = [&best](const std::string& stored) {
        if (best.empty() || stored < best) best = stored;
    };
    // Entries equal to `want`, then (sorted right behind them) those starting "want.".
    auto it =
        std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(want, std::string()));
    for (; it != entries_.end() && it->first == want; ++it)
        consider(it->second);
    if (any_extension) {
        const std::string prefix = want + ".";
        it = std::lower_bound(entries_.begin(), entries_.end(),
                              std::make_pair(prefix, std::string()));
        for (; it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
            consider(it->second);
    }
    return best;
}

}  // namespace ostrel
