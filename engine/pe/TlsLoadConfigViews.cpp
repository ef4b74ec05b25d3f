#include "pe/TlsLoadConfigViews.h"

#include <string>
#include <vector>

#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/ImageAddress.h"
#include "pe/ImageDirectories.h"
#include "pe/LoadConfig.h"
#include "pe/PeFieldViews.h"
#include "pe/PeInfo.h"
#include "pe/Tls.h"

namespace ostrel {

namespace {

std::vector<ByteRange> RangeIn(ByteView file, int64_t offset, int64_t length) {
    return file.Contains(offset, length) && offset >= 0 ? std::vector<ByteRange>{{offset, length}}
                                                        : std::vector<ByteRange>{};
}

std::string OffsetText(int64_t offset) {
    return offset < 0 ? std::string("not mapped") : Hex0x(static_cast<uint64_t>(offset));
}

// One address row of the TLS view: the VA as stored, then its RVA and file offset.
void AddAddressRow(DetailList& list, const clsPE_Info& pe, ByteView file, const std::string& name,
                   uint64_t va, int64_t at, int64_t width) {
    const ImageAddress a = ImageAddressOf(pe, va, file.Size());
    std::string rva, offset;
    if (va != 0) {
        rva = a.rva < 0 ? "outside the image" : Hex0x(static_cast<uint64_t>(a.rva));
        offset = a.rva < 0 ? std::string() : OffsetText(a.offset);
    }
    const size_t row = list.AddRow({name, FieldHexText(va, width), rva, offset});
    list.SetRanges(row, RangeIn(file, at, width));
}

// What a load-configuration field's value means.
std::string LoadConfigMeaning(const clsPE_Info& pe, int64_t file_size, LoadConfigKind kind,
                              uint64_t value) {
    switch (kind) {
        case LoadConfigKind::Decimal:
            return std::to_string(value);
        case LoadConfigKind::Address:
            return ImageAddressText(pe, value, file_size);
        case LoadConfigKind::Time:
            return value == 0 ? std::string() : UtcTimeText(static_cast<int64_t>(value));
        case LoadConfigKind::GuardFlags:
            return GuardFlagsText(static_cast<uint32_t>(value));
        case LoadConfigKind::Hex:
            break;
    }
    return {};
}

}  // namespace

// ---- TLS -----------------------------------------------------------------------------

void AddTlsTree(ViewContext& ctx, const clsPE_Info& pe) {
    // Read once with notes, so what cannot be read is recorded at load time; a
    // directory that does not lie in the file gets no node (the data-directory
    // entry still shows where it points).
    if (!CachedTlsDirectory(pe, ctx.file.View(), &ctx.diagnostics).complete) return;
    ctx.tree.AddNode(0, 0, "tls", "TLS", 6, 6);
}

void FillTlsView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = ctx.file.View();
    const TlsDirectory& tls = CachedTlsDirectory(pe, file);
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.ColumnAdd(2, "RVA", 100);
    list.ColumnAdd(3, "File Offset", 100);
    if (!tls.complete) {
        list.AddRow({"TLS Directory", "not in the file"});
        return;
    }
    const int64_t w = tls.width, at = tls.offset;
    AddAddressRow(list, pe, file, "StartAddressOfRawData", tls.start_address_of_raw_data, at, w);
    AddAddressRow(list, pe, file, "EndAddressOfRawData", tls.end_address_of_raw_data, at + w, w);
    AddAddressRow(list, pe, file, "AddressOfIndex", tls.address_of_index, at + 2 * w, w);
    AddAddressRow(list, pe, file, "AddressOfCallBacks", tls.address_of_callbacks, at + 3 * w, w);
    list.AddRow({"SizeOfZeroFill", std::to_string(tls.size_of_zero_fill)},
                RangeIn(file, at + 4 * w, 4));
    list.AddRow({"Characteristics", FieldHexText(tls.characteristics, 4)},
                RangeIn(file, at + 4 * w + 4, 4));
    for (size_t i = 0; i < tls.callbacks.size(); ++i) {
        const TlsCallback& c = tls.callbacks[i];
        AddAddressRow(list, pe, file, "Callback " + std::to_string(i + 1), c.va, c.slot_offset, w);
    }
    if (tls.callbacks_cut)
        list.AddRow({"Callbacks", "the array runs outside the file after " +
                                      std::to_string(tls.callbacks.size()) + " entries"});
}

void FillTlsFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = ctx.file.View();
    const TlsDirectory& tls = CachedTlsDirectory(pe, file);
    if (!tls.complete) return;
    FieldRows rows(out.fields, file);
    const int64_t w = tls.width, at = tls.offset;
    auto address = [&pe, &file](uint64_t va) { return ImageAddressText(pe, va, file.Size()); };
    rows.Number("StartAddressOfRawData", at, w, address);
    rows.Number("EndAddressOfRawData", at + w, w, address);
    rows.Number("AddressOfIndex", at + 2 * w, w, address);
    rows.Number("AddressOfCallBacks", at + 3 * w, w, address);
    rows.Number("SizeOfZeroFill", at + 4 * w, 4, [](uint64_t v) { return std::to_string(v); });
    rows.Number("Characteristics", at + 4 * w + 4, 4,
                [](uint64_t v) { return SectionCharacteristicNames(static_cast<uint32_t>(v)); });
    for (size_t i = 0; i < tls.callbacks.size(); ++i)
        rows.Number("Callback " + std::to_string(i + 1), tls.callbacks[i].slot_offset, w, address);
}

// ---- Load configuration ----------------------------------------------------------------

void AddLoadConfigTree(ViewContext& ctx, const clsPE_Info& pe) {
    const LoadConfigDirectory& lc = CachedLoadConfig(pe, ctx.file.View(), &ctx.diagnostics);
    if (lc.offset < 0) return;
    const bool guard = !lc.guard_functions.empty();
    ctx.tree.AddNode(0, 0, "loadconfig", "Load Configuration", guard ? 3 : 6, guard ? 7 : 6);
    if (!guard) return;
    ctx.tree.AddNodeEx("loadconfig", "guardcf",
                       "Guard CF Functions (" + std::to_string(lc.guard_functions.size()) + ")", 6,
                       6);
    ctx.tree.ExpandEx("loadconfig");
}

void FillLoadConfigView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = ctx.file.View();
    const LoadConfigDirectory& lc = CachedLoadConfig(pe, file);
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.ColumnAdd(2, "Meaning", 300);
    if (lc.offset < 0) {
        list.AddRow({"Load Configuration", "not in the file"});
        return;
    }
    for (const LoadConfigField& f : lc.fields)
        list.AddRow({f.name, FieldHexText(f.value, f.size),
                     LoadConfigMeaning(pe, file.Size(), f.kind, f.value)},
                    RangeIn(file, lc.offset + f.offset, f.size));
    if (lc.covered < lc.declared_size)
        list.AddRow({"Bytes Read", std::to_string(lc.covered),
                     "of Size " + std::to_string(lc.declared_size) + " (directory size " +
                         std::to_string(lc.directory_size) + ", file " +
                         std::to_string(file.Size() - lc.offset) + " bytes from the directory)"});
    for (size_t i = 0; i < lc.se_handlers.size(); ++i)
        list.AddRow({"SE Handler " + std::to_string(i + 1), FieldHexText(lc.se_handlers[i], 4),
                     RvaMeaning(pe, lc.se_handlers[i])},
                    RangeIn(file, lc.se_handler_offsets[i], 4));
    if (lc.se_handlers_cut)
        list.AddRow(
            {"SE Handlers", std::to_string(lc.se_handlers.size()),
             "of " + std::to_string(lc.Value("SEHandlerCount").value_or(0)) + " lie in the file"});
}

void FillLoadConfigFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = ctx.file.View();
    const LoadConfigDirectory& lc = CachedLoadConfig(pe, file);
    if (lc.offset < 0) return;
    FieldRows rows(out.fields, file);
    for (const LoadConfigField& f : lc.fields)
        rows.Number(f.name, lc.offset + f.offset, f.size,
                    LoadConfigMeaning(pe, file.Size(), f.kind, f.value));
    for (size_t i = 0; i < lc.se_handlers.size(); ++i)
        rows.Number("SE Handler " + std::to_string(i + 1), lc.se_handler_offsets[i], 4,
                    RvaMeaning(pe, lc.se_handlers[i]));
}

void FillGuardCfView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const ByteView file = ctx.file.View();
    const LoadConfigDirectory& lc = CachedLoadConfig(pe, file);
    DetailList& list = out.list;
    list.ColumnAdd(0, "RVA", 100);
    list.ColumnAdd(1, "Meaning", 200);
    list.ColumnAdd(2, "Metadata", 120);
    list.ColumnAdd(3, "Flags", 300);
    for (const GuardCfFunction& f : lc.guard_functions) {
        const ByteView extra = file.Sub(f.offset + 4, lc.stride);
        const std::string flags =
            lc.stride > 0 ? GuardFunctionFlagsText(file.ReadOrZero<uint8_t>(f.offset + 4))
                          : std::string();
        list.AddRow(
            {FieldHexText(f.rva, 4), RvaMeaning(pe, f.rva), FieldBytesText(extra.Bytes()), flags},
            RangeIn(file, f.offset, 4 + lc.stride));
    }
    if (lc.guard_functions_cut)
        list.AddRow({"", std::to_string(lc.guard_functions.size()) + " of " +
                             std::to_string(lc.Value("GuardCFFunctionCount").value_or(0)) +
                             " entries lie in the file"});
}

}  // namespace ostrel
