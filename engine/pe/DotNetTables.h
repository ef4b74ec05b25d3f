// The table stream of .NET metadata ("#~", or "#-" in uncompressed metadata):
// the table header with its presence mask and row counts, the widths of heap,
// table and coded indexes, and the rows of the Module, TypeRef and TypeDef tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel {

class clsFile;

inline constexpr int kMetadataTables = 64;

// Table numbers used by the reader and its index computations.
namespace mdtable {
inline constexpr int kModule = 0, kTypeRef = 1, kTypeDef = 2, kField = 4, kMethodDef = 6,
                     kParam = 8, kInterfaceImpl = 9, kMemberRef = 10, kDeclSecurity = 14,
                     kStandAloneSig = 17, kEvent = 20, kProperty = 23, kModuleRef = 26,
                     kTypeSpec = 27, kAssembly = 32, kAssemblyRef = 35, kFile = 38,
                     kExportedType = 39, kManifestResource = 40, kGenericParam = 42,
                     kMethodSpec = 43, kGenericParamConstraint = 44;
}  // namespace mdtable

// The coded index kinds of the CLI metadata: each names the tables its tag selects.
enum class CodedIndex {
    TypeDefOrRef,
    HasConstant,
    HasCustomAttribute,
    HasFieldMarshal,
    HasDeclSecurity,
    MemberRefParent,
    HasSemantics,
    MethodDefOrRef,
    MemberForwarded,
    Implementation,
    CustomAttributeType,
    ResolutionScope,
    TypeOrMethodDef,
};

// HeapSizes bits.
inline constexpr uint8_t kHeapStringWide = 0x01, kHeapGuidWide = 0x02, kHeapBlobWide = 0x04;
// Four bytes of extra data follow the row counts (written by the runtime's
// edit-and-continue and uncompressed metadata).
inline constexpr uint8_t kHeapExtraData = 0x40;

// Rows beyond this many per table are not read (a real assembly has a few
// thousand); the declared row counts stay as stored.
inline constexpr uint32_t kMaxTableRowsRead = 1u << 20;

using RowCounts = std::array<uint32_t, kMetadataTables>;

// Width in bytes (2 or 4) of an index into `table`: 4 from 65,536 rows on.
int TableIndexWidth(const RowCounts& rows, int table);
// Width of a coded index: 4 when the largest table it can point to has
// 2^(16 - tag bits) rows or more.
int CodedIndexWidth(const RowCounts& rows, CodedIndex kind);
// The number of tag bits of a coded index, and the table its tag value selects
// (-1 for a tag value that names none).
int CodedIndexTagBits(CodedIndex kind);
int CodedIndexTable(CodedIndex kind, uint32_t tag);
// The table's name ("TypeDef"); empty for a number without one.
std::string_view MetadataTableName(int table);

struct ModuleRow {
    uint16_t generation = 0;
    uint32_t name = 0;  // string heap index
};

struct TypeRefRow {
    uint32_t resolution_scope = 0;  // coded ResolutionScope
    uint32_t type_name = 0;
    uint32_t type_namespace = 0;
};

struct TypeDefRow {
    uint32_t flags = 0;
    uint32_t type_name = 0;
    uint32_t type_namespace = 0;
    uint32_t extends = 0;  // coded TypeDefOrRef
    uint32_t field_list = 0;
    uint32_t method_list = 0;
};

class MetadataTables {
  public:
    // Reads the table stream whose header starts at file offset `offset`. Parts
    // outside the file read as zero; rows are read only while they lie in the file.
    void Read(clsFile& file, int64_t offset);

    bool Present() const { return present_; }
    uint8_t MajorVersion() const { return major_; }
    uint8_t MinorVersion() const { return minor_; }
    uint8_t HeapSizes() const { return heap_sizes_; }
    uint64_t ValidMask() const { return valid_; }
    uint64_t SortedMask() const { return sorted_; }
    bool Valid(int table) const;
    // Declared row count; 0 for an absent table or a number outside 0 to 63.
    uint32_t Rows(int table) const;
    const RowCounts& RowCountsAll() const { return rows_; }

    int StringIndexWidth() const { return heap_sizes_ & kHeapStringWide ? 4 : 2; }
    int GuidIndexWidth() const { return heap_sizes_ & kHeapGuidWide ? 4 : 2; }
    int BlobIndexWidth() const { return heap_sizes_ & kHeapBlobWide ? 4 : 2; }
    // File offset of the first row of the first present table.
    int64_t RowsOffset() const { return rows_offset_; }

    const std::vector<ModuleRow>& Modules() const { return modules_; }
    const std::vector<TypeRefRow>& TypeRefs() const { return type_refs_; }
    const std::vector<TypeDefRow>& TypeDefs() const { return type_defs_; }
    // Where row `row` (0-based) of a table that was read (Module, TypeRef, TypeDef)
    // lies in the file, and the size of its rows; -1 and 0 for other tables and for
    // rows that were not read.
    int64_t RowOffset(int table, size_t row) const;
    int RowSize(int table) const;

  private:
    bool present_ = false;
    uint8_t major_ = 0, minor_ = 0, heap_sizes_ = 0;
    uint64_t valid_ = 0, sorted_ = 0;
    RowCounts rows_{};
    int64_t rows_offset_ = 0;
    // File offset of the first row and the row size of the Module, TypeRef and
    // TypeDef tables.
    struct TablePlace {
        int64_t offset = -1;
        int row_size = 0;
    };
    std::array<TablePlace, 3> places_{};
    std::vector<ModuleRow> modules_;
    std::vector<TypeRefRow> type_refs_;
    std::vector<TypeDefRow> type_defs_;
};

}  // namespace ostrel
