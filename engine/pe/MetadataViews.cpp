// The views of the .NET metadata tables, heaps, assembly identity and managed
// resources: rows with the bytes they were read from.
#include "pe/MetadataViews.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/DotNet.h"
#include "pe/FileHashes.h"
#include "pe/Metadata.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

using namespace mdtable;

// Tree nodes for managed resources beyond this many would crowd the tree; the
// list of "manifestresources" still shows every one.
constexpr size_t kMaxResourceNodes = 256;
// Rows of a heap's list.
constexpr size_t kMaxHeapRows = 1u << 20;
// Bytes shown of a blob in a list.
constexpr size_t kBlobPreview = 16;

const MetadataModel& ModelOf(ViewContext& ctx, const clsPE_Info& pe) {
    return CachedMetadataModel(pe, ctx.file.View());
}

void AddRange(std::vector<ByteRange>& ranges, ByteView file, int64_t offset, int64_t length) {
    if (offset >= 0 && length > 0 && file.Contains(offset, length))
        ranges.push_back({offset, length});
}

// Writes each byte as two hex digits separated by spaces, up to `limit` bytes; when more bytes
// remain, an ellipsis follows. Three bytes 01 02 03 give "01 02 03"; twenty bytes with the default
// limit give the first 16 and then " …".
std::string BytesPreview(std::span<const uint8_t> bytes, size_t limit = kBlobPreview) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        if (i) out += ' ';
        out += HexPadded(bytes[i], 2);
    }
    if (bytes.size() > limit) out += " …";
    return out;
}

// The bracketed count is the length declared in the blob's header, while the preview and the
// cut-short check use only the bytes present. A blob declaring 40 bytes with 10 in the file shows
// "[40 bytes]", ten hex bytes, and "(cut short)".
std::string BlobText(const BlobRef& blob) {
    if (!blob.valid) return "(outside the heap)";
    std::string out = "[" + std::to_string(blob.length) + " bytes]";
    if (blob.length > 0) out += " " + BytesPreview(blob.bytes.Bytes());
    if (blob.bytes.Size() < int64_t{blob.length}) out += " (cut short)";
    return out;
}

std::string VersionText(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
           std::to_string(d);
}

// The value of a Constant row by its element type.
std::string ConstantText(uint32_t type, const BlobRef& blob) {
    // `v` holds only the bytes actually present. Every case checks that enough bytes are there
    // before reading, and otherwise falls back to the raw BlobText, so a short blob never shows a
    // half-read value.
    const ByteView v = blob.bytes;
    // Builds an unsigned little-endian value of `width` bytes. For signed types it shifts the top
    // byte's sign bit up to bit 63 and shifts back arithmetically to extend the sign. With width 2
    // and bytes FE FF: raw is 0xFFFE, the shift is 48, and the result is -2.
    auto number = [&](int64_t width, bool is_signed) -> std::string {
        if (v.Size() < width) return BlobText(blob);
        uint64_t raw = 0;
        // Counts i down from width-1 to 0, so byte 0 ends up lowest: the blob is read
        // little-endian.
        for (int64_t i = width; i-- > 0;)
            raw = raw << 8 | v.ReadOrZero<uint8_t>(i);
        if (!is_signed) return std::to_string(raw);
        const int shift = static_cast<int>(64 - 8 * width);
        return std::to_string(static_cast<int64_t>(raw << shift) >> shift);
    };
    // `type` is the element type taken from the Constant row's first column (see the call near the
    // end of CellText). Codes not handled below show the raw blob.
    switch (type) {
        case 0x02:
            return v.Size() >= 1 ? (v.ReadOrZero<uint8_t>(0) ? "true" : "false") : BlobText(blob);
        case 0x03:
            return v.Size() >= 2 ? "'\\u" + HexPadded(v.ReadOrZero<uint16_t>(0), 4) + "'"
                                 : BlobText(blob);
        case 0x04:
            return number(1, true);
        case 0x05:
            return number(1, false);
        case 0x06:
            return number(2, true);
        case 0x07:
            return number(2, false);
        case 0x08:
            return number(4, true);
        case 0x09:
            return number(4, false);
        case 0x0A:
            return number(8, true);
        case 0x0B:
            return number(8, false);
        case 0x0C: {
            if (v.Size() < 4) return BlobText(blob);
            float f = 0;
            const uint32_t raw = v.ReadOrZero<uint32_t>(0);
            // memcpy reinterprets the 32 stored bits as a float without breaking aliasing rules;
            // std::to_string then prints it in fixed notation with six decimals.
            std::memcpy(&f, &raw, sizeof f);
            return std::to_string(f);
        }
        case 0x0D: {
            if (v.Size() < 8) return BlobText(blob);
            double f = 0;
            const uint64_t raw = v.ReadOrZero<uint64_t>(0);
            std::memcpy(&f, &raw, sizeof f);
            return std::to_string(f);
        }
        case 0x0E: {
            const auto bytes = v.Bytes();
            // The bytes are UTF-16LE. Halving the byte count drops a trailing odd byte, and the
            // result is capped at 1024 code units. The ellipsis marks any bytes left over: a
            // 5-byte blob gives n = 2, and since 4 < 5, "…" is appended.
            const size_t n = std::min<size_t>(bytes.size() / 2, 1024);
            return "\"" + Utf16LeBytesToUtf8(bytes.first(n * 2)) +
                   (n * 2 < bytes.size() ? "…" : "") + "\"";
        }
        // This case shows "null" without reading the blob at all.
        case 0x12:
            return "null";
        default:
            return BlobText(blob);
    }
}

