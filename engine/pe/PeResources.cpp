// The resource directory part of the PE reader: the type and name levels read at
// load time, the language level of one name on demand, the current data entry,
// and the display texts of types and names.
#include <algorithm>
#include <charconv>

#include "core/Helpers.h"
#include "core/LittleEndian.h"
#include "core/NameTables.h"
#include "core/ReadContext.h"
#include "core/Text.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

// Name strings longer than this are not read (the id's offset text stays).
constexpr uint16_t kMaxNameChars = 31999;

template <typename List>
bool Valid(const List& list, int position) {
    return position >= 1 && static_cast<size_t>(position) <= list.size();
}

// The PE names of resource types: the common Windows names and the "new" variants.
std::string KnownTypeName(uint32_t id) {
    switch (id) {
        case 0x2002:
            return "Bitmap (New)";
        case 0x2004:
            return "Menu (New)";
        case 0x2005:
            return "Dialog (New)";
        default:
            return WindowsResourceTypeName(id);
    }
}

}  // namespace

std::vector<ResourceDirEntry> clsPE_Info::ResourceTableEntries(int64_t offset,
                                                               size_t max_entries) const {
    ResourceDirectory directory(ctx_.file, resource_base_);
    ResourceDirTable table;
    std::vector<ResourceDirEntry> entries;
    directory.ReadTable(offset, table, entries, max_entries);
    return entries;
}

int clsPE_Info::EnumResourceTypes() {
    resource_types_.clear();
    resource_names_.clear();
    names_by_text_.clear();
    resource_base_ = 0;
    const uint32_t va = Directory_VA(pe::kResourceDirectory);
    if (va == 0 || Directory_Count() < pe::kResourceDirectory) return 0;
    // An address that nothing maps has no directory to read.
    const int64_t base = RvaToOffset(va);
    if (base < 0) return 0;
    resource_base_ = base;
    // Every table of a sound directory has bytes of its own. A table that
    // overlaps one read before (a loop back to the root, names or languages
    // shared between entries, tables shifted into each other) is not read: so
    // the names and languages of a file never number more than its size allows,
    // however its tables point at each other. Tables claim their bytes in the
    // order root, name tables type by type, language tables name by name.
    resource_claims_.clear();
    ClaimResourceTable(base);
    for (const ResourceDirEntry& entry : ResourceTableEntries(base))
        resource_types_.push_back({entry.name, base + entry.TargetOffset(), {}});
    for (int t = 1; t <= ResourceTypeCount(); ++t)
        EnumResourceNames(t);
    for (ResourceNameRecord& name : resource_names_)
        name.language_limit = ClaimResourceTable(name.languages_offset);
    resource_claims_.clear();
    // The texts are made once. Entries may all point at one long name string, or
    // at long strings that overlap: the characters of all names together stay
    // within what the file can hold (two bytes each), and names past that keep
    // their offset text.
    int64_t chars_left = ctx_.file.FileSize() / 2;
    for (ResourceTypeRecord& type : resource_types_)
        type.text = ResourceTypeText(type.id, chars_left);
    for (ResourceNameRecord& name : resource_names_) {
        try {
            name.text = (name.id & 0x80000000u) != 0 ? ResourceEntryName(name.id, chars_left)
                                                     : std::to_string(name.id);
        } catch (const std::exception&) {
            name.text = "n/a";
        }
    }
    return ResourceTypeCount();
}

