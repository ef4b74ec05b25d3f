#include "app/DataStreams.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>

namespace ostrel {

namespace {
constexpr uint32_t kStreamData = 1;
constexpr uint32_t kStreamAlternateData = 4;
constexpr std::string_view kUserPrefix = "user.";
// Extended attribute values are at most 64 KiB on the common file systems.
constexpr ssize_t kMaxValue = 1 << 20;
}  // namespace

std::string StreamTypeName(uint32_t type) {
    static constexpr const char* kNames[] = {
        "Invalid",   "::DATA$",       "Extended Data", "Security Data", "Alternate Data",
        "Hard Link", "Proprety Data", "Object ID",     "Reparse Data",  "Sparse Block",
    };
    return type < std::size(kNames) ? kNames[type] : "";
}

std::string StreamAttributeName(uint32_t value) {
    switch (value) {
        case 0:
            return "Normal Attribute";
        case 1:
            return "Modified when Read";
        case 2:
            return "Contains Security";
        case 4:
            return "Contains Propreties";
        case 8:
            return "Sparse Attribute";
        default:
            return "";
    }
}

std::vector<StreamRecord> EnumerateStreams(const std::string& path) {
    std::vector<StreamRecord> out;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return out;

    StreamRecord main;
    main.id = StreamTypeName(kStreamData);
    main.attributes = StreamAttributeName(0);
    main.size = static_cast<uint32_t>(st.st_size);
    main.main_stream = true;
    out.push_back(std::move(main));

    const ssize_t list_size = ::listxattr(path.c_str(), nullptr, 0);
    if (list_size <= 0) return out;
    std::string names(static_cast<size_t>(list_size), '\0');
    const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
    if (got <= 0) return out;
    names.resize(static_cast<size_t>(got));

    std::vector<std::string> user;
    for (size_t start = 0; start < names.size();) {
        const size_t end = std::min(names.find('\0', start), names.size());
        std::string name = names.substr(start, end - start);
        if (name.size() > kUserPrefix.size() &&
            name.compare(0, kUserPrefix.size(), kUserPrefix) == 0)
            user.push_back(std::move(name));
        start = end + 1;
    }
    std::sort(user.begin(), user.end());
    for (const auto& name : user) {
        StreamRecord rec;
        rec.name = ":" + name.substr(kUserPrefix.size());
        rec.id = StreamTypeName(kStreamAlternateData);
        rec.attributes = StreamAttributeName(0);
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size > 0 && size <= kMaxValue) {
            rec.value.resize(static_cast<size_t>(size));
            const ssize_t n =
                ::getxattr(path.c_str(), name.c_str(), rec.value.data(), rec.value.size());
            rec.value.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
        rec.size = static_cast<uint32_t>(std::max<ssize_t>(size, 0));
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace ostrel