// A flags value as stored with its names: "0x00000001 (PublicKey)".
std::string FlagsCell(uint32_t value, int width, const std::string& names) {
    // With no flag names, only the padded hex is shown, without empty parentheses.
    return FieldHexText(value, width) + (names.empty() ? "" : " (" + names + ")");
}

// These are the meanings whose values go through MetadataFlagsText and show as hex plus names.
// Besides bit flags, the set includes enumerated values such as the hash algorithm, security
// action and element type, which are shown the same way.
bool IsFlags(ColumnMeaning m) {
    switch (m) {
        case ColumnMeaning::TypeFlags:
        case ColumnMeaning::MethodFlags:
        case ColumnMeaning::MethodImplFlags:
        case ColumnMeaning::FieldFlags:
        case ColumnMeaning::ParamFlags:
        case ColumnMeaning::EventFlags:
        case ColumnMeaning::PropertyFlags:
        case ColumnMeaning::SemanticsFlags:
        case ColumnMeaning::PInvokeFlags:
        case ColumnMeaning::AssemblyFlags:
        case ColumnMeaning::HashAlgorithm:
        case ColumnMeaning::ResourceFlags:
        case ColumnMeaning::FileFlags:
        case ColumnMeaning::GenericParamFlags:
        case ColumnMeaning::SecurityAction:
        case ColumnMeaning::ElementType:
            return true;
        default:
            return false;
    }
}

// The text of one cell of row `row` of `table`.
std::string CellText(const MetadataModel& md, int table, uint32_t row, size_t c) {
    // `value` is the raw stored cell, and `width` is the column's byte width in this file, used to
    // pad hex output to the stored size.
    const ColumnSchema& column = MetadataTableSchema(table).columns[c];
    const int ci = static_cast<int>(c);
    const uint32_t value = md.Cell(table, row, ci);
    const int width = md.Table(table).column_widths[c];
    switch (column.kind) {
        case ColumnKind::Constant: {
            // RVAs and tokens show as hex. Flag-like meanings show as hex with names. Any other
            // constant shows in decimal.
            if (column.meaning == ColumnMeaning::Rva || column.meaning == ColumnMeaning::Token)
                return FieldHexText(value, width);
            if (IsFlags(column.meaning)) {
                return FlagsCell(value, width, MetadataFlagsText(column.meaning, value));
            }
            return std::to_string(value);
        }
        case ColumnKind::String:
            return md.String(value);
        case ColumnKind::Guid:
            return md.Guid(value);
        case ColumnKind::Table: {
            // A list column names where a run of rows starts; its end is the next
            // row's start, so one past the last row is a valid value.
            const std::string_view name = column.name;
            // For example, a column named "FieldList" holding 7 shows the target table's name
            // followed by " #7". It is not resolved through IndexText, which would reject the
            // one-past-the-end value.
            if (name.size() > 4 && name.substr(name.size() - 4) == "List")
                return std::string(MetadataTableSchema(column.arg).name) + " #" +
                       std::to_string(value);
            // Other table columns are single-row references, resolved to text by the model.
            return md.IndexText(column.arg, value);
        }
        case ColumnKind::Coded:
            return md.CodedText(static_cast<CodedIndex>(column.arg), value);
        case ColumnKind::Blob:
            break;
    }
    // Only Blob columns reach this point, since every other kind returns inside the switch above.
    const BlobRef blob = md.Blob(value);
    // A column with a declared meaning reports the bad index in words. A column whose meaning is
    // None falls through to BlobText, which shows "(outside the heap)".
    if (!blob.valid && column.meaning != ColumnMeaning::None)
        return "invalid signature (blob index 0x" + Hex(value) + " is outside the heap)";
    const auto bytes = blob.bytes.Bytes();
    switch (column.meaning) {
        case ColumnMeaning::FieldSignature:
            // The field's owning TypeDef is looked up by row, and that type's generic parameter
            // names are handed to the signature reader along with the bytes.
            return md.FieldSignature(bytes, md.GenericParameterNames(kTypeDef, md.FieldOwner(row)))
                .Display();
        case ColumnMeaning::MethodSignature:
            // MethodDef signatures are read by row number rather than from `bytes`.
            return md.MethodDefSignature(row).Display();
        case ColumnMeaning::MemberSignature:
            // The row's column 1 is read as a heap string and passed along with the signature
            // bytes.
            return md.MemberSignature(bytes, md.String(md.Cell(table, row, 1))).Display();
        case ColumnMeaning::PropertySignature:
            return md.PropertySignature(bytes, md.String(md.Cell(table, row, 1))).Display();
        case ColumnMeaning::TypeSignature:
            return md.TypeSignature(bytes).Display();
        case ColumnMeaning::StandAloneSignature:
            return md.StandAloneSignature(bytes).Display();
        case ColumnMeaning::MethodSpecSignature:
            return md.MethodSpecSignature(bytes).Display();
        default:
            break;
    }
    // In the Constant table, column 3 is the value blob and column 0 its element type; this
    // applies only when the meaning switch above returned nothing.
    if (table == kConstant && c == 3) return ConstantText(md.Cell(table, row, 0), blob);
    return BlobText(blob);
}

