// The field views of the .NET CLI header, the metadata root and its stream headers.
#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/DotNet.h"
#include "pe/PeFieldViews.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

// Compared against the stored signature so the Signature row's meaning is the text only when the
// bytes match; any other value shows an empty meaning.
constexpr uint32_t kMetadataSignature = 0x424A5342;  // "BSJB"
// No constant in DotNet.h carries this bit; when the reader's parsed flags have it set,
// EntryPointToken is shown as an RVA instead of a token.
constexpr uint32_t kComNativeEntryPoint = 0x00000010;

std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

// Names each set bit through FlagNamesText; the list also holds bits with no named constant,
// written as literals.
std::string CliFlagNames(uint64_t flags) {
    static constexpr FlagName kNames[] = {
        {kComIlOnly, "ILONLY"},
        {kCom32BitRequired, "32BITREQUIRED"},
        {0x00000004, "IL_LIBRARY"},
        {kComStrongNameSigned, "STRONGNAMESIGNED"},
        {kComNativeEntryPoint, "NATIVE_ENTRYPOINT"},
        {kComTrackDebugData, "TRACKDEBUGDATA"},
        {0x00020000, "32BITPREFERRED"},
    };
    return FlagNamesText(flags, kNames);
}

// Adds the three rows of one stream header at its file offset; `prefix` tells the headers apart
// when the root view lists them all, and is empty in the single stream view.
void AddStreamHeader(FieldRows& rows, const DotNetMetadata& d, const DotNetStream& s,
                     const std::string& prefix) {
    const int64_t h = s.header_offset;
    // The stored offset counts from the metadata root, so the meaning adds root_offset: a stream
    // at 0x6C behind a root at 0x2000 starts at file offset 0x206C.
    rows.Number(prefix + "Offset", h + clr::kStreamOffset, 4, [&d](uint64_t offset) {
        return "file offset " + Hex0x(static_cast<uint64_t>(d.root_offset) + offset);
    });
    rows.Number(prefix + "Size", h + clr::kStreamSize, 4, Decimal);
    // The Name row spans the header minus its first eight bytes, so it takes in the name's padding
    // too, while its text is the name with NUL bytes removed.
    rows.Text(prefix + "Name", h + clr::kStreamName, s.header_size - clr::kStreamName, s.name);
}

}  // namespace

void FillDotNetFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const DotNetMetadata& d = pe.DotNet();
    const int64_t c = d.cli_offset;
    // No rows when the CLI header's RVA lies in no section.
    if (c < 0) return;
    FieldRows rows(out.fields, ctx.file.View());
    auto rva = [&pe](uint64_t value) { return RvaMeaning(pe, value); };
    rows.Number("cb", c, 4, Decimal);
    rows.Number("MajorRuntimeVersion", c + clr::kRuntimeMajor, 2, Decimal);
    rows.Number("MinorRuntimeVersion", c + clr::kRuntimeMinor, 2, Decimal);
    rows.Number("MetaData RVA", c + clr::kMetadataRva, 4, rva);
    rows.Number("MetaData Size", c + 12, 4, Decimal);
    rows.Number("Flags", c + clr::kFlags, 4, CliFlagNames);
    // A zero token gets no meaning; otherwise the top byte is the table and the low 24 bits the
    // row, so 0x06000001 gives table 0x6 and row 1.
    rows.Number("EntryPointToken", c + 20, 4, [&](uint64_t value) -> std::string {
        if (value == 0) return {};
        // The choice goes by the flags the reader parsed, not by the bytes of the Flags row above.
        if (d.flags & kComNativeEntryPoint) return RvaMeaning(pe, value);
        return "table " + Hex0x(value >> 24) + ", row " + std::to_string(value & 0xFFFFFF);
    });
    // Six RVA and size pairs of 8 bytes each follow from byte 24, ending at 24 + 6 × 8 = 72, the
    // CLI header size.
    int64_t at = c + 24;
    for (const char* name : {"Resources", "StrongNameSignature", "CodeManagerTable", "VTableFixups",
                             "ExportAddressTableJumps", "ManagedNativeHeader"}) {
        rows.Number(std::string(name) + " RVA", at, 4, rva);
        rows.Number(std::string(name) + " Size", at + 4, 4, Decimal);
        at += 8;
    }
}

void FillMetadataRootFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const DotNetMetadata& d = pe.DotNet();
    const int64_t m = d.root_offset;
    // No rows when the metadata root was not located.
    if (m < 0) return;
    FieldRows rows(out.fields, ctx.file.View());
    rows.Number("Signature", m + clr::kSignature, 4, [](uint64_t value) {
        return value == kMetadataSignature ? std::string("BSJB") : std::string();
    });
    rows.Number("MajorVersion", m + clr::kMajor, 2, Decimal);
    rows.Number("MinorVersion", m + clr::kMinor, 2, Decimal);
    rows.Number("Reserved", m + 8, 4);
    rows.Number("Length", m + clr::kVersionLength, 4, Decimal);
    // The version string as the reader keeps it, over the bytes its length gives
    // (where they lie in the file).
    const int64_t version = m + clr::kRootSize;
    // Skipped when the length is zero or its bytes run past the file; the text stops at the first
    // NUL while the range spans the whole declared length.
    if (d.version_length > 0 && rows.Has(version, d.version_length))
        rows.Text("Version", version, d.version_length, d.version);
    // Flags and stream count lie right behind the declared version bytes: with a length of 12 they
    // sit at root + 28 and root + 30.
    const int64_t tail = version + int64_t{d.version_length};
    rows.Number("Flags", tail + clr::kRootFlags, 2);
    rows.Number("Streams", tail + clr::kStreamCount, 2, Decimal);
    // Only headers that lie in the file are in streams, so this can list fewer than the Streams
    // row declares.
    for (size_t i = 0; i < d.streams.size(); ++i)
        AddStreamHeader(rows, d, d.streams[i], "[" + std::to_string(i + 1) + "] ");
}

void FillDotNetStreamFields(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    const DotNetStream* s = pe.DotNet_Stream(position);
    // No rows when the position names no stream header.
    if (!s) return;
    FieldRows rows(out.fields, ctx.file.View());
    AddStreamHeader(rows, pe.DotNet(), *s, "");
}

}  // namespace ostrel
