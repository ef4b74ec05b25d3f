#include "app/ModuleSearch.h"

#include <sys/stat.h>

#include <ctime>

#include "core/FileImage.h"

namespace ostrel {

const FolderIndex& ModuleSearch::Folder(const std::string& folder) const {
    // A file's imports look up dozens of modules in the same two folders: each is read
    // once, and again when it changed since. A folder changed within a second of
    // being read may change again unseen within the same time stamp: read it anew.
    struct stat st {};
    const int64_t changed = ::stat(folder.c_str(), &st) == 0 ? int64_t{st.st_mtim.tv_sec} : -1;
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    auto it = folders_.find(folder);
    if (it == folders_.end() || it->second.changed != changed || it->second.read - changed < 2) {
        if (folders_.size() >= 16) folders_.clear();
        it = folders_.insert_or_assign(folder, FolderRead{changed, now, FolderIndex(folder)}).first;
    }
    return it->second.index;
}

std::string ModuleSearch::File_GetFullname(const std::string& moduleName) const {
    const std::string folder = file_.FilePath();
    std::string found = Folder(folder.empty() ? "." : folder).Find(moduleName);
    if (!found.empty()) return folder + found;
    if (!system_folder_.empty()) {
        found = Folder(system_folder_).Find(moduleName);
        if (!found.empty()) return system_folder_ + "/" + found;
    }
    return moduleName;
}

bool ModuleSearch::File_isValid(const std::string& moduleName) const {
    const std::string path = File_GetFullname(moduleName);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace ostrel