// A row's ranges: its record, then the heap strings it names.
std::vector<ByteRange> RowRanges(const MetadataModel& md, int table, uint32_t row) {
    // The row's own record comes first, so the first range is the table bytes. After it come the
    // heap strings for each String column. AddRange drops any piece that is not inside the file.
    std::vector<ByteRange> ranges;
    const ByteView file = md.File();
    AddRange(ranges, file, md.RowOffset(table, row), md.Table(table).row_size);
    const TableSchema& schema = MetadataTableSchema(table);
    for (size_t c = 0; c < schema.columns.size(); ++c) {
        if (schema.columns[c].kind != ColumnKind::String) continue;
        const uint32_t index = md.Cell(table, row, static_cast<int>(c));
        AddRange(ranges, file, md.StringOffset(index), md.StringStoredLength(index));
    }
    return ranges;
}

std::string OffsetText(int64_t offset) {
    // Negative offsets mark places that could not be found in the file.
    return offset < 0 ? "n/a" : Hex0x(static_cast<uint64_t>(offset));
}

// Lists one row per table that the header's Valid reports. It shows declared rows against rows
// actually read, and names each column with its kind and its byte width in this file.
void FillTablesOverview(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Table", 80);
    list.ColumnAdd(1, "Name", 180);
    list.ColumnAdd(2, "Rows", 80, Align::Right);
    list.ColumnAdd(3, "Rows Read", 80, Align::Right);
    list.ColumnAdd(4, "Row Size", 80, Align::Right);
    list.ColumnAdd(5, "File Offset", 100);
    list.ColumnAdd(6, "Columns", 600);
    for (int t = 0; t < kMetadataTables; ++t) {
        if (!pe.DotNet().tables.Valid(t)) continue;
        const TablePlace& p = md.Table(t);
        const TableSchema& schema = MetadataTableSchema(t);
        std::string columns;
        for (size_t c = 0; c < schema.columns.size(); ++c) {
            if (c) columns += ", ";
            columns += std::string(schema.columns[c].name) + ": " +
                       ColumnKindText(schema.columns[c]) + " (" +
                       std::to_string(p.column_widths[c]) + ")";
        }
        std::vector<ByteRange> ranges;
        // The range covers only the rows read, so a truncated table highlights just the bytes that
        // lie in the file.
        AddRange(ranges, md.File(), p.offset, int64_t{p.rows} * p.row_size);
        list.AddRow(
            {Hex0x(static_cast<uint64_t>(t)), schema.columns.empty() ? "unknown" : schema.name,
             std::to_string(p.declared_rows), std::to_string(p.rows), std::to_string(p.row_size),
             OffsetText(p.offset), columns},
            std::move(ranges));
    }
}

