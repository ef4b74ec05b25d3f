// Where a module named by an import table lies on disk. The readers and views
// ask; the session answers, as it knows the folders to look in.
#pragma once

#include <string>

namespace ostrel {

class ModuleFinder {
  public:
    virtual ~ModuleFinder() = default;
    // The path of the module file: beside the loaded file, then in the system
    // folder; the name itself when neither has it.
    virtual std::string File_GetFullname(const std::string& moduleName) const = 0;
    // Whether that path names a regular file.
    virtual bool File_isValid(const std::string& moduleName) const = 0;
};

}  // namespace ostrel
