// LE/LX resource table and the search for the fixed version block.
#include "formats/LeInfo.h"

#include "core/FileImage.h"
#include "core/LittleEndian.h"
#include "core/NameTables.h"

namespace ostrel {

namespace {
constexpr uint32_t kVersionType = 16;
}  // namespace

// Types are kept in order of first appearance by a linear search, and a new type starts at a count
// of 1; the table types 3, 5, 3 give (3, 2) then (5, 1).
void clsLE_Info::CountType(uint32_t type) {
    for (ResourceType& t : resource_types_) {
        if (t.type != type) continue;
        ++t.count;
        return;
    }
    resource_types_.push_back({type, 1});
}

// The count is read as signed, so a stored value above 0x7FFFFFFF comes out negative and nothing
// is read. Reading stops at the first 14-byte record that cannot be copied from the file, or at
// kMaxTableEntries records.
void clsLE_Info::ReadResources(clsFile& file) {
    const auto count = static_cast<int32_t>(header_.Dword<le::kResourceCount>());
    if (count <= 0) return;
    int64_t pos = TableOffset<le::kResourceTable>();
    for (int32_t i = 0; i < count && resources_.size() < kMaxTableEntries; ++i) {
        uint8_t raw[le::kResourceRecord] = {};
        if (file.MemoryCopy(raw, pos, le::kResourceRecord) != 0) break;
        Resource r;
        r.type = Le16(raw, le::kResourceType);
        r.name = Le16(raw, le::kResourceName);
        r.size = Le32(raw, le::kResourceSize);
        r.object = Le16(raw, le::kResourceObject);
        r.offset = Le32(raw, le::kResourceOffset);
        resources_.push_back(r);
        // Every record also feeds the per-type tally, so the type list always covers the types in
        // resources_.
        CountType(r.type);
        pos += le::kResourceRecord;
    }
}

void clsLE_Info::ReadVersion(clsFile& file) {
    // The version resource's offset field; 0 means: search from the start of the file.
    if (version_.Search(file, header_.Dword<le::kVersionResource>())) CountType(kVersionType);
}

uint32_t clsLE_Info::ResourceTypeID(int index) const {
    // AtPosition takes the 1-based index, so index 0 or past the end gives null and the accessor's
    // fallback of 0 or "n/a".
    const Resource* r = AtPosition(resources_, index);
    return r ? r->type : 0;
}

std::string clsLE_Info::ResourceName(int index) const {
    const Resource* r = AtPosition(resources_, index);
    return r ? std::to_string(r->name) : "n/a";
}

uint32_t clsLE_Info::ResourceSize(int index) const {
    const Resource* r = AtPosition(resources_, index);
    return r ? r->size : 0;
}

uint32_t clsLE_Info::ResourceOffset(int index) const {
    const Resource* r = AtPosition(resources_, index);
    return r ? r->offset : 0;
}

uint16_t clsLE_Info::ResourceObject(int index) const {
    const Resource* r = AtPosition(resources_, index);
    return r ? r->object : 0;
}

uint32_t clsLE_Info::ResourceTypeTypeID(int index) const {
    const ResourceType* t = AtPosition(resource_types_, index);
    return t ? t->type : 0;
}

std::string clsLE_Info::ResourceTypeName(int index) const {
    const ResourceType* t = AtPosition(resource_types_, index);
    if (!t) return "n/a ERROR";
    const uint32_t type = t->type;
    std::string name = WindowsResourceTypeName(type);
    // A type without a known Windows name is shown by number, so type 300 becomes "Other (300)".
    return name.empty() ? "Other (" + std::to_string(type) + ")" : name;
}

uint32_t clsLE_Info::ResourceType_EntrieCount(int index) const {
    const ResourceType* t = AtPosition(resource_types_, index);
    return t ? t->count : 0;
}

// The position is checked once, and the accessors below reuse it. The offset is left at 0 because
// the data lie in an object's pages, not at a file offset.
std::optional<ResourceLocation> clsLE_Info::LocateResource(int position) const {
    if (!AtPosition(resources_, position)) return std::nullopt;
    ResourceLocation location;
    location.type = static_cast<int32_t>(ResourceTypeID(position));
    location.name = ResourceName(position);
    location.size = ResourceSize(position);
    location.offset = 0;
    return location;
}

}  // namespace ostrel