void FillUserStrings(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Offset", 90);
    list.ColumnAdd(1, "Length", 70, Align::Right);
    list.ColumnAdd(2, "String", 600);
    const HeapPlace& heap = md.UserStrings();
    // Each entry's range starts at its length header. It is clipped to the heap's end so a cut
    // entry does not run past it: in a 100-byte heap, an entry at index 95 with a 1-byte header
    // and length 20 gets a 5-byte range.
    for (const HeapEntry& e : md.HeapEntries(heap, kMaxHeapRows)) {
        std::vector<ByteRange> ranges;
        AddRange(ranges, md.File(), heap.offset + e.index,
                 std::min<int64_t>(e.header + int64_t{e.length}, heap.bytes.Size() - e.index));
        list.AddRow({Hex0x(e.index), std::to_string(e.length),
                     md.UserString(e.index) + (e.cut ? " (cut short)" : "")},
                    std::move(ranges));
    }
}

void FillGuids(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Index", 60, Align::Right);
    list.ColumnAdd(1, "Offset", 90);
    list.ColumnAdd(2, "GUID", 320);
    const HeapPlace& heap = md.Guids();
    // The GUID heap is a run of 16-byte slots with 1-based indexes, so slot i is index i+1.
    // Integer division leaves out a trailing partial slot: a 40-byte heap lists 2 GUIDs.
    const int64_t count = std::min<int64_t>(heap.bytes.Size() / 16, kMaxHeapRows);
    for (int64_t i = 0; i < count; ++i) {
        std::vector<ByteRange> ranges;
        AddRange(ranges, md.File(), heap.offset + 16 * i, 16);
        list.AddRow({std::to_string(i + 1), Hex0x(static_cast<uint64_t>(16 * i)),
                     md.Guid(static_cast<uint32_t>(i + 1))},
                    std::move(ranges));
    }
}

void FillBlobs(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Offset", 90);
    list.ColumnAdd(1, "Length", 70, Align::Right);
    list.ColumnAdd(2, "Bytes", 500);
    const HeapPlace& heap = md.Blobs();
    for (const HeapEntry& e : md.HeapEntries(heap, kMaxHeapRows)) {
        std::vector<ByteRange> ranges;
        AddRange(ranges, md.File(), heap.offset + e.index,
                 std::min<int64_t>(e.header + int64_t{e.length}, heap.bytes.Size() - e.index));
        // The data starts after the entry's length header, so the preview shows content bytes
        // only.
        const ByteView data = heap.bytes.Sub(int64_t{e.index} + e.header, e.length);
        list.AddRow({Hex0x(e.index), std::to_string(e.length),
                     BytesPreview(data.Bytes()) + (e.cut ? " (cut short)" : "")},
                    std::move(ranges));
    }
}

// The CLI header's fields the assembly view names.
constexpr int64_t kCliEntryPoint = 20, kCliResources = 24, kCliStrongName = 32;

// Names the CLI header flag bits listed here; the entry point row below also tests the 0x10 bit
// from this table.
std::string CliFlagNames(uint32_t flags) {
    static constexpr FlagName kNames[] = {
        {0x1, "ILONLY"},
        {0x2, "32BITREQUIRED"},
        {0x4, "IL_LIBRARY"},
        {0x8, "STRONGNAMESIGNED"},
        {0x10, "NATIVE_ENTRYPOINT"},
        {0x10000, "TRACKDEBUGDATA"},
        {0x20000, "32BITPREFERRED"},
    };
    return FlagNamesText(flags, kNames);
}