size_t clsPE_Info::ClaimResourceTable(int64_t offset) {
    // The table's extent from its header alone: the entries that lie in the file.
    ResourceDirectory directory(ctx_.file, resource_base_);
    ResourceDirTable table;
    std::vector<ResourceDirEntry> none;
    if (!directory.ReadTable(offset, table, none, 0)) return 0;
    const int64_t room =
        (ctx_.file.FileSize() - offset - resdir::kTableHeaderSize) / resdir::kEntrySize;
    const int64_t entries = std::clamp<int64_t>(room, 0, table.EntryCount());
    const int64_t end = offset + resdir::kTableHeaderSize + resdir::kEntrySize * entries;
    auto next = resource_claims_.upper_bound(offset);
    if (next != resource_claims_.end() && next->first < end) return 0;
    if (next != resource_claims_.begin() && std::prev(next)->second > offset) return 0;
    resource_claims_.emplace(offset, end);
    return static_cast<size_t>(std::max<int64_t>(entries, 1));
}

void clsPE_Info::EnumResourceNames(int type_position) {
    if (!Valid(resource_types_, type_position)) return;
    const int64_t offset = resource_types_[static_cast<size_t>(type_position) - 1].names_offset;
    if (ClaimResourceTable(offset) == 0) return;
    for (const ResourceDirEntry& entry : ResourceTableEntries(offset)) {
        if (resource_names_.size() >= kMaxResourceLeaves) break;
        resource_names_.push_back(
            {entry.name, type_position, resource_base_ + entry.TargetOffset(), 0, {}});
    }
}

uint32_t clsPE_Info::ResourceTypeID_2(int type_position) const {
    return Valid(resource_types_, type_position)
               ? resource_types_[static_cast<size_t>(type_position) - 1].id
               : 0;
}

std::string clsPE_Info::ResourceEntryName(uint32_t id, int64_t& chars_left) const {
    std::string text = "Offset 0x" + Hex(id);
    const int64_t at = resource_base_ + (id & 0x7FFFFFFFu);
    const uint16_t count = ctx_.file.U16(at);
    if (count < 1 || count > kMaxNameChars || count > chars_left) return text;
    std::vector<uint8_t> chars(size_t{count} * 2);
    if (ctx_.file.MemoryCopy(chars.data(), at + resdir::kNameCountSize,
                             static_cast<int64_t>(chars.size())) != 0)
        return text;
    chars_left -= count;
    return TextFromUnicodeBytes(chars, static_cast<int>(chars.size()));
}

std::string clsPE_Info::ResourceTypeText(uint32_t id, int64_t& chars_left) const {
    try {
        if ((id >> 16) != 0) return ResourceEntryName(id, chars_left);
        if (std::string name = KnownTypeName(id); !name.empty()) return name;
        return "Other (" + std::to_string(id) + ")";
    } catch (const std::exception&) {
        return "n/a ERROR";
    }
}

std::string clsPE_Info::ResourceTypeName(int type_position) const {
    if (!Valid(resource_types_, type_position)) return "Other (0)";
    return resource_types_[static_cast<size_t>(type_position) - 1].text;
}

int clsPE_Info::ResourceName_Type(int name_position) const {
    return Valid(resource_names_, name_position)
               ? resource_names_[static_cast<size_t>(name_position) - 1].type_position
               : 0;
}

uint32_t clsPE_Info::ResourceNameID(int name_position) const {
    return Valid(resource_names_, name_position)
               ? resource_names_[static_cast<size_t>(name_position) - 1].id
               : 0;
}

std::string clsPE_Info::ResourceName(int name_position) const {
    if (!Valid(resource_names_, name_position)) return "n/a";
    return resource_names_[static_cast<size_t>(name_position) - 1].text;
}

std::vector<clsPE_Info::ResourceLanguageData> clsPE_Info::ResourceLanguagesOf(
    int name_position, size_t max_languages) const {
    std::vector<ResourceLanguageData> languages;
    if (!Valid(resource_names_, name_position)) return languages;
    const ResourceNameRecord& name = resource_names_[static_cast<size_t>(name_position) - 1];
    // Only the entries this name's table may claim are read: names whose language
    // tables overlap would otherwise read the same entries again for every name.
    const size_t limit = std::min(name.language_limit, max_languages);
    std::vector<ResourceDirEntry> entries = ResourceTableEntries(name.languages_offset, limit);
    if (entries.size() > limit) entries.resize(limit);
    ResourceDirectory directory(ctx_.file, resource_base_);
    for (const ResourceDirEntry& entry : entries) {
        ResourceLanguageData language;
        language.language = static_cast<uint16_t>(entry.name);
        directory.ReadDataEntry(resource_base_ + entry.offset_to_data, language.data);
        languages.push_back(language);
    }
    return languages;
}

