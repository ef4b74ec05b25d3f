// LE/LX resource table and the search for the fixed version block.
#include "formats/LeInfo.h"

#include "core/FileImage.h"
#include "core/LittleEndian.h"
#include "core/NameTables.h"

namespace ostrel {

namespace {
constexpr int kResourceTable = 0x50, kResourceCount = 0x54, kVersionResource = 0xB8;
constexpr int64_t kResourceRecord = 14;
constexpr uint32_t kVersionType = 16;

template <typename List>
bool Valid(const List& list, int index) {
    return index >= 1 && static_cast<size_t>(index) <= list.size();
}
}  // namespace

void clsLE_Info::CountType(uint32_t type) {
    for (ResourceType& t : resource_types_) {
        if (t.type != type) continue;
        ++t.count;
        return;
    }
    resource_types_.push_back({type, 1});
}

void clsLE_Info::ReadResources(clsFile& file) {
    const auto count = static_cast<int32_t>(Dword(kResourceCount));
    if (count <= 0) return;
    int64_t pos = header_offset_ + Dword(kResourceTable);
    for (int32_t i = 0; i < count && resources_.size() < kMaxTableEntries; ++i) {
        uint8_t raw[kResourceRecord] = {};
        if (file.MemoryCopy(raw, pos, kResourceRecord) != 0) break;
        Resource r;
        r.type = Le16(raw, 0);
        r.name = Le16(raw, 2);
        r.size = Le32(raw, 4);
        r.object = Le16(raw, 8);
        r.offset = Le32(raw, 10);
        resources_.push_back(r);
        CountType(r.type);
        pos += kResourceRecord;
    }
}

void clsLE_Info::ReadVersion(clsFile& file) {
    // The version resource's offset field; 0 means: search from the start of the file.
    if (version_.Search(file, Dword(kVersionResource))) CountType(kVersionType);
}

uint32_t clsLE_Info::ResourceTypeID(int index) const {
    return Valid(resources_, index) ? resources_[static_cast<size_t>(index) - 1].type : 0;
}

std::string clsLE_Info::ResourceName(int index) const {
    return Valid(resources_, index)
               ? std::to_string(resources_[static_cast<size_t>(index) - 1].name)
               : "n/a";
}

uint32_t clsLE_Info::ResourceSize(int index) const {
    return Valid(resources_, index) ? resources_[static_cast<size_t>(index) - 1].size : 0;
}

uint32_t clsLE_Info::ResourceOffset(int index) const {
    return Valid(resources_, index) ? resources_[static_cast<size_t>(index) - 1].offset : 0;
}

uint16_t clsLE_Info::ResourceObject(int index) const {
    return Valid(resources_, index) ? resources_[static_cast<size_t>(index) - 1].object : 0;
}

uint32_t clsLE_Info::ResourceTypeTypeID(int index) const {
    return Valid(resource_types_, index) ? resource_types_[static_cast<size_t>(index) - 1].type : 0;
}

std::string clsLE_Info::ResourceTypeName(int index) const {
    if (!Valid(resource_types_, index)) return "n/a ERROR";
    const uint32_t type = resource_types_[static_cast<size_t>(index) - 1].type;
    std::string name = WindowsResourceTypeName(type);
    return name.empty() ? "Other (" + std::to_string(type) + ")" : name;
}

uint32_t clsLE_Info::ResourceType_EntrieCount(int index) const {
    return Valid(resource_types_, index) ? resource_types_[static_cast<size_t>(index) - 1].count
                                         : 0;
}

std::optional<ResourceLocation> clsLE_Info::LocateResource(int position) const {
    if (!Valid(resources_, position)) return std::nullopt;
    ResourceLocation location;
    location.type = static_cast<int32_t>(ResourceTypeID(position));
    location.name = ResourceName(position);
    location.size = ResourceSize(position);
    location.offset = 0;
    return location;
}

}  // namespace ostrel