// Shows two parts. First come the identity fields of Assembly row 1, when the table has a row.
// Then come the metadata version and the CLI header fields, which are shown even when there is no
// Assembly row.
void FillAssembly(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    const DotNetMetadata& d = pe.DotNet();
    const ByteView file = md.File();
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    // A negative base means the structure's place is unknown, so the row gets no highlighted
    // bytes.
    auto field = [&](int64_t base, int64_t offset, int64_t length) {
        std::vector<ByteRange> ranges;
        if (base >= 0) AddRange(ranges, file, base + offset, length);
        return ranges;
    };
    if (md.Rows(kAssembly) > 0) {
        const int t = kAssembly;
        // `column` maps a column index to its bytes within row 1, using the per-file column
        // offsets and widths.
        const int64_t row = md.RowOffset(t, 1);
        const TablePlace& p = md.Table(t);
        auto column = [&](int c) {
            return field(row, p.column_offsets[static_cast<size_t>(c)],
                         p.column_widths[static_cast<size_t>(c)]);
        };
        const uint32_t name = md.Cell(t, 1, 7), culture = md.Cell(t, 1, 8);
        std::vector<ByteRange> name_ranges = column(7);
        AddRange(name_ranges, file, md.StringOffset(name), md.StringStoredLength(name));
        list.AddRow({"Name", md.String(name)}, std::move(name_ranges));
        // The four version columns 1 to 4 are highlighted as one 8-byte range starting at column
        // 1.
        list.AddRow({"Version", VersionText(md.Cell(t, 1, 1), md.Cell(t, 1, 2), md.Cell(t, 1, 3),
                                            md.Cell(t, 1, 4))},
                    field(row, p.column_offsets[1], 8));
        const std::string culture_text = md.String(culture);
        // An empty culture string is shown as "neutral".
        list.AddRow({"Culture", culture_text.empty() ? "neutral" : culture_text}, column(8));
        const uint32_t flags = md.Cell(t, 1, 5);
        list.AddRow(
            {"Flags", FlagsCell(flags, 4, MetadataFlagsText(ColumnMeaning::AssemblyFlags, flags))},
            column(5));
        const uint32_t hash = md.Cell(t, 1, 0);
        list.AddRow({"Hash Algorithm",
                     FlagsCell(hash, 4, MetadataFlagsText(ColumnMeaning::HashAlgorithm, hash))},
                    column(0));
        const BlobRef key = md.Blob(md.Cell(t, 1, 6));
        std::vector<ByteRange> key_ranges;
        AddRange(key_ranges, file, key.offset, key.bytes.Size());
        // A key with length 0 shows "none". The token is computed only when every declared key
        // byte is present; otherwise it shows "null". Both rows highlight the same key bytes.
        list.AddRow({"Public Key", key.length ? BlobText(key) : "none"}, key_ranges);
        list.AddRow({"Public Key Token", key.length && key.bytes.Size() == int64_t{key.length}
                                             ? PublicKeyToken(key.bytes.Bytes())
                                             : "null"},
                    key_ranges);
    }
    const int64_t cli = d.cli_offset;
    // The version string is read 16 bytes into the metadata root, and its highlight is capped at
    // 256 bytes.
    list.AddRow({"Metadata Version", d.version},
                field(d.root_offset, 16, std::min<int64_t>(d.version_length, 256)));
    list.AddRow({"CLI Runtime Version",
                 std::to_string(d.runtime_major) + "." + std::to_string(d.runtime_minor)},
                field(cli, clr::kRuntimeMajor, 4));
    list.AddRow({"CLI Flags", FlagsCell(d.flags, 4, CliFlagNames(d.flags))},
                field(cli, clr::kFlags, 4));
    // Reads from the stored copy of the CLI header, where ReadOrZero yields 0 for anything beyond
    // it.
    const ByteView header(std::span<const uint8_t>(d.cli, sizeof d.cli));
    const uint32_t entry = header.ReadOrZero<uint32_t>(kCliEntryPoint);
    // Zero means no entry point. With the 0x10 CLI flag the value is an RVA. Otherwise the top
    // byte names a table and the low 24 bits a row, so 0x06000012 splits into table 0x06 and row
    // 0x12. Only MethodDef and File targets are resolved; any other token shows as hex.
    list.AddRow(
        {"Entry Point", entry == 0                    ? "none"
                        : (d.flags & 0x10)            ? "RVA " + Hex0x(entry)
                        : (entry >> 24) == kMethodDef ? md.IndexText(kMethodDef, entry & 0xFFFFFF)
                        : (entry >> 24) == kFile      ? md.IndexText(kFile, entry & 0xFFFFFF)
                                                      : "token " + Hex0x(entry)},
        field(cli, kCliEntryPoint, 4));
    // Both directory entries are an RVA at `at` and a size at `at + 4` in the CLI header. A zero
    // RVA gives offset -1, which shows "n/a" and highlights nothing. Otherwise the file offset row
    // highlights `size` bytes there.
    for (const auto& [name, at] : {std::pair<const char*, int64_t>{"Resources", kCliResources},
                                   {"Strong-Name Signature", kCliStrongName}}) {
        const uint32_t rva = header.ReadOrZero<uint32_t>(at);
        const uint32_t size = header.ReadOrZero<uint32_t>(at + 4);
        const int64_t offset = rva ? pe.FindRvaOffset(rva) : -1;
        list.AddRow({std::string(name) + " RVA", Hex0x(rva)}, field(cli, at, 4));
        list.AddRow({std::string(name) + " Size", std::to_string(size)}, field(cli, at + 4, 4));
        list.AddRow({std::string(name) + " File Offset", OffsetText(offset)},
                    field(offset, 0, size));
    }
}