std::optional<clsPE_Info::ResourceLanguageData> clsPE_Info::ResourceLanguageOf(
    int name_position, int language_position) const {
    if (!Valid(resource_names_, name_position) || language_position < 1) return std::nullopt;
    const ResourceNameRecord& name = resource_names_[static_cast<size_t>(name_position) - 1];
    if (static_cast<size_t>(language_position) > name.language_limit) return std::nullopt;
    // The table's entries that lie in the file, as ResourceLanguagesOf reads them,
    // without reading those before this one.
    ResourceDirectory directory(ctx_.file, resource_base_);
    ResourceDirTable table;
    std::vector<ResourceDirEntry> none;
    if (!directory.ReadTable(name.languages_offset, table, none, 0)) return std::nullopt;
    const int64_t first = name.languages_offset + resdir::kTableHeaderSize;
    const int64_t room = std::max<int64_t>(0, (ctx_.file.FileSize() - first) / resdir::kEntrySize);
    if (language_position > std::min<int64_t>(table.EntryCount(), room)) return std::nullopt;
    uint8_t raw[resdir::kEntrySize] = {};
    if (ctx_.file.MemoryCopy(raw, first + (language_position - 1) * resdir::kEntrySize,
                             resdir::kEntrySize) != 0)
        return std::nullopt;
    ResourceLanguageData language;
    language.language = static_cast<uint16_t>(Le32(raw, resdir::kEntryName));
    directory.ReadDataEntry(resource_base_ + Le32(raw, resdir::kEntryOffsetToData), language.data);
    return language;
}

int64_t clsPE_Info::ResourceDataOffset(uint32_t data_rva, bool notice) const {
    if (static_cast<int32_t>(data_rva) <= 0) return 0;
    return std::max<int64_t>(0, notice ? RvaToOffset(data_rva) : FindRvaOffset(data_rva));
}

bool clsPE_Info::FindResourceData(uint32_t type_id, std::string_view name, uint32_t& size,
                                  int64_t& offset) const {
    size = 0;
    offset = 0;
    auto index = names_by_text_.find(type_id);
    if (index == names_by_text_.end()) {
        // One pass over the names, the first time this type is asked for.
        std::unordered_map<std::string, int> names;
        const auto type =
            std::find_if(resource_types_.begin(), resource_types_.end(),
                         [&](const ResourceTypeRecord& t) { return t.id == type_id; });
        const int type_position = static_cast<int>(type - resource_types_.begin()) + 1;
        if (type != resource_types_.end())
            for (int n = 1; n <= ResourceNameCount(); ++n)
                if (resource_names_[static_cast<size_t>(n) - 1].type_position == type_position)
                    names.try_emplace(ResourceName(n), n);
        index = names_by_text_.emplace(type_id, std::move(names)).first;
    }
    const auto found = index->second.find(std::string(name));
    if (found == index->second.end()) return false;
    // The name's first language: one entry of its table, however many it holds.
    const ResourceNameRecord& record = resource_names_[static_cast<size_t>(found->second) - 1];
    const auto languages =
        ResourceTableEntries(record.languages_offset, std::min<size_t>(record.language_limit, 1));
    if (languages.empty()) return false;
    ResourceDirectory directory(ctx_.file, resource_base_);
    ResourceDataEntry data;
    directory.ReadDataEntry(resource_base_ + languages.front().offset_to_data, data);
    size = data.size;
    offset = ResourceDataOffset(data.data_rva, true);
    return true;
}

}  // namespace ostrel
