// The views of the delay-load imports, bound imports, base relocations, exception
// table, COFF symbols, export forwarders and imports by ordinal: one node each
// (children for delay-load modules and relocation blocks), rows with the bytes
// they were read from.
#include "pe/DirectoryViews.h"
#include "pe/PeViews.h"

#include <string>
#include <vector>

#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/ImageDirectories.h"
#include "pe/OrdinalNames.h"
#include "pe/PeFieldViews.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

ByteView FileOf(ViewContext& ctx) {
    return ctx.file.View();
}

// The range when it lies wholly in the file, else none.
std::vector<ByteRange> Range(ByteView file, int64_t offset, int64_t length) {
    if (offset < 0 || length <= 0 || !file.Contains(offset, length)) return {};
    return {{offset, length}};
}
void AddRange(std::vector<ByteRange>& ranges, ByteView file, int64_t offset, int64_t length) {
    if (offset >= 0 && length > 0 && file.Contains(offset, length))
        ranges.push_back({offset, length});
}

std::string OffsetText(int64_t offset) {
    return offset < 0 ? "n/a" : Hex0x(static_cast<uint64_t>(offset));
}

bool DirectoryPresent(const clsPE_Info& pe, int64_t index) {
    return pe.Directory_Count() >= index && pe.Directory_VA(index) != 0 &&
           pe.Directory_Size(index) != 0;
}

// The imports by ordinal: the module, the ordinal and where its thunk lies.
struct OrdinalImport {
    const ImportModule* module = nullptr;
    uint32_t ordinal = 0;
    int64_t thunk_offset = -1;
};
std::vector<OrdinalImport> OrdinalImports(const clsPE_Info& pe) {
    std::vector<OrdinalImport> out;
    const uint64_t flag = pe.IsPe32Plus() ? uint64_t{1} << 63 : uint64_t{1} << 31;
    for (const ImportModule& m : pe.ImportModules()) {
        // The functions come from the lookup table when it held any (its entries are
        // never 0), else from the address table.
        const bool from_lookup = !m.lookup_entries.empty() && m.lookup_entries[0] != 0;
        const std::vector<uint64_t>& entries = from_lookup ? m.lookup_entries : m.address_entries;
        for (size_t i = 0; i < entries.size() && i < m.function_places.size(); ++i)
            if (entries[i] & flag)
                out.push_back({&m, static_cast<uint32_t>(entries[i] & 0xFFFF),
                               m.function_places[i].thunk_offset});
    }
    return out;
}

}  // namespace

// ---- Presence ----------------------------------------------------------------------

bool HasDelayImports(const clsPE_Info& pe) {
    return DirectoryPresent(pe, pe::kDelayImportDirectory);
}
bool HasBoundImports(const clsPE_Info& pe) {
    return DirectoryPresent(pe, pe::kBoundImportDirectory);
}
bool HasRelocations(const clsPE_Info& pe) {
    return DirectoryPresent(pe, pe::kRelocationDirectory);
}
bool HasExceptions(const clsPE_Info& pe) {
    return RuntimeFunctionSize(pe.MachineValue()) != 0 &&
           DirectoryPresent(pe, pe::kExceptionDirectory);
}
bool HasCoffSymbols(ViewContext& ctx, const clsPE_Info& pe) {
    const ByteView file = FileOf(ctx);
    const int64_t coff = pe.OptionalHeaderOffset() - pe::kFileHeaderSize;
    return file.ReadOrZero<uint32_t>(coff + pe::kPointerToSymbolTable) != 0 &&
           file.ReadOrZero<uint32_t>(coff + pe::kNumberOfSymbols) != 0;
}
bool HasExportForwarders(ViewContext& ctx, const clsPE_Info& pe) {
    return !CachedExportForwarders(pe, FileOf(ctx)).empty();
}
bool HasOrdinalImports(const clsPE_Info& pe) {
    return !OrdinalImports(pe).empty();
}

// ---- Tree --------------------------------------------------------------------------

