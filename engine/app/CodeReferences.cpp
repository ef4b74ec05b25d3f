#include "app/CodeReferences.h"

#include <algorithm>

#include "app/Addresses.h"
#include "core/ByteView.h"
#include "core/FileImage.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/ImageDirectories.h"
#include "pe/PeInfo.h"
#include "pe/Tls.h"

namespace ostrel {

namespace {

// COFF symbols that name code: external symbols, and static ones of function type.
constexpr uint8_t kCoffExternal = 2, kCoffStatic = 3;
constexpr uint16_t kCoffFunction = 0x20;  // the derived type "function", bits 4 and 5
// Section characteristics of code: it holds code, or may be executed.
constexpr uint32_t kSectionCode = 0x20, kSectionExecute = 0x20000000;

uint64_t SlotWidth(const clsPE_Info& pe) {
    return pe.IsPe32Plus() ? 8 : 4;
}

// Calls `f(slot, module, function)` for the address table slot (a VA) of each
// function of the import and the delay-load import tables.
template <typename F>
void ForEachImportSlot(const ViewContext& ctx, F&& f) {
    const clsPE_Info& pe = *ctx.pe;
    const uint64_t base = pe.ImageBase();
    for (const ImportModule& m : pe.ImportModules()) {
        if (m.descriptor.first_thunk == 0) continue;
        for (size_t i = 0; i < m.function_names.size(); ++i)
            f(base + m.descriptor.first_thunk + i * SlotWidth(pe), m.name, m.function_names[i]);
    }
    for (const DelayImportModule& m : CachedDelayImports(pe, ctx.file.View())) {
        const uint32_t table = DelayAddressToRva(pe, m.va_form, m.fields[3]);
        if (table == 0) continue;
        for (size_t i = 0; i < m.function_names.size(); ++i)
            f(base + table + i * SlotWidth(pe), m.name, m.function_names[i]);
    }
}

}  // namespace

CodeNames::CodeNames(const ViewContext& ctx) {
    if (!ctx.file.HasImage() || !HasVirtualAddresses(ctx)) return;
    const clsPE_Info& pe = *ctx.pe;
    const ByteView file = ctx.file.View();
    const uint64_t base = pe.ImageBase();
    ForEachImportSlot(ctx, [&](uint64_t slot, const std::string& module, const std::string& name) {
        slots_.emplace(slot, module + "!" + name);
    });
    // The first name given to a place stays.
    const std::vector<uint32_t>& rvas = pe.ExportAddresses();
    for (uint32_t slot = 0; slot < rvas.size(); ++slot) {
        if (rvas[slot] == 0) continue;
        const std::string* name = pe.ExportNameOfSlot(slot);
        code_.emplace(base + rvas[slot],
                      name ? *name : "ordinal " + std::to_string(uint64_t{pe.ExportBase()} + slot));
    }
    for (const CoffSymbol& s : CachedCoffSymbols(pe, file)) {
        if (s.aux || s.section <= 0 || s.name.empty() || s.name[0] == '.') continue;
        const bool function = (s.type & 0x30) == kCoffFunction;
        if (s.storage_class != kCoffExternal && !(function && s.storage_class == kCoffStatic))
            continue;
        if (const SectionRecord* section = pe.Section(s.section))
            code_.emplace(base + section->virtual_address + s.value, s.name);
    }
    code_.emplace(base + pe.AddressOfEntryPoint(), "entry point");
    const TlsDirectory& tls = CachedTlsDirectory(pe, file);
    for (size_t i = 0; i < tls.callbacks.size(); ++i)
        code_.emplace(tls.callbacks[i].va, "TLS callback " + std::to_string(i + 1));
}

const std::string* CodeNames::Find(uint64_t va) const {
    if (const auto s = slots_.find(va); s != slots_.end()) return &s->second;
    if (const auto c = code_.find(va); c != code_.end()) return &c->second;
    return nullptr;
}

std::string CodeNames::Of(const CodeLine& line) const {
    const std::optional<uint64_t> at = line.target ? line.target : line.reference;
    const std::string* name = at ? Find(*at) : nullptr;
    return name ? *name : std::string();
}

void NameLines(const ViewContext& ctx, std::vector<CodeLine>& lines) {
    if (HasVirtualAddresses(ctx)) {
        const CodeNames names(ctx);
        for (CodeLine& line : lines)
            line.name = names.Of(line);
    }
    std::unordered_map<uint64_t, size_t> at;
    for (size_t i = 0; i < lines.size(); ++i)
        at.emplace(lines[i].address, i);
    for (const CodeLine& line : lines)
        if (line.target)
            if (const auto found = at.find(*line.target); found != at.end())
                lines[found->second].callers.push_back(line.address);
}

CodeReferences FindReferences(const ViewContext& ctx, AddressKind kind, uint64_t address) {
    CodeReferences found;
    if (!ctx.file.HasImage() || !HasVirtualAddresses(ctx)) {
        found.error = "references are looked for in the code of PE files";
        return found;
    }
    const auto arch = ArchOfFile(ctx);
    if (!arch) {
        found.error = kNoDisassembler;
        return found;
    }
    const AddressConversion where = Convert(ctx, kind, address);
    if (!where.va) {
        found.error = "no code refers to " + where.text + ": it has no virtual address";
        return found;
    }
    found.va = *where.va;
    const CodeNames names(ctx);
    if (const std::string* name = names.Find(found.va)) found.name = *name;
    const clsPE_Info& pe = *ctx.pe;
    const ByteView file = ctx.file.View();
    const RvaMap& map = pe.Rvas();
    const auto uses = [va = found.va](const CodeLine& l) {
        return l.target == va || l.reference == va;
    };
    for (int i = 1; i <= pe.SectionsRead() && !found.capped; ++i) {
        const SectionRecord* s = pe.Section(i);
        if (!s || !(s->characteristics & (kSectionCode | kSectionExecute))) continue;
        // The section's bytes that the loader places one after the other.
        const uint64_t rva = s->virtual_address;
        const int64_t offset = map.MapToFile(rva);
        if (offset < 0) continue;
        const int64_t span = s->virtual_size != 0 ? s->virtual_size : s->size_of_raw_data;
        const int64_t length =
            ContiguousLength(map, rva, offset, std::min(span, file.Size() - offset));
        if (length <= 0) continue;
        found.capped =
            SweepInstructions(*arch, file.Sub(offset, length).Bytes(), pe.ImageBase() + rva, offset,
                              uses, kMaxReferences - found.lines.size(), found.lines);
    }
    for (CodeLine& line : found.lines)
        line.name = names.Of(line);
    return found;
}

std::optional<uint64_t> ImportSlotByName(const ViewContext& ctx, std::string_view text) {
    const size_t bang = text.find('!');
    if (!ctx.file.HasImage() || !HasVirtualAddresses(ctx) || bang == std::string_view::npos)
        return std::nullopt;
    const std::string module = AsciiLower(text.substr(0, bang));
    const std::string_view function = text.substr(bang + 1);
    std::optional<uint64_t> found;
    ForEachImportSlot(ctx, [&](uint64_t slot, const std::string& m, const std::string& name) {
        if (!found && name == function && AsciiLower(m) == module) found = slot;
    });
    return found;
}

std::optional<uint64_t> ImportSlotOfRow(const ViewContext& ctx, size_t row) {
    if (!ctx.file.HasImage() || !HasVirtualAddresses(ctx) || row >= ctx.list.Count())
        return std::nullopt;
    const int handle = ctx.tree.GetKeyNode(ctx.view.node_key);
    if (!ctx.tree.IsValid(handle)) return std::nullopt;
    const TreeNode& node = ctx.tree.Node(handle);
    if (node.kind != NodeKind::Numbered || ctx.tree.GetNodeKey(node.parent) != "imp")
        return std::nullopt;
    const clsPE_Info& pe = *ctx.pe;
    if (node.position < 1 || node.position > pe.ImportModulesCount()) return std::nullopt;
    const ImportModule& m = pe.ImportModules()[static_cast<size_t>(node.position) - 1];
    if (m.descriptor.first_thunk == 0) return std::nullopt;
    // The list is sorted: its row is found again by the thunk it was read from,
    // or by its name.
    const std::vector<ByteRange>& ranges = ctx.list.Ranges(row);
    auto function = [&]() -> std::optional<size_t> {
        for (size_t i = 0; i < m.function_places.size() && !ranges.empty(); ++i)
            if (m.function_places[i].thunk_offset == ranges.front().offset) return i;
        for (size_t i = 0; i < m.function_names.size(); ++i)
            if (m.function_names[i] == ctx.list.ItemText(row)) return i;
        return std::nullopt;
    }();
    if (!function) return std::nullopt;
    return pe.ImageBase() + m.descriptor.first_thunk + *function * SlotWidth(pe);
}

}  // namespace ostrel
