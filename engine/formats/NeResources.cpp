// NE resource table and the fixed version block of the version resource.
#include "formats/NeInfo.h"

#include "core/FileImage.h"
#include "core/LittleEndian.h"
#include "core/NameTables.h"

namespace ostrel {

namespace {
constexpr int kResourceTable = 0x24, kResidentNames = 0x26;
constexpr uint32_t kVersionType = 16;

template <typename List>
bool Valid(const List& list, int index) {
    return index >= 1 && static_cast<size_t>(index) <= list.size();
}
}  // namespace

int64_t clsNE_Info::Scaled(uint16_t units) const {
    return ShiftedUnits(units, resource_shift_);
}

void clsNE_Info::ReadResources(clsFile& file) {
    // A resource table at the place of the resident-name table is how an NE file
    // says it has none.
    if (Word(kResourceTable) == Word(kResidentNames)) return;
    const int64_t size = file.FileSize();
    int64_t pos = TableOffset(kResourceTable);
    if (pos >= size) return;
    resource_shift_ = file.U16(pos);
    pos += 2;
    while (pos < size && resource_types_.size() < kMaxTableEntries) {
        // Type record: type field, resource count, 4 reserved bytes. Only the low
        // byte of the type field is kept as the type number; 0 ends the table.
        const uint32_t type = file.U16(pos) & 0xFF;
        const uint16_t count = file.U16(pos + 2);
        if (type == 0) break;
        resource_types_.push_back({type, count});
        pos += 8;
        for (uint16_t i = 0; i < count; ++i) {
            if (pos >= size || resources_.size() >= kMaxTableEntries) return;
            uint8_t raw[12] = {};
            file.MemoryCopy(raw, pos, sizeof raw);
            Resource r;
            r.type = type;
            r.data_offset = Le16(raw, 0);
            r.data_length = Le16(raw, 2);
            r.flags = Le16(raw, 4);
            r.id = Le16(raw, 6);
            resources_.push_back(r);
            if (type == kVersionType) version_offset_ = Scaled(r.data_offset);
            pos += 12;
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
    return Valid(resource_types_, index) ? resource_types_[static_cast<size_t>(index) - 1].type : 0;
}

std::string clsNE_Info::ResourceTypeName(int index) const {
    if (!Valid(resource_types_, index)) return "n/a ERROR";
    const uint32_t type = resource_types_[static_cast<size_t>(index) - 1].type;
    std::string name = WindowsResourceTypeName(type);
    // Only the low byte of the type is kept, so the high word is always 0.
    if (name.empty())
        name = "Other (" + std::to_string(type) + "-" + std::to_string(type >> 16) + ")";
    return name;
}

uint32_t clsNE_Info::ResourceTypeID(int index) const {
    return Valid(resources_, index) ? resources_[static_cast<size_t>(index) - 1].type : 0;
}

std::string clsNE_Info::PlainResourceName(int index) const {
    if (!Valid(resources_, index)) return "n/a";
    const uint16_t id = resources_[static_cast<size_t>(index) - 1].id;
    // Below 0x8000 the ID is the offset of a name string, shown as that number.
    return std::to_string(id < 0x8000 ? id : id & 0x7FFF);
}

std::string clsNE_Info::ResourceName(int index) const {
    std::string name = PlainResourceName(index);
    // An icon library captions its resources with the names behind its module
    // name, by position; a resource without a name there keeps its number alone.
    if (icon_library_ && Valid(resources_, index) && Valid(exports_, index))
        name += " (" + Export_Name(index) + ")";
    return name;
}

int64_t clsNE_Info::ResourceOffset(int index) const {
    return Valid(resources_, index) ? Scaled(resources_[static_cast<size_t>(index) - 1].data_offset)
                                    : 0;
}

int64_t clsNE_Info::ResourceSize(int index) const {
    return Valid(resources_, index) ? Scaled(resources_[static_cast<size_t>(index) - 1].data_length)
                                    : 0;
}

std::optional<ResourceLocation> clsNE_Info::LocateResource(int position) const {
    if (!Valid(resources_, position)) return std::nullopt;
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
