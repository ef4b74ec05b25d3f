// NE resource table and the fixed version block of the version resource.
#include "formats/NeInfo.h"

#include "core/FileImage.h"
#include "core/LittleEndian.h"
#include "core/NameTables.h"

namespace ostrel {

namespace {
constexpr uint32_t kVersionType = 16;
}  // namespace

int64_t clsNE_Info::Scaled(uint16_t units) const {
    return ShiftedUnits(units, resource_shift_);
}

void clsNE_Info::ReadResources(clsFile& file) {
    // A resource table at the place of the resident-name table is how an NE file
    // says it has none.
    if (header_.Word<ne::kResourceTable>() == header_.Word<ne::kResidentNames>()) return;
    const int64_t size = file.FileSize();
    int64_t pos = TableOffset<ne::kResourceTable>();
    if (pos >= size) return;
    resource_shift_ = file.U16(pos);
    pos += 2;
    while (pos < size && resource_types_.size() < kMaxTableEntries) {
        // Type record: type field, resource count, 4 reserved bytes. Only the low
        // byte of the type field is kept as the type number; 0 ends the table.
        const uint32_t type = file.U16(pos + ne::kTypeId) & 0xFF;
        const uint16_t count = file.U16(pos + ne::kTypeCount);
        if (type == 0) break;
        resource_types_.push_back({type, count});
        pos += ne::kTypeRecord;
        for (uint16_t i = 0; i < count; ++i) {
            if (pos >= size || resources_.size() >= kMaxTableEntries) return;
            uint8_t raw[ne::kResourceRecord] = {};
            file.MemoryCopy(raw, pos, sizeof raw);
            Resource r;
            r.type = type;
            r.data_offset = Le16(raw, ne::kResourceOffset);
            r.data_length = Le16(raw, ne::kResourceLength);
            r.flags = Le16(raw, ne::kResourceFlags);
            r.id = Le16(raw, ne::kResourceId);
            resources_.push_back(r);
            if (type == kVersionType) version_offset_ = Scaled(r.data_offset);
            pos += ne::kResourceRecord;
        }
    }
}

void clsNE_Info::ReadVersion(clsFile& file) {
    if (version_offset_ < 0) {
        version_.Clear();
        return;
    }
    version_.Search(file, version_offset_);
}

uint32_t clsNE_Info::ResourceTypeTypeID(int index) const {
    const ResourceType* t = AtPosition(resource_types_, index);
    return t ? t->type : 0;
}

std::string clsNE_Info::ResourceTypeName(int index) const {
    const ResourceType* t = AtPosition(resource_types_, index);
    if (!t) return "n/a ERROR";
    const uint32_t type = t->type;
    std::string name = WindowsResourceTypeName(type);
    // Only the low byte of the type is kept, so the high word is always 0.
    if (name.empty())
        name = "Other (" + std::to_string(type) + "-" + std::to_string(type >> 16) + ")";
    return name;
}

uint32_t clsNE_Info::ResourceTypeID(int index) const {
    const Resource* r = AtPosition(resources_, index);
    return r ? r->type : 0;
}

std::string clsNE_Info::PlainResourceName(int index) const {
    const Resource* r = AtPosition(resources_, index);
    if (!r) return "n/a";
    const uint16_t id = r->id;
    // Below 0x8000 the ID is the offset of a name string, shown as that number.
    return std::to_string(id < 0x8000 ? id : id & 0x7FFF);
}

std::string clsNE_Info::ResourceName(int index) const {
    std::string name = PlainResourceName(index);
    // An icon library captions its resources with the names behind its module
    // name, by position; a resource without a name there keeps its number alone.
    if (icon_library_ && AtPosition(resources_, index) && AtPosition(exports_, index))
        name += " (" + Export_Name(index) + ")";
    return name;
}

int64_t clsNE_Info::ResourceOffset(int index) const {
    const Resource* r = AtPosition(resources_, index);
    return r ? Scaled(r->data_offset) : 0;
}

int64_t clsNE_Info::ResourceSize(int index) const {
    const Resource* r = AtPosition(resources_, index);
    return r ? Scaled(r->data_length) : 0;
}

std::optional<ResourceLocation> clsNE_Info::LocateResource(int position) const {
    if (!AtPosition(resources_, position)) return std::nullopt;
    ResourceLocation location;
    location.type = static_cast<int32_t>(ResourceTypeID(position));
    // Resources are looked up by their number (icon group members by ID), so the
    // icon-library caption suffix is not part of the name.
    location.name = PlainResourceName(position);
    location.size = ResourceSize(position);
    location.offset = ResourceOffset(position);
    return location;
}

}  // namespace ostrel
