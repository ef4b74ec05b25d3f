#include "pe/PeResourceLocator.h"

#include "core/NameTables.h"
#include "pe/PeInfo.h"

namespace ostrel {

int PeResourceLocator::LocatorCount() const {
    return pe_.ResourceNameCount();
}

int32_t PeResourceLocator::TypeOf(int leaf_position) const {
    return static_cast<int32_t>(pe_.ResourceTypeID_2(pe_.ResourceName_Type(leaf_position)));
}

std::optional<ResourceLocation> PeResourceLocator::LocateResource(int position) const {
    if (position < 1 || position > pe_.ResourceNameCount()) return std::nullopt;
    ResourceLocation location;
    location.type = TypeOf(position);
    location.name = pe_.ResourceName(position);
    const auto languages = pe_.ResourceLanguagesOf(position, 1);
    if (!languages.empty()) {
        const auto& first = languages.front();
        location.size = first.data.size;
        location.offset = pe_.ResourceDataOffset(first.data.data_rva, false);
        location.language = first.language;
        location.code_page = first.data.code_page;
    }
    return location;
}

std::optional<ResourceLocation> PeResourceLocator::LocateResourceByTypeAndName(
    int32_t type, std::string_view name) const {
    uint32_t size = 0;
    int64_t offset = 0;
    if (!pe_.FindResourceData(static_cast<uint32_t>(type), name, size, offset)) return std::nullopt;
    ResourceLocation location;
    location.type = type;
    location.name = std::string(name);
    location.size = size;
    location.offset = offset;
    return location;
}

std::vector<ResourceLocation> PeResourceLocator::Languages(int leaf_position) const {
    std::vector<ResourceLocation> languages;
    const int32_t type = TypeOf(leaf_position);
    int item = 0;
    for (const auto& language : pe_.ResourceLanguagesOf(leaf_position)) {
        ResourceLocation location;
        location.type = type;
        location.size = language.data.size;
        location.offset = pe_.ResourceDataOffset(language.data.data_rva, false);
        location.language = language.language;
        location.code_page = language.data.code_page;
        location.language_text = LanguageText(language.language);
        location.item = ++item;
        languages.push_back(std::move(location));
    }
    return languages;
}

std::optional<ResourceLocation> PeResourceLocator::LocateLanguage(int leaf_position,
                                                                  int item) const {
    ResourceLocation location;
    location.name = pe_.ResourceName(leaf_position);
    const auto language = pe_.ResourceLanguageOf(leaf_position, item);
    if (!language) return location;
    location.type = TypeOf(leaf_position);
    location.size = language->data.size;
    location.offset = pe_.ResourceDataOffset(language->data.data_rva, true);
    location.language = language->language;
    location.code_page = language->data.code_page;
    location.item = item;
    return location;
}

std::optional<int32_t> PeResourceLocator::StringBlock(int leaf_position) const {
    return DecimalName(pe_.ResourceName(leaf_position));
}

}  // namespace ostrel
