// Where a resource of a loaded file lies: the record every format reader with
// resources offers by resource position (1-based, the number after the last "r"
// of a resource node's key). The resource viewer copies the bytes through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct ResourceLocation {
    int32_t type = 0;    // type number; 0 for a type given by name
    std::string name;    // name text as resources are looked up by it ("1", "MAINICON")
    int64_t size = 0;    // bytes
    int64_t offset = 0;  // file offset of the data; 0 when the format gives none (LE, LX)
    std::optional<uint16_t> language;  // language ID where the format stores one (.res)
};

class ResourceLocator {
  public:
    virtual ~ResourceLocator() = default;

    virtual int LocatorCount() const = 0;
    // The resource at `position` (1-based); nothing for a position outside the list.
    virtual std::optional<ResourceLocation> LocateResource(int position) const = 0;

    // The first resource, counting from position 1, whose type number is `type` and
    // whose name text is `name` exactly (case-sensitive).
    std::optional<ResourceLocation> LocateResourceByTypeAndName(int32_t type,
                                                                std::string_view name) const {
        const int count = LocatorCount();
        for (int i = 1; i <= count; ++i) {
            auto location = LocateResource(i);
            if (location && location->type == type && location->name == name) return location;
        }
        return std::nullopt;
    }
};

}  // namespace ostrel
