// The field views of the import descriptors with their thunks and of the export
// directory with its address table.
#include <string_view>

#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/PeFieldViews.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

// Imported and exported names, forwarder strings: read this far at most.
constexpr int64_t kMaxName = 4096;
// A forwarder string is shorter still ("MODULE.Function" or "MODULE.#12").
constexpr int64_t kMaxForwarder = 512;
// An import by name: its hint, then the name.
constexpr int64_t kHintSize = 2;

std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

// The file offset of the entry `index` of a table of `width`-byte entries at `rva`,
// -1 when nothing maps it.
int64_t EntryOffset(const clsPE_Info& pe, uint32_t rva, size_t index, int64_t width) {
    if (rva == 0) return -1;
    return pe.FindRvaOffset(uint64_t{rva} + index * static_cast<uint64_t>(width));
}

std::string AtRva(uint64_t rva) {
    return "at RVA " + Hex0x(rva);
}

// The import descriptor of the module at `position` (from 1). The descriptors lie
// one after the other from the import directory's address.
void AddDescriptor(FieldRows& rows, const clsPE_Info& pe, int position, const std::string& prefix) {
    const int64_t first = pe.FindRvaOffset(pe.Directory_VA(pe::kImportDirectory));
    if (first < 0) return;
    const ImportModule& module = pe.ImportModules()[static_cast<size_t>(position) - 1];
    auto rva = [&pe](uint64_t value) { return RvaMeaning(pe, value); };
    const int64_t d = first + (static_cast<int64_t>(position) - 1) * pe::kImportDescriptorSize;
    rows.Number(prefix + "OriginalFirstThunk", d + pe::kImportOriginalFirstThunk, 4, rva);
    rows.Number(prefix + "TimeDateStamp", d + pe::kImportTimeDateStamp, 4, [](uint64_t value) {
        if (value == 0) return std::string("not bound");
        if (value == 0xFFFFFFFF) return std::string("bound (bound import directory)");
        return "bound " + UtcTimeText(static_cast<int64_t>(value));
    });
    rows.Number(prefix + "ForwarderChain", d + pe::kImportForwarderChain, 4);
    rows.Number(prefix + "Name", d + pe::kImportName, 4, module.name);
    rows.Number(prefix + "FirstThunk", d + pe::kImportFirstThunk, 4, rva);
}

}  // namespace

void FillImportDescriptorFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    FieldRows rows(out.fields, ctx.file.View());
    for (int position = 1; position <= pe.ImportModulesCount(); ++position)
        AddDescriptor(rows, pe, position, "[" + std::to_string(position) + "] ");
}

void FillImportModuleFields(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    if (position < 1 || position > pe.ImportModulesCount()) return;
    const ImportModule& module = pe.ImportModules()[static_cast<size_t>(position) - 1];
    FieldRows rows(out.fields, ctx.file.View());
    AddDescriptor(rows, pe, position, "");
    rows.Name("Module Name", module.name_offset, kMaxName);

    // The functions: from the lookup table where it has entries, else from the
    // address table (as the reader names them).
    const ImportDescriptor& descriptor = module.descriptor;
    const int64_t width = pe.IsPe32Plus() ? 8 : 4;
    const uint64_t ordinal_flag = pe.IsPe32Plus() ? uint64_t{1} << 63 : uint64_t{1} << 31;
    const size_t count = module.function_names.size();
    const bool from_lookup =
        descriptor.original_first_thunk != 0 && count > 0 && module.lookup_entries[0] != 0;
    for (size_t i = 0; i < count && !out.fields.Full(); ++i) {
        const std::string prefix = "[" + std::to_string(i + 1) + "] ";
        const uint64_t entry = from_lookup ? module.lookup_entries[i] : module.address_entries[i];
        const uint64_t bound = module.address_entries[i];
        // What the entry imports: the function's name or ordinal, as the list names it.
        const std::string& function = module.function_names[i];
        if (from_lookup) {
            const uint64_t thunk = uint64_t{descriptor.original_first_thunk} + i * width;
            rows.Number(prefix + "Thunk",
                        EntryOffset(pe, descriptor.original_first_thunk, i, width), width,
                        AtRva(thunk) + "; " + function);
        }
        const uint64_t iat = uint64_t{descriptor.first_thunk} + i * width;
        std::string iat_meaning = AtRva(iat);
        if (!from_lookup) iat_meaning += "; " + function;
        // An address table that differs from the lookup table holds bound addresses.
        if (from_lookup && bound != entry) iat_meaning += "; bound value " + Hex0x(bound);
        rows.Number(prefix + "IAT", EntryOffset(pe, descriptor.first_thunk, i, width), width,
                    iat_meaning);
        const int64_t entry_at = from_lookup
                                     ? EntryOffset(pe, descriptor.original_first_thunk, i, width)
                                     : EntryOffset(pe, descriptor.first_thunk, i, width);
        if (entry & ordinal_flag) {
            rows.Number(prefix + "Ordinal", entry_at, 2, Decimal);
            continue;
        }
        const uint64_t hint_rva = entry & 0x7FFFFFFFu;
        const int64_t hint_at = pe.FindRvaOffset(hint_rva);
        if (hint_at < 0) continue;
        rows.Number(prefix + "Hint", hint_at, kHintSize, AtRva(hint_rva));
        rows.Name(prefix + "Name", hint_at + kHintSize, kMaxName);
    }
}

void FillExportFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const uint32_t directory = pe.Directory_VA(pe::kExportDirectory);
    const int64_t e = directory == 0 ? -1 : pe.FindRvaOffset(directory);
    if (e < 0) return;
    FieldRows rows(out.fields, ctx.file.View());
    auto rva = [&pe](uint64_t value) { return RvaMeaning(pe, value); };
    rows.Number("Characteristics", e, 4);
    rows.Number("TimeDateStamp", e + 4, 4, [](uint64_t value) {
        return value == 0 ? std::string() : UtcTimeText(static_cast<int64_t>(value));
    });
    rows.Number("MajorVersion", e + 8, 2, Decimal);
    rows.Number("MinorVersion", e + 10, 2, Decimal);
    const uint32_t name = static_cast<uint32_t>(rows.Read(e + 12, 4));
    const int64_t name_at = name == 0 ? -1 : pe.FindRvaOffset(name);
    int64_t name_size = 0;
    rows.Number("Name", e + 12, 4,
                name_at < 0 ? RvaMeaning(pe, name) : rows.StoredText(name_at, kMaxName, name_size));
    rows.Number("Base", e + pe::kExportBase, 4, Decimal);
    rows.Number("NumberOfFunctions", e + pe::kExportFunctions, 4, Decimal);
    rows.Number("NumberOfNames", e + pe::kExportNames, 4, Decimal);
    rows.Number("AddressOfFunctions", e + pe::kExportAddressOfFunctions, 4, rva);
    rows.Number("AddressOfNames", e + pe::kExportAddressOfNames, 4, rva);
    rows.Number("AddressOfNameOrdinals", e + pe::kExportAddressOfOrdinals, 4, rva);

    // The used slots of the address table (the reader keeps it only when all of it
    // lies in the file). An address inside the export directory's range is a
    // forwarder: the text there names the function it stands for.
    const std::vector<uint32_t>& slots = pe.ExportAddresses();
    const uint32_t functions =
        static_cast<uint32_t>(rows.Read(e + pe::kExportAddressOfFunctions, 4));
    const uint64_t directory_end = uint64_t{directory} + pe.Directory_Size(pe::kExportDirectory);
    for (size_t i = 0; i < slots.size(); ++i) {
        const uint32_t address = slots[i];
        if (address == 0) continue;
        const uint32_t slot = static_cast<uint32_t>(i);
        const uint32_t ordinal = pe.ExportBase() + slot;
        const std::string prefix = "[" + std::to_string(ordinal) + "] ";
        std::string meaning = "ordinal " + std::to_string(ordinal);
        if (const std::string* export_name = pe.ExportNameOfSlot(slot))
            meaning += ", " + *export_name;
        const bool forwarder = address >= directory && address < directory_end;
        const int64_t target = pe.FindRvaOffset(address);
        std::string forward_text;
        int64_t forward_size = 0;
        if (forwarder && target >= 0) {
            forward_text = rows.StoredText(target, kMaxForwarder, forward_size);
            meaning += ", forwarded to " + forward_text;
        } else {
            meaning += ", " + RvaMeaning(pe, address);
        }
        rows.Number(prefix + "Address", EntryOffset(pe, functions, i, 4), 4, meaning);
        if (forward_size > 0) rows.Text(prefix + "Forwarder", target, forward_size, forward_text);
    }
}

}  // namespace ostrel
