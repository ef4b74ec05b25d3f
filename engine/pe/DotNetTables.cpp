// The table stream: header, row counts, index widths and the first three tables.
#include "pe/DotNetTables.h"

#include <algorithm>

#include "core/FileImage.h"

namespace ostrel {

namespace {

// Marks a tag value inside a coded index that selects no table, such as tags 0, 1 and 4 of
// CustomAttributeType.
constexpr int kUnused = -1;  // a tag value that names no table
constexpr int kEnd = -2;     // behind the last tag value

// The largest kind, HasCustomAttribute, has 22 tables plus kEnd, which fills all 23 slots.
struct CodedIndexInfo {
    int tag_bits;
    int tables[23];  // by tag value, up to kEnd
};

using namespace mdtable;

// The tables of every coded index kind, in tag order (CLI metadata, partition II 24.2.6).
const CodedIndexInfo& Info(CodedIndex kind) {
    // Indexed by the CodedIndex value, so the entries must stay in the enum's order; each list
    // ends with kEnd so callers can walk it without a count.
    static const CodedIndexInfo kInfo[] = {
        {2, {kTypeDef, kTypeRef, kTypeSpec, kEnd}},  // TypeDefOrRef
        {2, {kField, kParam, kProperty, kEnd}},      // HasConstant
        {5,
         {kMethodDef,     kField,        kTypeRef,          kTypeDef,      kParam,
          kInterfaceImpl,  // HasCustomAttribute
          kMemberRef,     kModule,       kDeclSecurity,     kProperty,     kEvent,
          kStandAloneSig, kModuleRef,    kTypeSpec,         kAssembly,     kAssemblyRef,
          kFile,          kExportedType, kManifestResource, kGenericParam, kGenericParamConstraint,
          kMethodSpec,    kEnd}},
        {1, {kField, kParam, kEnd}},                                         // HasFieldMarshal
        {2, {kTypeDef, kMethodDef, kAssembly, kEnd}},                        // HasDeclSecurity
        {3, {kTypeDef, kTypeRef, kModuleRef, kMethodDef, kTypeSpec, kEnd}},  // MemberRefParent
        {1, {kEvent, kProperty, kEnd}},                                      // HasSemantics
        {1, {kMethodDef, kMemberRef, kEnd}},                                 // MethodDefOrRef
        {1, {kField, kMethodDef, kEnd}},                                     // MemberForwarded
        {2, {kFile, kAssemblyRef, kExportedType, kEnd}},                     // Implementation
        {3, {kUnused, kUnused, kMethodDef, kMemberRef, kUnused, kEnd}},      // CustomAttributeType
        {2, {kModule, kModuleRef, kAssemblyRef, kTypeRef, kEnd}},            // ResolutionScope
        {1, {kTypeDef, kMethodDef, kEnd}},                                   // TypeOrMethodDef
    };
    return kInfo[static_cast<int>(kind)];
}

// Indexed by table number: 45 entries up to GenericParamConstraint (44), with empty strings at
// unnamed numbers; numbers 45 to 63 stay empty.
constexpr std::string_view kTableNames[kMetadataTables] = {
    "Module",
    "TypeRef",
    "TypeDef",
    "",
    "Field",
    "",
    "MethodDef",
    "",
    "Param",
    "InterfaceImpl",
    "MemberRef",
    "Constant",
    "CustomAttribute",
    "FieldMarshal",
    "DeclSecurity",
    "ClassLayout",
    "FieldLayout",
    "StandAloneSig",
    "EventMap",
    "",
    "Event",
    "PropertyMap",
    "",
    "Property",
    "MethodSemantics",
    "MethodImpl",
    "ModuleRef",
    "TypeSpec",
    "ImplMap",
    "FieldRVA",
    "",
    "",
    "Assembly",
    "AssemblyProcessor",
    "AssemblyOS",
    "AssemblyRef",
    "AssemblyRefProcessor",
    "AssemblyRefOS",
    "File",
    "ExportedType",
    "ManifestResource",
    "NestedClass",
    "GenericParam",
    "MethodSpec",
    "GenericParamConstraint",
};

// A little-endian field of `width` bytes at `at` of a row buffer.
uint32_t Field(const uint8_t* row, int& at, int width) {
    uint32_t value = 0;
    // Builds the value from the last byte down, so bytes 0x34 0x12 at width 2 give 0x1234; `at`
    // then moves past the field so the next call reads the following one.
    for (int i = width; i-- > 0;)
        value = value << 8 | row[at + i];
    at += width;
    return value;
}

// Reads min(count, kMaxTableRowsRead) rows of `size` bytes from `offset` while
// they lie in the file, decoding each with `decode`.
template <typename Row, typename Decode>
void ReadRows(clsFile& file, int64_t offset, uint32_t count, int size, std::vector<Row>& out,
              Decode decode) {
    // Cleared first so an offset outside the file leaves no rows.
    out.clear();
    if (offset < 0 || offset >= file.FileSize()) return;
    // Whole rows that fit before the end of the file: a 1000-byte file, offset 900 and rows of 6
    // bytes give 16.
    const int64_t fit = (file.FileSize() - offset) / size;
    const int64_t n = std::min<int64_t>({count, kMaxTableRowsRead, fit});
    out.reserve(static_cast<size_t>(n));
    // The largest row read is a TypeDef with every index wide, 4 + 2×4 + 3×4 = 24 bytes, so 32
    // bytes hold any row.
    uint8_t row[32] = {};
    for (int64_t r = 0; r < n; ++r) {
        // A failed copy stops the read; rows decoded so far are kept.
        if (file.MemoryCopy(row, offset + r * size, size) != 0) break;
        int at = 0;
        out.push_back(decode(row, at));
    }
}

}  // namespace

int TableIndexWidth(const RowCounts& rows, int table) {
    if (table < 0 || table >= kMetadataTables) return 2;
    // 65,535 rows still fit a 2-byte index, 65,536 need 4; a number outside the tables gives 2.
    return rows[static_cast<size_t>(table)] >= 0x10000 ? 4 : 2;
}

int CodedIndexWidth(const RowCounts& rows, CodedIndex kind) {
    const CodedIndexInfo& info = Info(kind);
    uint32_t largest = 0;
    for (const int* table = info.tables; *table != kEnd; ++table)
        if (*table >= 0) largest = std::max(largest, rows[static_cast<size_t>(*table)]);
    // With 2 tag bits, as in TypeDefOrRef, 16,383 rows fit in 14 bits and give width 2, while
    // 16,384 rows give 4.
    return largest >= (uint32_t{1} << (16 - info.tag_bits)) ? 4 : 2;
}

int CodedIndexTagBits(CodedIndex kind) {
    return Info(kind).tag_bits;
}

int CodedIndexTable(CodedIndex kind, uint32_t tag) {
    const CodedIndexInfo& info = Info(kind);
    // A tag past the kind's last table, or one that selects kUnused, yields -1.
    for (uint32_t i = 0; info.tables[i] != kEnd; ++i)
        if (i == tag) return info.tables[i] >= 0 ? info.tables[i] : -1;
    return -1;
}

std::string_view MetadataTableName(int table) {
    if (table < 0 || table >= kMetadataTables) return {};
    return kTableNames[table];
}

bool MetadataTables::Valid(int table) const {
    return table >= 0 && table < kMetadataTables && (valid_ >> table & 1) != 0;
}

uint32_t MetadataTables::Rows(int table) const {
    return table >= 0 && table < kMetadataTables ? rows_[static_cast<size_t>(table)] : 0;
}

int64_t MetadataTables::RowOffset(int table, size_t row) const {
    size_t read = 0;
    if (table == kModule) read = modules_.size();
    if (table == kTypeRef) read = type_refs_.size();
    if (table == kTypeDef) read = type_defs_.size();
    // Other tables have 0 rows read, so this also returns -1 for them, and places_ is only indexed
    // for the three tables it holds.
    if (row >= read) return -1;
    const TablePlace& place = places_[static_cast<size_t>(table)];
    return place.offset + static_cast<int64_t>(row) * place.row_size;
}

int MetadataTables::RowSize(int table) const {
    // 0 for every table that is not one of the three that are read.
    return table >= kModule && table <= kTypeDef ? places_[static_cast<size_t>(table)].row_size : 0;
}

void MetadataTables::Read(clsFile& file, int64_t offset) {
    *this = MetadataTables{};
    present_ = true;
    // Zeroed before the copy so bytes the copy does not supply read as zero.
    uint8_t header[24] = {};
    file.MemoryCopy(header, offset, sizeof header);
    major_ = header[4];
    minor_ = header[5];
    heap_sizes_ = header[6];
    // Bytes 8 to 15 hold the valid mask and 16 to 23 the sorted mask, each little-endian,
    // assembled from the high byte down.
    for (int i = 8; i-- > 0;) {
        valid_ = valid_ << 8 | header[8 + i];
        sorted_ = sorted_ << 8 | header[16 + i];
    }
    int64_t at = offset + 24;
    // One 4-byte count follows for each present table, in table order; absent tables keep 0, so a
    // mask with bits 0, 1 and 2 gives three counts at offset + 24 to offset + 35.
    for (int t = 0; t < kMetadataTables; ++t) {
        if (!Valid(t)) continue;
        rows_[static_cast<size_t>(t)] = file.U32(at);
        at += 4;
    }
    if (heap_sizes_ & kHeapExtraData) at += 4;
    rows_offset_ = at;

    // The tables follow one another in number order; the first three are read.
    const int str = StringIndexWidth();
    const int guid = GuidIndexWidth();
    // Generation, Name and three GUID indexes: 2 + 2 + 3×2 = 10 bytes when every heap index is
    // narrow.
    const int module_size = 2 + str + 3 * guid;
    const int scope = CodedIndexWidth(rows_, CodedIndex::ResolutionScope);
    const int type_ref_size = scope + 2 * str;
    const int extends = CodedIndexWidth(rows_, CodedIndex::TypeDefOrRef);
    const int fields = TableIndexWidth(rows_, kField);
    const int methods = TableIndexWidth(rows_, kMethodDef);
    const int type_def_size = 4 + 2 * str + extends + fields + methods;

    // Module is table 0 and absent tables have no rows, so its rows begin right behind the counts.
    places_[kModule] = {at, module_size};
    ReadRows(file, at, Rows(kModule), module_size, modules_, [&](const uint8_t* row, int& i) {
        ModuleRow m;
        m.generation = static_cast<uint16_t>(Field(row, i, 2));
        // Only Generation and Name are decoded; the GUID fields lie in the copied row but are left
        // unread.
        m.name = Field(row, i, str);
        return m;
    });
    // Moves on by the declared count, not by the rows read, so the next table is still found when
    // reading stopped at the cap or the file's end.
    at += int64_t{Rows(kModule)} * module_size;
    places_[kTypeRef] = {at, type_ref_size};
    ReadRows(file, at, Rows(kTypeRef), type_ref_size, type_refs_, [&](const uint8_t* row, int& i) {
        TypeRefRow r;
        r.resolution_scope = Field(row, i, scope);
        r.type_name = Field(row, i, str);
        r.type_namespace = Field(row, i, str);
        return r;
    });
    at += int64_t{Rows(kTypeRef)} * type_ref_size;
    places_[kTypeDef] = {at, type_def_size};
    // TypeDef follows TypeRef directly, since no table lies between them in number order.
    ReadRows(file, at, Rows(kTypeDef), type_def_size, type_defs_, [&](const uint8_t* row, int& i) {
        TypeDefRow d;
        d.flags = Field(row, i, 4);
        d.type_name = Field(row, i, str);
        d.type_namespace = Field(row, i, str);
        d.extends = Field(row, i, extends);
        d.field_list = Field(row, i, fields);
        d.method_list = Field(row, i, methods);
        return d;
    });
}

}  // namespace ostrel