// The columns are read by position: 0 to 3 version, 4 flags, 5 key or token blob, 6 name, 7
// culture, 8 hash value.
void FillAssemblyRefs(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Index", 60, Align::Right);
    list.ColumnAdd(1, "Name", 240);
    list.ColumnAdd(2, "Version", 100);
    list.ColumnAdd(3, "Culture", 80);
    list.ColumnAdd(4, "Public Key Token", 140);
    list.ColumnAdd(5, "Public Key", 200);
    list.ColumnAdd(6, "Flags", 160);
    list.ColumnAdd(7, "Hash Value", 200);
    const int t = kAssemblyRef;
    for (uint32_t r = 1; r <= md.Rows(t); ++r) {
        const uint32_t flags = md.Cell(t, r, 4);
        const BlobRef key = md.Blob(md.Cell(t, r, 5));
        // A key counts only if its blob index is valid and every declared byte is present; a
        // partial key leaves the token as "null".
        const bool whole = key.valid && key.bytes.Size() == int64_t{key.length};
        std::string token = "null", full;
        if (key.length > 0 && whole) {
            // With flag bit 1 set, the blob holds a full public key: its token is derived and the
            // key is shown. Without it, the blob is already the token, shown in lower-case hex,
            // and the Public Key cell stays empty.
            if (flags & 1) {
                token = PublicKeyToken(key.bytes.Bytes());
                full = BlobText(key);
            } else {
                token = LowerHex(key.bytes.Bytes());
            }
        }
        const std::string culture = md.String(md.Cell(t, r, 7));
        const BlobRef hash = md.Blob(md.Cell(t, r, 8));
        std::vector<ByteRange> ranges = RowRanges(md, t, r);
        // Adds the key blob's bytes after the row's record and name strings.
        AddRange(ranges, md.File(), key.offset, key.bytes.Size());
        list.AddRow(
            {std::to_string(r), md.String(md.Cell(t, r, 6)),
             VersionText(md.Cell(t, r, 0), md.Cell(t, r, 1), md.Cell(t, r, 2), md.Cell(t, r, 3)),
             culture.empty() ? "neutral" : culture, token, full,
             FlagsCell(flags, 4, MetadataFlagsText(ColumnMeaning::AssemblyFlags, flags)),
             hash.length ? BlobText(hash) : ""},
            std::move(ranges));
    }
}

// A nonzero implementation means the data lives elsewhere. A negative length offset means no
// length prefix was found. When fewer bytes are present than declared, both are shown: length 1000
// with 600 present gives "1000 (600 present)".
std::string ResourceSizeText(const ManagedResource& m) {
    if (m.implementation != 0) return "in another file";
    if (m.length_offset < 0) return "n/a";
    std::string out = std::to_string(m.length);
    if (m.available < int64_t{m.length}) out += " (" + std::to_string(m.available) + " present)";
    return out;
}

void FillManagedResources(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Index", 60, Align::Right);
    list.ColumnAdd(1, "Name", 300);
    list.ColumnAdd(2, "Offset", 90);
    list.ColumnAdd(3, "Size", 90);
    list.ColumnAdd(4, "Flags", 120);
    list.ColumnAdd(5, "Implementation", 200);
    list.ColumnAdd(6, "File Offset", 100);
    // The limit is the table's row count, so this list is not capped like the tree nodes. Each row
    // highlights its record, its name string and the 4-byte length prefix.
    for (const ManagedResource& m : ReadManagedResources(pe, md, md.Rows(kManifestResource))) {
        std::vector<ByteRange> ranges = RowRanges(md, kManifestResource, m.row);
        AddRange(ranges, md.File(), m.length_offset, 4);
        list.AddRow(
            {std::to_string(m.row), m.name, Hex0x(m.offset), ResourceSizeText(m),
             FlagsCell(m.flags, 4, MetadataFlagsText(ColumnMeaning::ResourceFlags, m.flags)),
             m.implementation ? md.CodedText(CodedIndex::Implementation, m.implementation)
                              : "this module",
             OffsetText(m.data_offset)},
            std::move(ranges));
    }
}

