// The resources of a PE file as the resource viewer reaches them: a leaf is a
// name of the resource directory (its position among the names of all types),
// and each name has its languages. Answers from the reader's type and name
// levels and the file; the reader keeps no state of what was asked.
#pragma once

#include "core/ResourceLocation.h"

namespace ostrel {

class clsPE_Info;

class PeResourceLocator : public ResourceLocator {
  public:
    explicit PeResourceLocator(const clsPE_Info& pe) : pe_(pe) {}

    // The names, all types together.
    int LocatorCount() const override;
    // The name's type and text, and its first language (no data for a name without
    // languages).
    std::optional<ResourceLocation> LocateResource(int position) const override;
    // The first type of that number, its first name of that text, that name's first
    // language; nothing when that name has no language.
    std::optional<ResourceLocation> LocateResourceByTypeAndName(
        int32_t type, std::string_view name) const override;

    bool NumbersLanguages() const override { return true; }
    // Each language of the name, `item` its language position, `name` left empty
    // (a long name is not copied for each of many languages); none for a name
    // without languages.
    std::vector<ResourceLocation> Languages(int leaf_position) const override;
    // The name's type and text with the data of the language at `item`; type, size
    // and offset 0 for a position outside its languages. Converting the data's
    // address says "No Sections Loaded" where the reader says so.
    std::optional<ResourceLocation> LocateLanguage(int leaf_position, int item) const override;
    std::optional<int32_t> StringBlock(int leaf_position) const override;

    ResourceConventions Conventions() const override {
        return {StringLayout::Wide, AcceleratorLayout::Wide, true};
    }

  private:
    // The type number of the name's type (its stored id).
    int32_t TypeOf(int leaf_position) const;

    const clsPE_Info& pe_;
};

}  // namespace ostrel