void AddDelayImportTree(ViewContext& ctx, const clsPE_Info& pe) {
    const std::vector<DelayImportModule>& modules =
        CachedDelayImports(pe, FileOf(ctx), &ctx.diagnostics);
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "delayimp", "Delay-Load Imports (" + std::to_string(modules.size()) + ")", 3,
                 7);
    for (size_t i = 0; i < modules.size(); ++i)
        tree.AddNumberedNode(
            "delayimp", "delayimp", static_cast<int>(i + 1),
            modules[i].name + " (" + std::to_string(modules[i].function_names.size()) + ")");
    tree.ExpandEx("delayimp");
}

void AddBoundImportTree(ViewContext& ctx, const clsPE_Info& pe) {
    const size_t count = CachedBoundImports(pe, FileOf(ctx), &ctx.diagnostics).size();
    ctx.tree.AddNode(0, 0, "boundimp", "Bound Imports (" + std::to_string(count) + ")", 3, 7);
}

void AddRelocationTree(ViewContext& ctx, const clsPE_Info& pe) {
    const std::vector<RelocationBlock>& blocks =
        CachedRelocationBlocks(pe, FileOf(ctx), &ctx.diagnostics);
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "relocs", "Base Relocations (" + std::to_string(blocks.size()) + ")", 3, 7);
    for (size_t i = 0; i < blocks.size(); ++i)
        tree.AddNumberedNode(
            "relocs", "reloc", static_cast<int>(i + 1),
            Hex0x(blocks[i].page_rva) + " (" + std::to_string(blocks[i].entry_count) + ")");
}

void AddExceptionTree(ViewContext& ctx, const clsPE_Info& pe) {
    const size_t count = CachedRuntimeFunctions(pe, FileOf(ctx), &ctx.diagnostics).size();
    ctx.tree.AddNode(0, 0, "exceptions", "Exception Directory (" + std::to_string(count) + ")", 3,
                     7);
}

void AddCoffSymbolTree(ViewContext& ctx, const clsPE_Info& pe) {
    size_t count = 0;
    for (const CoffSymbol& s : CachedCoffSymbols(pe, FileOf(ctx), &ctx.diagnostics))
        count += s.aux ? 0 : 1;
    ctx.tree.AddNode(0, 0, "coffsymbols", "COFF Symbols (" + std::to_string(count) + ")", 3, 7);
}

void AddExportForwarderTree(ViewContext& ctx, const clsPE_Info& pe) {
    const size_t count = CachedExportForwarders(pe, FileOf(ctx)).size();
    ctx.tree.AddNode(0, 0, "forwarders", "Export Forwarders (" + std::to_string(count) + ")", 6, 6);
}

void AddOrdinalImportTree(ViewContext& ctx, const clsPE_Info& pe) {
    const size_t count = OrdinalImports(pe).size();
    ctx.tree.AddNode(0, 0, "ordinalimports", "Ordinal Imports (" + std::to_string(count) + ")", 3,
                     7);
}

// ---- Views -------------------------------------------------------------------------

void FillDelayImportView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = FileOf(ctx);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Name", 200);
    list.ColumnAdd(1, "Form", 60);
    for (int i = 0; i < 8; ++i)
        list.ColumnAdd(2 + i, kDelayFieldNames[i], 110);
    list.ColumnAdd(10, "Functions", 80, Align::Right);
    for (const DelayImportModule& m : CachedDelayImports(pe, file)) {
        std::vector<std::string> row{m.name, m.va_form ? "VA" : "RVA"};
        for (const uint32_t value : m.fields)
            row.push_back(Hex0x(value));
        row.push_back(std::to_string(m.function_names.size()));
        const size_t added = list.AddRow(std::move(row));
        std::vector<ByteRange> ranges = Range(file, m.descriptor_offset, pe::kDelayDescriptorSize);
        AddRange(ranges, file, m.name_offset, m.name_length);
        list.SetRanges(added, std::move(ranges));
    }
}