// What of the tables and heaps the stream headers declare the file does not hold:
// worked out from the places alone, no row is read.
void RecordMetadataDamage(ViewContext& ctx, const MetadataModel& md) {
    // Adds a Damage note at the given file place; -1 is passed when no single place applies.
    auto note = [&ctx](std::string text, int64_t place) {
        ctx.diagnostics.Add(Diagnostic::Note(DiagnosticKind::Damage, std::move(text), place));
    };
    for (int n = 0; n < kMetadataTables; ++n) {
        const TablePlace& p = md.Table(n);
        // Tables that declare no rows cannot be damaged and are skipped.
        if (p.declared_rows == 0) continue;
        const char* name = MetadataTableSchema(n).name;
        // A zero row size means the layout is unknown; the note has no place, since the table
        // cannot be located.
        if (p.row_size == 0)
            note("Metadata table " + std::to_string(n) +
                     " has no known layout; it and the tables behind it are not read",
                 -1);
        else if (p.rows < p.declared_rows)
            note(std::string("Metadata table ") + name + ": " + std::to_string(p.declared_rows) +
                     " rows declared, " + std::to_string(p.rows) +
                     " lie in the table stream and the file",
                 p.offset);
    }
    // Only heaps that are present are checked, each against its declared size.
    for (const auto& [heap, name] : {std::pair{&md.Strings(), "#Strings"},
                                     {&md.UserStrings(), "#US"},
                                     {&md.Guids(), "#GUID"},
                                     {&md.Blobs(), "#Blob"}})
        if (heap->Present() && heap->bytes.Size() < heap->declared)
            note(std::string("Metadata heap ") + name + ": " + std::to_string(heap->declared) +
                     " bytes declared, " + std::to_string(heap->bytes.Size()) + " in the file",
                 heap->offset);
}

}  // namespace

void AddMetadataTree(ViewContext& ctx, const clsPE_Info& pe) {
    const DotNetMetadata& d = pe.DotNet();
    // Without a metadata root there is nothing to show, and no nodes are added.
    if (d.root_offset < 0) return;
    AnalysisTree& tree = ctx.tree;
    const MetadataTables& t = d.tables;
    // Damage is worked out on a model built for this call alone, not on the one that ModelOf
    // returns.
    RecordMetadataDamage(ctx, MetadataModel(ctx.file.View(), d));
    if (d.tables_stream > 0) {
        int present = 0;
        // Counts the tables the header marks as present, for the parent node's caption.
        for (int n = 0; n < kMetadataTables; ++n)
            present += t.Valid(n) ? 1 : 0;
        tree.AddNodeEx("dotnet", "metadatatables",
                       "Metadata Tables (" + std::to_string(present) + ")", 3, 7);
        for (int n = 0; n < kMetadataTables; ++n) {
            if (!t.Valid(n)) continue;
            const char* name = MetadataTableSchema(n).name;
            tree.AddNumberedNode(
                "metadatatables", "mdtable", n,
                std::string(*name ? name : "unknown") + " (" + std::to_string(t.Rows(n)) + ")");
        }
    }
    bool us = false, guid = false, blob = false;
    // Stream names are compared case-insensitively. #Strings gets no node of its own, since its
    // strings appear through the table views.
    for (const DotNetStream& s : d.streams) {
        const std::string name = AsciiLower(s.name);
        us |= name == "#us";
        guid |= name == "#guid";
        blob |= name == "#blob";
    }
    if (us) tree.AddNodeEx("dotnet", "usheap", "User Strings (#US)", 3, 7);
    if (guid) tree.AddNodeEx("dotnet", "guidheap", "GUIDs (#GUID)", 3, 7);
    if (blob) tree.AddNodeEx("dotnet", "blobheap", "Blobs (#Blob)", 3, 7);
    // The Assembly node is always added, because FillAssembly shows the CLI header even when there
    // is no Assembly row.
    tree.AddNodeEx("dotnet", "assembly", "Assembly", 3, 7);
    if (t.Rows(kAssemblyRef) > 0)
        tree.AddNodeEx("dotnet", "assemblyrefs",
                       "Assembly References (" + std::to_string(t.Rows(kAssemblyRef)) + ")", 3, 7);
    if (t.Rows(kManifestResource) > 0) {
        tree.AddNodeEx("dotnet", "manifestresources",
                       "Managed Resources (" + std::to_string(t.Rows(kManifestResource)) + ")", 3,
                       7);
        // Their names are read here, for the nodes' captions: a few hundred at most.
        const MetadataModel& md = ModelOf(ctx, pe);
        // Child nodes stop at kMaxResourceNodes even when the table holds more rows.
        for (const ManagedResource& m : ReadManagedResources(pe, md, kMaxResourceNodes))
            tree.AddNumberedNode("manifestresources", "mres", static_cast<int>(m.row),
                                 m.name.empty() ? "(no name)" : m.name);
    }
}

