// Where a module named by an import table is found: beside the loaded file, then
// in the system folder. Each folder is read once and again only when it changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "app/FolderIndex.h"
#include "core/ModuleFinder.h"

namespace ostrel {

class clsFile;

class ModuleSearch : public ModuleFinder {
  public:
    // Looks beside the file `file` holds (whichever it is at the time of a look-up).
    explicit ModuleSearch(const clsFile& file) : file_(file) {}

    void SetSystemFolder(std::string folder) { system_folder_ = std::move(folder); }

    std::string File_GetFullname(const std::string& moduleName) const override;
    bool File_isValid(const std::string& moduleName) const override;

  private:
    const FolderIndex& Folder(const std::string& folder) const;

    const clsFile& file_;
    std::string system_folder_;
    // Folders read for look-ups, with their change time and when they were read
    // (seconds since 1970).
    struct FolderRead {
        int64_t changed;
        int64_t read;
        FolderIndex index;
    };
    mutable std::map<std::string, FolderRead> folders_;
};

}  // namespace ostrel
