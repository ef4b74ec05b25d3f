// The reader of compiled resource files (.res): the records one after another,
// each behind a header of its own, as a list of resources (1-based).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ResourceLocation.h"

namespace ostrel {

class ReadContext;
class ViewContext;
class clsFile;
struct NodeView;
struct TreeNode;

class clsRes_Info : public ResourceLocator {
  public:
    // Walks the loaded file; false when the walk failed.
    bool GetFileInfo(ReadContext& ctx);
    // The walk itself; returns the number of entries.
    int EnumResourceTypes(clsFile& file);

    int ResourceCount() const { return static_cast<int>(entries_.size()); }
    // The type number; 0 for a type given by name.
    uint32_t ResourceTypeID(int index) const;
    // The resource number in decimal, or the name of a resource named by text.
    std::string ResourceName(int index) const;
    // "Icon", "Other (240)", or the name of a type given by name.
    std::string ResourceType(int index) const;
    std::string ResourceLanguage(int index) const;
    uint16_t ResourceLanguageID(int index) const;
    // File offset of the data: the header's position plus its size.
    int64_t ResourceOffset(int index) const;
    uint32_t ResourceSize(int index) const;
    int64_t ResourceHeaderPosition(int index) const;

    int LocatorCount() const override { return ResourceCount(); }
    std::optional<ResourceLocation> LocateResource(int position) const override;
    // The resource in its one language ("Standard" when it has no name).
    std::vector<ResourceLocation> Languages(int leaf_position) const override;
    // The number the name starts with (0 when it starts with none).
    std::optional<int32_t> StringBlock(int leaf_position) const override;
    // Menus are 32-bit templates as in PE files, and described the same way.
    ResourceConventions Conventions() const override {
        return {StringLayout::Wide, AcceleratorLayout::Wide, true};
    }

  private:
    struct Entry {
        uint32_t type_field = 0;  // 0 for a type given by name
        uint32_t name_field = 0;  // 0 for a name given by text
        std::string type_text;
        std::string name_text;  // a name given by text
        uint16_t language = 0;
        int64_t header_position = 0;
        uint32_t data_size = 0, header_size = 0;
    };
    const Entry* At(int index) const {
        return index >= 1 && static_cast<size_t>(index) <= entries_.size()
                   ? &entries_[static_cast<size_t>(index) - 1]
                   : nullptr;
    }

    std::vector<Entry> entries_;
};

// The tree of the loaded .res file (ResTree.cpp): the "res" group with a node per
// type and the resources under their types.
void BuildResTree(ViewContext& ctx);

// The view of the file's "Header" node (ResHeader.cpp): the fields of the empty
// record a compiled resource file opens with, whether it is that record, and the
// number of resource records behind it.
void ResHeaderView(ViewContext& ctx, const TreeNode& node, NodeView& out);

}  // namespace ostrel