// Returns false for keys it does not handle, leaving them to other views. The keys match those
// given to AddNodeEx in AddMetadataTree.
bool FillMetadataNodeView(ViewContext& ctx, const clsPE_Info& pe, const std::string& key,
                          NodeView& out) {
    if (key == "metadatatables")
        FillTablesOverview(ctx, pe, out);
    else if (key == "usheap")
        FillUserStrings(ctx, pe, out);
    else if (key == "guidheap")
        FillGuids(ctx, pe, out);
    else if (key == "blobheap")
        FillBlobs(ctx, pe, out);
    else if (key == "assembly")
        FillAssembly(ctx, pe, out);
    else if (key == "assemblyrefs")
        FillAssemblyRefs(ctx, pe, out);
    else if (key == "manifestresources")
        FillManagedResources(ctx, pe, out);
    else
        return false;
    return true;
}

// Column 0 is the 1-based row index, and each schema column c is list column c+1. Field and
// MethodDef tables get an extra Owner column at the end.
void FillMetadataTableView(ViewContext& ctx, const clsPE_Info& pe, int table, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    const TableSchema& schema = MetadataTableSchema(table);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Index", 60, Align::Right);
    for (size_t c = 0; c < schema.columns.size(); ++c)
        list.ColumnAdd(static_cast<int>(c + 1), schema.columns[c].name, 200);
    // Members also name the type that declares them.
    const bool member = table == kField || table == kMethodDef;
    if (member) list.ColumnAdd(static_cast<int>(schema.columns.size() + 1), "Owner", 240);
    // Names may share long heap strings and signatures; what one view shows stays in
    // proportion to the file.
    int64_t budget = (int64_t{1} << 24) + 2 * ctx.file.FileSize();
    const uint32_t rows = md.Rows(table);
    for (uint32_t r = 1; r <= rows && budget > 0; ++r) {
        std::vector<std::string> fields;
        fields.reserve(schema.columns.size() + 2);
        fields.push_back(std::to_string(r));
        for (size_t c = 0; c < schema.columns.size(); ++c)
            fields.push_back(CellText(md, table, r, c));
        if (member) {
            const uint32_t owner = table == kField ? md.FieldOwner(r) : md.MethodOwner(r);
            // Owner 0 means no declaring type was found, and the cell is left empty.
            fields.push_back(owner ? md.TypeDefName(owner) : "");
        }
        for (const std::string& f : fields)
            budget -= static_cast<int64_t>(f.size()) + 1;
        const size_t index = list.AddRow(std::move(fields));
        // Byte ranges are attached by the index AddRow returns, after the fields have been moved
        // into the list.
        list.SetRanges(index, RowRanges(md, table, r));
    }
    // Marks progress as finished, including when the budget cut the rows short.
    ctx.progress.SetToMaximum();
}

void FillManagedResourceView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    const MetadataModel& md = ModelOf(ctx, pe);
    // `position` is a 1-based row number. Anything outside 1 to the row count shows nothing, which
    // also keeps `all` from being empty.
    if (position < 1 || static_cast<uint32_t>(position) > md.Rows(kManifestResource)) return;
    // Reads resources up to `position` and uses the last one read, so the earlier rows are read
    // only to reach it.
    const std::vector<ManagedResource> all =
        ReadManagedResources(pe, md, static_cast<size_t>(position));
    const ManagedResource& m = all.back();
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    const std::vector<ByteRange> row = RowRanges(md, kManifestResource, m.row);
    list.AddRow({"Name", m.name}, row);
    list.AddRow({"Offset", Hex0x(m.offset)}, row);
    list.AddRow(
        {"Flags", FlagsCell(m.flags, 4, MetadataFlagsText(ColumnMeaning::ResourceFlags, m.flags))},
        row);
    list.AddRow({"Implementation", m.implementation
                                       ? md.CodedText(CodedIndex::Implementation, m.implementation)
                                       : "this module"},
                row);
    std::vector<ByteRange> length;
    AddRange(length, md.File(), m.length_offset, 4);
    list.AddRow({"Size", ResourceSizeText(m)}, length);
    std::vector<ByteRange> data;
    // Highlights only the bytes present, not the declared length.
    AddRange(data, md.File(), m.data_offset, m.available);
    list.AddRow({"File Offset", OffsetText(m.data_offset)}, data);
    // The hex pane shows the resource's bytes only when some of its data lies in the file.
    if (m.data_offset >= 0 && m.available > 0) {
        out.hex_content.from_file = true;
        out.hex_content.offset = m.data_offset;
        out.hex_content.size = m.available;
    }
}

}  // namespace ostrel
