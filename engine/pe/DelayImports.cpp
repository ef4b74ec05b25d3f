// The delay-load import directory: one descriptor per module the loader binds on
// first call, with the functions of its name table.
#include <algorithm>

#include "core/Diagnostics.h"
#include "core/ReadOnce.h"
#include "core/Text.h"
#include "pe/ImageDirectories.h"

namespace ostrel {

namespace {

// Module and function names are short; a longer run of bytes is cut here.
constexpr int64_t kMaxNameLength = 512;

enum Field { kAttributes, kDllName, kModuleHandle, kAddressTable, kNameTable };

}  // namespace

uint32_t DelayAddressToRva(const clsPE_Info& pe, bool va_form, uint64_t address) {
    // The old form stores VAs. Files mix the forms, though: a value outside the
    // image's VA range cannot be a VA of it and is taken as an RVA.
    const uint64_t base = pe.ImageBase();
    if (va_form && address >= base && address - base < pe.SizeOfImage())
        return static_cast<uint32_t>(address - base);
    return static_cast<uint32_t>(address);
}

static ReaderRuns delay_import_runs("delay-load imports");

std::vector<DelayImportModule> ReadDelayImports(const clsPE_Info& pe, ByteView file,
                                                Diagnostics* diagnostics) {
    delay_import_runs.Count();
    std::vector<DelayImportModule> modules;
    const auto place = DirectoryPlaceOf(pe, pe::kDelayImportDirectory);
    if (!place) return modules;
    const uint32_t address = place->address;
    auto note = [&](std::string text, int64_t place) {
        if (diagnostics)
            diagnostics->Add(Diagnostic::Note(DiagnosticKind::Damage, std::move(text), place));
    };
    int64_t at = pe.FindRvaOffset(address);
    if (at < 0) {
        note("Delay-load import directory: its address 0x" + Hex(address) + " is not in the file",
             -1);
        return modules;
    }
    // Descriptors follow one another up to one without a module name.
    while (modules.size() < kMaxDelayModules) {
        if (!file.Contains(at, pe::kDelayDescriptorSize)) {
            note("Delay-load import directory: descriptors run past the end of the file", at);
            break;
        }
        DelayImportModule module;
        module.descriptor_offset = at;
        for (size_t i = 0; i < module.fields.size(); ++i)
            module.fields[i] = file.ReadOrZero<uint32_t>(at + 4 * static_cast<int64_t>(i));
        if (module.fields[kDllName] == 0) break;
        module.va_form = (module.fields[kAttributes] & 1) == 0;
        modules.push_back(std::move(module));
        at += pe::kDelayDescriptorSize;
    }

    // Thunks read in all, and name characters collected: in proportion to the file.
    const int64_t width = pe.IsPe32Plus() ? 8 : 4;
    int64_t thunks_left = file.Size() / width;
    int64_t text_left = (int64_t{1} << 20) + 2 * file.Size();
    const uint64_t ordinal_flag = pe.IsPe32Plus() ? uint64_t{1} << 63 : uint64_t{1} << 31;
    for (DelayImportModule& module : modules) {
        auto rva = [&](int field) {
            return DelayAddressToRva(pe, module.va_form, module.fields[static_cast<size_t>(field)]);
        };
        module.name_offset = pe.FindRvaOffset(rva(kDllName));
        module.name = StoredName(file, module.name_offset, std::min(kMaxNameLength, text_left),
                                 &module.name_length);
        text_left -= module.name_length;
        // The functions are those of the name table; without one, of the address table.
        const uint32_t table_rva = rva(kNameTable) != 0 ? rva(kNameTable) : rva(kAddressTable);
        const int64_t table = table_rva != 0 ? pe.FindRvaOffset(table_rva) : -1;
        for (int64_t slot = table; slot >= 0 && thunks_left > 0; slot += width) {
            if (!file.Contains(slot, width)) {
                note("Delay-load imports of " + module.name +
                         ": the name table runs past the "
                         "end of the file",
                     slot);
                break;
            }
            const uint64_t entry =
                width == 8 ? file.ReadOrZero<uint64_t>(slot) : file.ReadOrZero<uint32_t>(slot);
            if (entry == 0) break;
            --thunks_left;
            ImportFunctionPlace place;
            place.thunk_offset = slot;
            if (entry & ordinal_flag) {
                const uint32_t ordinal = static_cast<uint32_t>(entry & 0xFFFF);
                module.function_names.push_back("Ordinal: 0x" + Hex(ordinal));
                module.ordinals.push_back(ordinal);
                module.hints.push_back(0);
            } else {
                const uint32_t hint_rva = DelayAddressToRva(pe, module.va_form, entry & 0x7FFFFFFF);
                place.hint_offset = pe.FindRvaOffset(hint_rva);
                place.name_offset = pe.FindRvaOffset(uint64_t{hint_rva} + 2);
                module.function_names.push_back(StoredName(file, place.name_offset,
                                                           std::min(kMaxNameLength, text_left),
                                                           &place.name_length));
                text_left -= place.name_length;
                module.ordinals.push_back(0);
                module.hints.push_back(file.ReadOrZero<uint16_t>(place.hint_offset));
            }
            module.function_places.push_back(place);
        }
    }
    return modules;
}

}  // namespace ostrel
