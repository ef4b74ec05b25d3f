// The export directory: one record per slot of the export address table with
// its ordinal, its RVA and its undecorated name.
#include <algorithm>

#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"
#include "pe/PeInfo.h"
#include "pe/Undecorate.h"

namespace ostrel {

namespace {

// Copies `count` little-endian values of `width` bytes at `offset` when the whole
// table lies inside the file; otherwise `out` stays empty (every value reads as 0).
template <typename T>
void ReadTable(clsFile& file, int64_t offset, uint64_t count, std::vector<T>& out) {
    out.clear();
    const uint64_t bytes = count * sizeof(T);
    if (count == 0 || bytes / sizeof(T) != count || bytes > static_cast<uint64_t>(file.FileSize()))
        return;
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    if (file.MemoryCopy(raw.data(), offset, static_cast<int64_t>(bytes)) != 0) return;
    out.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = ReadLe<T>(raw, i * sizeof(T)).value_or(0);
}

}  // namespace

void clsPE_Info::EnumExportFunctions() {
    export_count_ = 0;
    export_base_ = 0;
    export_rvas_.clear();
    export_names_.clear();
    export_name_places_.clear();
    export_directory_offset_ = -1;
    export_address_table_offset_ = -1;
    const uint32_t address = Directory_VA(pe::kExportDirectory);
    if (address == 0) return;
    uint8_t raw[pe::kExportDirectorySize] = {};
    const int64_t directory = RvaToOffset(address);
    if (ctx_.file.MemoryCopy(raw, directory, pe::kExportDirectorySize) == 0)
        export_directory_offset_ = directory;
    const uint32_t base = Le32(raw, pe::kExportBase);
    const uint32_t functions = Le32(raw, pe::kExportFunctions);
    const uint32_t names = Le32(raw, pe::kExportNames);
    const uint32_t address_of_functions = Le32(raw, pe::kExportAddressOfFunctions);
    const uint32_t address_of_names = Le32(raw, pe::kExportAddressOfNames);
    const uint32_t address_of_ordinals = Le32(raw, pe::kExportAddressOfOrdinals);
    if (functions == 0) return;
    export_base_ = base;
    export_count_ = functions;
    // A table that does not lie in the file reads as zeros: nothing is kept for it.
    const int64_t address_table = RvaToOffset(address_of_functions);
    ReadTable(ctx_.file, address_table, functions, export_rvas_);
    if (!export_rvas_.empty()) export_address_table_offset_ = address_table;
    if (names == 0) return;

    std::vector<uint32_t> name_rvas;
    std::vector<uint16_t> name_slots;
    const int64_t name_table = RvaToOffset(address_of_names);
    const int64_t ordinal_table = RvaToOffset(address_of_ordinals);
    ReadTable(ctx_.file, name_table, names, name_rvas);
    ReadTable(ctx_.file, ordinal_table, names, name_slots);
    // A name table that is not in the file names nothing: its slots keep "n/a".
    if (name_rvas.empty()) return;
    std::vector<std::pair<uint32_t, std::string>> named;  // slot, name as stored
    std::vector<ExportNamePlace> places;                  // where each was read
    named.reserve(name_rvas.size());
    places.reserve(name_rvas.size());
    for (size_t k = 0; k < name_rvas.size(); ++k) {
        const uint32_t slot = k < name_slots.size() ? name_slots[k] : 0;
        // A slot beyond the table ends the reading; names given so far stay.
        if (slot >= functions) break;
        // A name that nothing maps is absent, not the bytes at file offset 0.
        const int64_t at = RvaToOffset(name_rvas[k]);
        if (at < 0) continue;
        ExportNamePlace place;
        place.name_pointer_offset = name_table + 4 * static_cast<int64_t>(k);
        if (k < name_slots.size())
            place.ordinal_offset = ordinal_table + 2 * static_cast<int64_t>(k);
        place.name_offset = at;
        named.emplace_back(slot, ReadRawName(at, &place.name_length));
        places.push_back(place);
    }
    // Undecorating is the costly part of a large export table. Its text is limited in
    // proportion to the file: a few bytes of a decorated name can stand for a lot.
    std::vector<std::string> texts(named.size());
    for (size_t k = 0; k < named.size(); ++k)
        texts[k] = std::move(named[k].second);
    const size_t budget = (size_t{8} << 20) + 8 * static_cast<size_t>(ctx_.file.FileSize());
    UndecorateNames(texts, budget);
    for (size_t k = 0; k < named.size(); ++k)
        named[k].second = ByteCharsText(texts[k]);
    export_names_.reserve(named.size());
    export_name_places_.reserve(named.size());
    for (size_t k = 0; k < named.size(); ++k) {
        // A later name for the same slot wins.
        export_names_[named[k].first] = std::move(named[k].second);
        export_name_places_[named[k].first] = places[k];
    }
}

void clsPE_Info::ExportedFunction(int64_t position, std::string& name, uint32_t& ordinal,
                                  uint32_t& entry_point) const {
    if (position < 1 || position > int64_t{export_count_}) return;
    const uint32_t slot = static_cast<uint32_t>(position - 1);
    const auto it = export_names_.find(slot);
    name = it == export_names_.end() ? "n/a" : it->second;
    ordinal = export_base_ + slot;
    entry_point = slot < export_rvas_.size() ? export_rvas_[slot] : 0;
}

}  // namespace ostrel
