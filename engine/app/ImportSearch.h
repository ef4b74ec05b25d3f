// Jumping to an imported module: what a double-click on an imported module node or
// on a row of the import-module list offers, and the search for copies of a module
// in the side-by-side store (the direct subfolders of <Windows folder>/WinSxS).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Context;
struct NumberFormat;

// What the window does after the user answered the question of a double-click.
struct ModuleRequest {
    enum class Kind { None, Load, Search };
    Kind kind = Kind::None;
    std::string path;         // Load: the file to load (with the recent-file entry)
    std::string name;         // Search: the module name searched for
    std::string search_root;  // Search: the folder whose direct subfolders are searched
};

// Double-click on tree node `handle`: for an imported module of a PE file asks
// "Load <name>?" when the module lies beside the file or in the system folder,
// otherwise "Module <name> not found. Search for it?". Anything else asks nothing.
ModuleRequest ImportNodeDblClick(Context& ctx, int handle);

// Double-click on row `row` of the detail list: on the import-module list asks
// "Try to load '<name>' ?" and, on Yes, loads the row's path text. A row whose
// module was not found asks as a double-click on its tree node does.
ModuleRequest ImportListDblClick(Context& ctx, size_t row);

// The side-by-side store below `windows_folder`: its "WinSxS" folder, whose name is
// matched without regard to letter case (Wine keeps it as "winsxs").
std::string SideBySideFolder(const std::string& windows_folder);

// File-name matching as the Windows shell does it, without regard to ASCII letter
// case: "*" stands for any run of characters, "?" for any one character.
bool ModuleNameMatches(std::string_view pattern, std::string_view name);

// One copy of the module found by the walk.
struct ModuleLocation {
    std::string folder;   // the subfolder, ending in "/"
    std::string file;     // the matched file's own name (its letter case may differ)
    std::string version;  // "major.minor.build.revision", "0.0.0.0" without version data
    uint64_t size = 0;
};

struct SearchLimits {
    size_t max_subfolders = 1 << 18;
    size_t max_results = 1 << 16;
};

// Looks for `name` in every direct subfolder of `folder`, subfolders in name order
// and matches in name order; deeper folders are not visited, nor entries whose name
// starts with ".". Only regular files match. `found` receives each copy as soon as
// its version text is read; `stop` is asked before every folder entry and ends the
// walk when it answers true. Returns the number of copies found.
size_t SearchSubfolders(const std::string& folder, const std::string& name,
                        const std::function<void(ModuleLocation)>& found,
                        const std::function<bool()>& stop = {}, const SearchLimits& limits = {});

// The row of the search window: folder, version, byte-size text.
std::vector<std::string> SearchRowFields(const ModuleLocation& location,
                                         const NumberFormat& numbers);
// The path the Load button loads for a row.
std::string SearchRowPath(const ModuleLocation& location);

// "Search: <name>" and "<n> Locations found".
std::string SearchCaptionText(std::string_view name);
std::string LocationsFoundText(size_t count);

}  // namespace ostrel
