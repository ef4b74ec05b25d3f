#include "core/ResourceLocation.h"

#include <charconv>

namespace ostrel {

std::optional<ResourceLocation> ResourceLocator::LocateResourceByTypeAndName(
    int32_t type, std::string_view name) const {
    auto index = by_type_and_name_.find(type);
    if (index == by_type_and_name_.end()) {
        std::unordered_map<std::string, int> names;
        const int count = LocatorCount();
        for (int i = 1; i <= count; ++i) {
            const auto location = LocateResource(i);
            if (location && location->type == type) names.try_emplace(location->name, i);
        }
        index = by_type_and_name_.emplace(type, std::move(names)).first;
    }
    const auto found = index->second.find(std::string(name));
    if (found == index->second.end()) return std::nullopt;
    return LocateResource(found->second);
}

std::vector<ResourceLocation> ResourceLocator::Languages(int leaf_position) const {
    ResourceLocation location = LocateResource(leaf_position).value_or(ResourceLocation{});
    location.language_text = "Standard";
    location.item = leaf_position;
    return {std::move(location)};
}

std::optional<int32_t> ResourceLocator::StringBlock(int leaf_position) const {
    const auto location = LocateResource(leaf_position);
    return location ? DecimalName(location->name) : std::nullopt;
}

std::optional<int32_t> DecimalName(std::string_view text) {
    int32_t value = 0;
    if (text.empty() || text.size() > 9) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.front() == '-')
        return std::nullopt;
    return value;
}

}  // namespace ostrel
