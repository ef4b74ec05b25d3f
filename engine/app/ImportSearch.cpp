#include "app/ImportSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "app/Context.h"
#include "app/NodeClick.h"
#include "core/SizeText.h"
#include "formats/ModuleTables.h"
#include "pe/FileVersion.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

constexpr std::string_view kModuleTitle = "Ostrel";
constexpr std::string_view kListTitle = "Quarn Ostrel";
constexpr std::string_view kImportListTag = "imp_modules";

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

struct Entry {
    std::string name;
    std::string key;  // folded, for ordering
};

bool ByKey(const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.name < b.name;
}

std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = Fold(c);
    return out;
}

// Lists `folder` (without "." entries); `keep` decides for each name whether it is
// taken. Stops early when `stop` answers true; false then.
bool ListFolder(const std::string& folder, const std::function<bool()>& stop, size_t cap,
                const std::function<bool(const std::string&)>& keep, std::vector<Entry>& out) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return true;
    while (const dirent* e = ::readdir(dir.get())) {
        if (stop && stop()) return false;
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (!keep(name)) continue;
        out.push_back({name, Folded(name)});
        if (out.size() >= cap) break;
    }
    std::sort(out.begin(), out.end(), ByKey);
    return true;
}

// The question for an imported module named `name`: load it when it lies beside
// the file or in the system folder, else search the side-by-side store for it.
ModuleRequest ModuleByName(Context& ctx, const std::string& name) {
    ModuleRequest request;
    if (ctx.module_search.File_isValid(name)) {
        if (ctx.host.MessageBox("Load " + name + "?", kModuleTitle, MsgIcon::Question,
                                MsgButtons::YesNo) != MsgAnswer::Yes)
            return {};
        request.kind = ModuleRequest::Kind::Load;
        request.path = ctx.module_search.File_GetFullname(name);
        return request;
    }
    if (ctx.host.MessageBox("Module " + name + " not found. Search for it?", {}, MsgIcon::Question,
                            MsgButtons::YesNo) != MsgAnswer::Yes)
        return {};
    request.kind = ModuleRequest::Kind::Search;
    request.name = name;
    request.search_root = WithSlash(SideBySideFolder(ctx.windows_folder));
    return request;
}

}  // namespace

ModuleRequest ImportNodeDblClick(Context& ctx, int handle) {
    if (!ctx.tree.IsValid(handle)) return {};
    const int parent = ctx.tree.NodeParent(handle);
    if (parent <= 0 || ctx.tree.GetNodeKey(parent) != "imp") return {};
    const int position = ctx.tree.Node(handle).position;
    if (ctx.file.GetFileType() != fmt::kPE || !ctx.pe) return {};
    const std::string name = ctx.pe->ImportModuleName(position);
    if (name.empty()) return {};
    return ModuleByName(ctx, name);
}

ModuleRequest ImportListDblClick(Context& ctx, size_t row) {
    if (ctx.list.Tag() != kImportListTag || row >= ctx.list.Count()) return {};
    const std::string name = ctx.list.Field(row, 0);
    const std::string& path = ctx.list.Field(row, 1);
    // The path column holds a file name only for a module that was found.
    if (path == kModuleNotFound || path.empty()) {
        if (name.empty()) return {};
        return ModuleByName(ctx, name);
    }
    const std::string question = "Try to load '" + name + "' ?";
    if (ctx.host.MessageBox(question, kListTitle, MsgIcon::Question, MsgButtons::YesNoCancel) !=
        MsgAnswer::Yes)
        return {};
    ModuleRequest request;
    request.kind = ModuleRequest::Kind::Load;
    request.path = path;
    return request;
}

std::string SideBySideFolder(const std::string& windows_folder) {
    const std::string base = WithSlash(windows_folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
    std::string best;
    if (dir) {
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string name = e->d_name;
            if (Folded(name) != "winsxs") continue;
            struct stat st {};
            if (::stat((base + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            // Two spellings side by side: prefer the Windows one, then the smaller name.
            if (best.empty() || name == "WinSxS" || (best != "WinSxS" && name < best)) best = name;
        }
    }
    return base + (best.empty() ? "WinSxS" : best);
}

bool ModuleNameMatches(std::string_view pattern, std::string_view name) {
    // Greedy match with one resume point for the last "*": linear in practice,
    // at most |pattern| * |name| steps.
    size_t p = 0, n = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

size_t SearchSubfolders(const std::string& folder, const std::string& name,
                        const std::function<void(ModuleLocation)>& found,
                        const std::function<bool()>& stop, const SearchLimits& limits) {
    if (name.empty() || name.find('/') != std::string::npos) return 0;
    const std::string root = WithSlash(folder);

    std::vector<Entry> subfolders;
    const bool listed = ListFolder(
        root, stop, limits.max_subfolders,
        [&root](const std::string& entry) {
            struct stat st {};
            return ::stat((root + entry).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        },
        subfolders);
    if (!listed) return 0;

    size_t count = 0;
    for (const Entry& sub : subfolders) {
        if (stop && stop()) break;
        const std::string path = root + sub.name + "/";
        std::vector<Entry> matches;
        struct stat st {};
        const bool complete = ListFolder(
            path, stop, limits.max_results - count,
            [&](const std::string& entry) {
                return ModuleNameMatches(name, entry) && ::stat((path + entry).c_str(), &st) == 0 &&
                       S_ISREG(st.st_mode);
            },
            matches);
        for (const Entry& match : matches) {
            if (stop && stop()) return count;
            ModuleLocation location;
            location.folder = path;
            location.file = match.name;
            location.size = ::stat((path + match.name).c_str(), &st) == 0
                                ? static_cast<uint64_t>(st.st_size)
                                : 0;
            location.version = GetFileVersionInformation(path + match.name);
            ++count;
            if (found) found(std::move(location));
        }
        if (!complete || count >= limits.max_results) break;
    }
    return count;
}

std::vector<std::string> SearchRowFields(const ModuleLocation& location,
                                         const NumberFormat& numbers) {
    return {location.folder, location.version,
            SizeText(static_cast<int64_t>(std::min<uint64_t>(location.size, INT64_MAX)), numbers)};
}

std::string SearchRowPath(const ModuleLocation& location) {
    return location.folder + location.file;
}

std::string SearchCaptionText(std::string_view name) {
    return "Search: " + std::string(name);
}

std::string LocationsFoundText(size_t count) {
    return std::to_string(count) + " Locations found";
}

}  // namespace ostrel
