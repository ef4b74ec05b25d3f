// The import directory: imported modules with the names or ordinals of their
// functions.
#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"
#include "pe/PeInfo.h"

namespace ostrel {

void clsPE_Info::EnumImportModules() {
    imports_.clear();
    const uint32_t address = Directory_VA(pe::kImportDirectory);
    if (address == 0) return;
    // The descriptors run up to one whose Name or FirstThunk is 0, where the loader
    // stops; the directory's Size is not consulted (the loader does not either).
    int64_t at = RvaToOffset(address);
    while (at >= 0 && imports_.size() < kMaxImportModules) {
        uint8_t raw[pe::kImportDescriptorSize] = {};
        if (ctx_.file.MemoryCopy(raw, at, pe::kImportDescriptorSize) != 0) break;
        ImportDescriptor d{Le32(raw, pe::kImportOriginalFirstThunk),
                           Le32(raw, pe::kImportTimeDateStamp),
                           Le32(raw, pe::kImportForwarderChain), Le32(raw, pe::kImportName),
                           Le32(raw, pe::kImportFirstThunk)};
        if (d.name == 0 || d.first_thunk == 0) break;
        ImportModule module;
        module.descriptor = d;
        module.descriptor_offset = at;
        module.name_offset = RvaToOffset(d.name);
        imports_.push_back(std::move(module));
        at += pe::kImportDescriptorSize;
    }

    const uint64_t ordinal_flag = IsPe32Plus() ? uint64_t{1} << 63 : uint64_t{1} << 31;
    for (ImportModule& module : imports_) {
        module.name = ReadName(module.name_offset, &module.name_length);
        // The functions are those of the lookup table, as the loader binds them; the
        // address table names them only where there is no lookup table or it is
        // empty (it may hold bound addresses, or run on into the next module's table).
        const int64_t lookup_table = module.descriptor.original_first_thunk != 0
                                         ? RvaToOffset(module.descriptor.original_first_thunk)
                                         : -1;
        const int64_t address_table = RvaToOffset(module.descriptor.first_thunk);
        if (module.descriptor.original_first_thunk != 0)
            module.lookup_entries = ReadThunks(lookup_table);
        module.address_entries = ReadThunks(address_table);
        const bool from_lookup = !module.lookup_entries.empty();
        const std::vector<uint64_t>& names_from =
            from_lookup ? module.lookup_entries : module.address_entries;
        const int64_t names_table = from_lookup ? lookup_table : address_table;
        const int64_t width = IsPe32Plus() ? 8 : 4;
        const size_t count = names_from.size();
        module.function_names.resize(count);
        module.function_places.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint64_t entry = names_from[i];
            const uint32_t low = static_cast<uint32_t>(entry & 0x7FFFFFFFu);
            ImportFunctionPlace& place = module.function_places[i];
            place.thunk_offset = names_table + static_cast<int64_t>(i) * width;
            if (entry & ordinal_flag) {
                module.function_names[i] = "Ordinal: 0x" + Hex(low);
                continue;
            }
            // The hint, then the name: converted apart, as they are read.
            place.hint_offset = FindRvaOffset(low);
            place.name_offset = RvaToOffset(uint64_t{low} + 2);
            module.function_names[i] = ReadName(place.name_offset, &place.name_length);
            if (place.name_offset < 0) place.name_length = 0;
        }
        // Both tables hold one entry per function (0 where one is shorter).
        module.lookup_entries.resize(count, 0);
        module.address_entries.resize(count, 0);
    }
}

std::string clsPE_Info::ImportModuleName(int position) const {
    if (position < 1 || position > ImportModulesCount()) return {};
    return imports_[static_cast<size_t>(position) - 1].name;
}

int64_t clsPE_Info::ImportedFunctionCount(int position) const {
    if (position < 1 || position > ImportModulesCount()) {
        ReportPositionError("ImportedFunctionCount");
        return 0;
    }
    return static_cast<int64_t>(imports_[static_cast<size_t>(position) - 1].function_names.size());
}

std::string clsPE_Info::ImportedFunctionName(int position, int64_t function) const {
    if (position < 1 || position > ImportModulesCount()) {
        ReportPositionError("ImportedFunctionName");
        return {};
    }
    const auto& names = imports_[static_cast<size_t>(position) - 1].function_names;
    if (function < 1 || function > static_cast<int64_t>(names.size())) {
        ReportPositionError("ImportedFunctionName");
        return {};
    }
    return names[static_cast<size_t>(function) - 1];
}

bool clsPE_Info::ImportModuleFound(const std::string& name) const {
    auto it = module_paths_.find(name);
    if (it == module_paths_.end()) {
        const ModuleFinder* modules = ctx_.modules;
        const bool found = modules && modules->File_isValid(name);
        it = module_paths_
                 .emplace(name,
                          std::make_pair(found, modules ? modules->File_GetFullname(name) : name))
                 .first;
    }
    return it->second.first;
}

std::string clsPE_Info::ImportModulePath(const std::string& name) const {
    ImportModuleFound(name);
    return module_paths_.at(name).second;
}

}  // namespace ostrel
