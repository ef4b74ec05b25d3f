#include "pe/ResourceDirectory.h"

#include <algorithm>
#include <unordered_set>

#include "core/FileImage.h"
#include "core/LittleEndian.h"
#include "core/Text.h"

namespace ostrel {

bool ResourceDirectory::ReadTable(int64_t offset, ResourceDirTable& table,
                                  std::vector<ResourceDirEntry>& entries,
                                  size_t max_entries) const {
    entries.clear();
    table = ResourceDirTable{};
    table.offset = offset;
    uint8_t raw[resdir::kTableHeaderSize] = {};
    if (file_.MemoryCopy(raw, offset, resdir::kTableHeaderSize) != 0) return false;
    table.characteristics = Le32(raw, resdir::kCharacteristics);
    table.time_date_stamp = Le32(raw, resdir::kTimeDateStamp);
    table.major_version = Le16(raw, resdir::kMajorVersion);
    table.minor_version = Le16(raw, resdir::kMinorVersion);
    table.named_entries = Le16(raw, resdir::kNamedEntries);
    table.id_entries = Le16(raw, resdir::kIdEntries);
    // Only the entries that lie in the file are kept, so the vector never holds
    // more than the file has room for.
    const int64_t first = offset + resdir::kTableHeaderSize;
    const int64_t room = std::max<int64_t>(0, (file_.FileSize() - first) / resdir::kEntrySize);
    const size_t count =
        std::min<size_t>({table.EntryCount(), static_cast<size_t>(room), max_entries});
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint8_t e[resdir::kEntrySize] = {};
        const int64_t at = first + static_cast<int64_t>(i) * resdir::kEntrySize;
        if (file_.MemoryCopy(e, at, resdir::kEntrySize) != 0) break;
        entries.push_back(
            ResourceDirEntry{at, Le32(e, resdir::kEntryName), Le32(e, resdir::kEntryOffsetToData)});
    }
    return true;
}

bool ResourceDirectory::ReadDataEntry(int64_t offset, ResourceDataEntry& data) const {
    data = ResourceDataEntry{};
    data.offset = offset;
    uint8_t raw[resdir::kDataEntrySize] = {};
    if (file_.MemoryCopy(raw, offset, resdir::kDataEntrySize) != 0) return false;
    data.data_rva = Le32(raw, resdir::kDataRva);
    data.size = Le32(raw, resdir::kDataSize);
    data.code_page = Le32(raw, resdir::kCodePage);
    data.reserved = Le32(raw, resdir::kReserved);
    return true;
}

bool ResourceDirectory::ReadNameString(uint32_t relative, std::string& text) const {
    text.clear();
    const int64_t at = At(relative);
    uint8_t count_bytes[resdir::kNameCountSize] = {};
    if (file_.MemoryCopy(count_bytes, at, resdir::kNameCountSize) != 0) return false;
    const uint16_t count = Le16(count_bytes);
    std::vector<uint8_t> chars(size_t{count} * 2);
    if (file_.MemoryCopy(chars.data(), at + resdir::kNameCountSize,
                         static_cast<int64_t>(chars.size())) != 0)
        return false;
    text = Utf16LeBytesToUtf8(chars);
    return true;
}

size_t ResourceDirectory::Walk(const std::function<bool(const ResourceLeaf&)>& visit) const {
    std::unordered_set<int64_t> seen;  // tables already read: no loops, no table twice
    size_t leaves = 0;
    ResourceDirTable root_table;
    std::vector<ResourceDirEntry> types;
    if (!ReadTable(base_, root_table, types)) return 0;
    seen.insert(base_);
    for (const ResourceDirEntry& type : types) {
        if (!type.IsDirectory()) continue;
        const int64_t names_at = At(type.TargetOffset());
        if (!seen.insert(names_at).second) continue;
        ResourceDirTable names_table;
        std::vector<ResourceDirEntry> names;
        if (!ReadTable(names_at, names_table, names)) continue;
        for (const ResourceDirEntry& name : names) {
            if (!name.IsDirectory()) continue;
            const int64_t langs_at = At(name.TargetOffset());
            if (!seen.insert(langs_at).second) continue;
            ResourceDirTable langs_table;
            std::vector<ResourceDirEntry> langs;
            if (!ReadTable(langs_at, langs_table, langs)) continue;
            for (const ResourceDirEntry& lang : langs) {
                if (lang.IsDirectory()) continue;
                ResourceLeaf leaf{type, name, lang, {}};
                ReadDataEntry(At(lang.TargetOffset()), leaf.data);
                ++leaves;
                if (!visit(leaf) || leaves >= kMaxResourceLeaves) return leaves;
            }
        }
    }
    return leaves;
}

bool ResourceDirectory::FindLeaf(uint32_t type_id, uint32_t name_id, ResourceLeaf& leaf) const {
    // Straight down the three levels: three tables at most, whatever the file holds.
    ResourceDirTable table;
    std::vector<ResourceDirEntry> entries;
    if (!ReadTable(base_, table, entries)) return false;
    const auto type = std::find_if(entries.begin(), entries.end(), [&](const ResourceDirEntry& e) {
        return e.name == type_id && e.IsDirectory();
    });
    if (type == entries.end()) return false;
    leaf = ResourceLeaf{};
    leaf.type = *type;
    if (!ReadTable(At(type->TargetOffset()), table, entries)) return false;
    auto name = std::find_if(entries.begin(), entries.end(), [&](const ResourceDirEntry& e) {
        return e.name == name_id && e.IsDirectory();
    });
    if (name == entries.end())
        name = std::find_if(entries.begin(), entries.end(),
                            [](const ResourceDirEntry& e) { return e.IsDirectory(); });
    if (name == entries.end()) return false;
    leaf.name = *name;
    if (!ReadTable(At(name->TargetOffset()), table, entries)) return false;
    const auto lang = std::find_if(entries.begin(), entries.end(),
                                   [](const ResourceDirEntry& e) { return !e.IsDirectory(); });
    if (lang == entries.end()) return false;
    leaf.language = *lang;
    return ReadDataEntry(At(lang->TargetOffset()), leaf.data);
}

}  // namespace ostrel