void FillDelayModuleView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    const ByteView file = FileOf(ctx);
    const std::vector<DelayImportModule>& modules = CachedDelayImports(pe, file);
    if (position < 1 || static_cast<size_t>(position) > modules.size()) return;
    const DelayImportModule& m = modules[static_cast<size_t>(position) - 1];
    const int64_t width = pe.IsPe32Plus() ? 8 : 4;
    // The address table's slots, where the delay-load helper writes each address.
    const uint32_t table = DelayAddressToRva(pe, m.va_form, m.fields[3]);
    std::vector<ImportFunctionRow> rows(m.function_names.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ImportFunctionRow& r = rows[i];
        r.name = m.function_names[i];
        if (i < m.ordinals.size() && m.ordinals[i] != 0)
            r.ordinal = m.ordinals[i];
        else if (i < m.hints.size())
            r.hint = m.hints[i];
        r.slot_rva = uint64_t{table} + i * width;
        const int64_t slot = table != 0 ? pe.FindRvaOffset(r.slot_rva) : -1;
        if (slot >= 0 && slot + width <= file.Size())
            r.slot_value =
                width == 8 ? file.ReadOrZero<uint64_t>(slot) : file.ReadOrZero<uint32_t>(slot);
        // The thunk, then the hint and the name of a function imported by name.
        const ImportFunctionPlace& place = m.function_places[i];
        r.ranges = Range(file, place.thunk_offset, width);
        AddRange(r.ranges, file, place.hint_offset, 2);
        AddRange(r.ranges, file, place.name_offset, place.name_length);
    }
    AddImportFunctionRows(ctx, std::move(rows), out.list);
}

void FillDelayDescriptorFields(ViewContext& ctx, const clsPE_Info& pe, int position,
                               NodeView& out) {
    const ByteView file = FileOf(ctx);
    const std::vector<DelayImportModule>& modules = CachedDelayImports(pe, file);
    if (position < 1 || static_cast<size_t>(position) > modules.size()) return;
    const DelayImportModule& m = modules[static_cast<size_t>(position) - 1];
    FieldRows rows(out.fields, file);
    const int64_t at = m.descriptor_offset;
    rows.Number(kDelayFieldNames[0], at, 4,
                m.va_form ? "addresses are VAs (old form)" : "addresses are RVAs");
    for (int i = 1; i < 7; ++i)
        rows.Number(kDelayFieldNames[i], at + 4 * i, 4, [&](uint64_t value) {
            return value == 0 ? std::string()
                              : RvaMeaning(pe, DelayAddressToRva(pe, m.va_form, value));
        });
    rows.Number(kDelayFieldNames[7], at + 28, 4, [](uint64_t value) {
        return value == 0 ? std::string() : UtcTimeText(static_cast<int64_t>(value));
    });
}

void FillBoundImportView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = FileOf(ctx);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Module", 200);
    list.ColumnAdd(1, "Time Stamp", 180);
    list.ColumnAdd(2, "Forwarder Refs", 100, Align::Right);
    list.ColumnAdd(3, "Forwarder Of", 200);
    auto add = [&](const BoundImportRecord& r, const std::string& refs, const std::string& of) {
        std::vector<ByteRange> ranges = Range(file, r.offset, pe::kBoundDescriptorSize);
        AddRange(ranges, file, r.name_file_offset, r.name_length);
        const size_t row = list.AddRow({r.name, UtcTimeText(r.time_date_stamp), refs, of});
        list.SetRanges(row, std::move(ranges));
    };
    // Each module, then the modules it forwards to (the stored order).
    for (const BoundImportModule& m : CachedBoundImports(pe, file)) {
        add(m.descriptor, std::to_string(m.descriptor.forwarder_refs), {});
        for (const BoundImportRecord& f : m.forwarders)
            add(f, {}, m.descriptor.name);
    }
}

void FillRelocationView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = FileOf(ctx);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Page RVA", 120);
    list.ColumnAdd(1, "Block Size", 100, Align::Right);
    list.ColumnAdd(2, "Entries", 100, Align::Right);
    for (const RelocationBlock& b : CachedRelocationBlocks(pe, file))
        list.AddRow(
            {Hex0x(b.page_rva), std::to_string(b.size_of_block), std::to_string(b.entry_count)},
            Range(file, b.offset, pe::kRelocationBlockHeader));
}

void FillRelocationBlockView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    const ByteView file = FileOf(ctx);
    const std::vector<RelocationBlock>& blocks = CachedRelocationBlocks(pe, file);
    if (position < 1 || static_cast<size_t>(position) > blocks.size()) return;
    DetailList& list = out.list;
    list.ColumnAdd(0, "Type", 160);
    list.ColumnAdd(1, "RVA", 120);
    list.ColumnAdd(2, "File Offset", 120);
    for (const RelocationEntry& e :
         ReadRelocationEntries(blocks[static_cast<size_t>(position) - 1], file))
        list.AddRow({RelocationTypeText(e.type, pe.MachineValue()), Hex0x(e.rva),
                     OffsetText(pe.FindRvaOffset(e.rva))},
                    Range(file, e.offset, 2));
}

void FillExceptionView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = FileOf(ctx);
    DetailList& list = out.list;
    const bool x64 = pe.MachineValue() == kMachineAmd64;
    list.ColumnAdd(0, "Begin", 120);
    if (x64) {
        list.ColumnAdd(1, "End", 120);
        list.ColumnAdd(2, "Unwind Info", 120);
    } else {
        list.ColumnAdd(1, "Unwind Data", 120);
        list.ColumnAdd(2, "Form", 120);
    }
    const int64_t size = RuntimeFunctionSize(pe.MachineValue());
    for (const RuntimeFunction& f : CachedRuntimeFunctions(pe, file)) {
        if (x64) {
            list.AddRow({Hex0x(f.begin), Hex0x(f.end), Hex0x(f.unwind)},
                        Range(file, f.offset, size));
        } else {
            // The low two bits: 0 for the RVA of unwind data, else packed unwind data.
            list.AddRow({Hex0x(f.begin), Hex0x(f.unwind),
                         (f.unwind & 3) == 0 ? "unwind data RVA" : "packed"},
                        Range(file, f.offset, size));
        }
    }
}

void FillCoffSymbolView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = FileOf(ctx);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Index", 70, Align::Right);
    list.ColumnAdd(1, "Name", 250);
    list.ColumnAdd(2, "Value", 100);
    list.ColumnAdd(3, "Section", 90);
    list.ColumnAdd(4, "Type", 70);
    list.ColumnAdd(5, "Storage Class", 120);
    list.ColumnAdd(6, "Aux", 50, Align::Right);
    for (const CoffSymbol& s : CachedCoffSymbols(pe, file)) {
        std::vector<ByteRange> ranges = Range(file, s.offset, pe::kSymbolSize);
        if (s.aux) {
            list.AddRow({std::to_string(s.index), "(auxiliary record)", "", "", "", "", ""},
                        std::move(ranges));
            continue;
        }
        AddRange(ranges, file, s.name_offset, s.name_length);
        list.AddRow({std::to_string(s.index), s.name, Hex0x(s.value), SymbolSectionText(s.section),
                     Hex0x(s.type), StorageClassText(s.storage_class), std::to_string(s.aux_count)},
                    std::move(ranges));
    }
}

void FillExportForwarderView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = FileOf(ctx);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Ordinal", 100, Align::Right);
    list.ColumnAdd(1, "Name", 300);
    list.ColumnAdd(2, "Forwarder", 300);
    for (const ExportForwarder& f : CachedExportForwarders(pe, file)) {
        const std::string* name = pe.ExportNameOfSlot(f.slot);
        std::vector<ByteRange> ranges;
        if (pe.ExportAddressTableOffset() >= 0)
            AddRange(ranges, file, pe.ExportAddressTableOffset() + 4 * int64_t{f.slot}, 4);
        AddRange(ranges, file, f.offset, f.length);
        list.AddRow({std::to_string(f.ordinal), name ? *name : "n/a", f.forwarder},
                    std::move(ranges));
    }
}

void FillOrdinalImportView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = FileOf(ctx);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Module", 200);
    list.ColumnAdd(1, "Ordinal", 100, Align::Right);
    list.ColumnAdd(2, "Name", 300);
    const int64_t width = pe.IsPe32Plus() ? 8 : 4;
    for (const OrdinalImport& i : OrdinalImports(pe)) {
        const char* name = OrdinalImportName(i.module->name, i.ordinal);
        list.AddRow({i.module->name, std::to_string(i.ordinal), name ? name : ""},
                    Range(file, i.thunk_offset, width));
    }
}

}  // namespace ostrel
