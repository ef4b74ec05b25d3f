// Every table of the .NET metadata read on demand: the schema of the 45 tables
// as data, where each table and row lies in the table stream, the cells of a row,
// the "#US", "#GUID" and "#Blob" heaps, the names indexes and coded indexes point
// at, and the signatures of the "#Blob" heap as C#-like text.
//
// Nothing is decoded while a file loads: the model works out the tables' places
// from the row counts, and reads a row only when a view asks for it. Every read is
// bounds-checked against the stream and the file; name chains and signatures are
// followed to a fixed depth and a fixed length of text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ByteView.h"
#include "pe/DotNetTables.h"

namespace ostrel {

struct DotNetMetadata;

// The table numbers the metadata model uses beyond those of the table reader.
namespace mdtable {
inline constexpr int kConstant = 11, kNestedClass = 41;
}  // namespace mdtable

// ---- The schema ---------------------------------------------------------------------

enum class ColumnKind : uint8_t {
    Constant,  // `arg` is its width: 1, 2 or 4 bytes
    String,    // "#Strings" index
    Guid,      // "#GUID" index (1-based, 16 bytes each)
    Blob,      // "#Blob" index
    Table,     // row number in table `arg`
    Coded,     // coded index of kind `arg` (CodedIndex)
};

// What a column's value means beyond its kind, for its text.
enum class ColumnMeaning : uint8_t {
    None,
    TypeFlags,
    MethodFlags,
    MethodImplFlags,
    FieldFlags,
    ParamFlags,
    EventFlags,
    PropertyFlags,
    SemanticsFlags,
    PInvokeFlags,
    AssemblyFlags,
    HashAlgorithm,
    ResourceFlags,
    FileFlags,
    GenericParamFlags,
    SecurityAction,
    ElementType,
    Rva,
    Token,
    FieldSignature,
    MethodSignature,
    MemberSignature,  // method or field, by its first byte
    PropertySignature,
    TypeSignature,
    StandAloneSignature,  // local variables, or a method's for calli
    MethodSpecSignature,
};

struct ColumnSchema {
    const char* name;
    ColumnKind kind;
    uint8_t arg = 0;
    ColumnMeaning meaning = ColumnMeaning::None;
};

struct TableSchema {
    const char* name = "";  // empty for table numbers the metadata does not define
    std::span<const ColumnSchema> columns;
};

// The tables 0x00 to 0x2C; numbers above have no schema.
inline constexpr int kKnownMetadataTables = 0x2D;
const TableSchema& MetadataTableSchema(int table);
// "u2", "string", "guid", "blob", "TypeDef", "coded TypeDefOrRef".
std::string ColumnKindText(const ColumnSchema& column);
std::string_view CodedIndexName(CodedIndex kind);

// ---- Flags --------------------------------------------------------------------------

// The names of a value of a flags column ("Public | HideBySig"); empty when the
// meaning has no names.
std::string MetadataFlagsText(ColumnMeaning meaning, uint32_t value);
// The C# name of a primitive element type of a signature (ELEMENT_TYPE_VOID to
// ELEMENT_TYPE_OBJECT: "void", "int", "string", "nint", ...); nullptr for any other.
const char* PrimitiveTypeName(uint8_t type);

// ---- The model ----------------------------------------------------------------------

// Where a heap lies: its bytes cut to the file.
struct HeapPlace {
    int64_t offset = -1;   // file offset of its first byte; -1 without the stream
    int64_t declared = 0;  // the size its stream header gives
    ByteView bytes;        // what of it the file holds
    bool Present() const { return offset >= 0; }
};

struct TablePlace {
    uint32_t declared_rows = 0;
    uint32_t rows = 0;                // the rows that lie wholly inside the stream and the file
    int64_t offset = -1;              // file offset of row 1
    int row_size = 0;                 // 0 for a table without a schema
    std::vector<int> column_offsets;  // within the row
    std::vector<int> column_widths;
};

// A blob of the "#Blob" heap: its bytes (cut to the heap) and where they lie.
struct BlobRef {
    bool valid = false;   // the index lies in the heap and its length could be read
    int64_t offset = -1;  // file offset of the data (behind the length)
    uint32_t length = 0;  // as stored
    ByteView bytes;       // the data the heap holds of it
    int header = 0;       // bytes of the length prefix
};

// An entry of the "#US" or "#Blob" heap as listed.
struct HeapEntry {
    uint32_t index = 0;  // offset in the heap
    int header = 0;      // bytes of the length prefix
    uint32_t length = 0;
    bool cut = false;  // its data runs past the heap's end
};

// The text of a decoded signature; `error` says why decoding stopped (empty when
// the whole blob was read).
struct SignatureText {
    std::string text;
    std::string error;
    bool Ok() const { return error.empty(); }
    // The text, or what was decoded with the reason it stopped.
    std::string Display() const;
};

class MetadataModel {
  public:
    // Works out the places of heaps and tables of `metadata`, read from `file`.
    MetadataModel(ByteView file, const DotNetMetadata& metadata);

    ByteView File() const { return file_; }
    bool HasTables() const { return has_tables_; }
    const TablePlace& Table(int table) const;
    uint32_t Rows(int table) const { return Table(table).rows; }
    // Where the table stream's rows end (as the stream and the file hold them).
    int64_t TablesEnd() const { return tables_end_; }

    // The value of column `column` of row `row` (1-based); 0 outside the rows read.
    uint32_t Cell(int table, uint32_t row, int column) const;
    // The file range of a row (offset -1 outside the rows read).
    int64_t RowOffset(int table, uint32_t row) const;

    const HeapPlace& Strings() const { return strings_; }
    const HeapPlace& UserStrings() const { return user_strings_; }
    const HeapPlace& Guids() const { return guids_; }
    const HeapPlace& Blobs() const { return blobs_; }

    // A "#Strings" name (empty for 0 and for an index outside the heap), its file
    // range, and the bytes it takes there with its NUL.
    std::string String(uint32_t index) const;
    int64_t StringOffset(uint32_t index) const;
    int64_t StringStoredLength(uint32_t index) const;
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", empty for 0 or outside the heap.
    std::string Guid(uint32_t index) const;
    BlobRef Blob(uint32_t index) const;
    // The string of the "#US" heap at `index` (UTF-16 without its final byte).
    std::string UserString(uint32_t index, size_t max_units = 1024) const;

    // Entries of the "#US" or "#Blob" heap in heap order (from index 1), at most
    // `limit`; stops at the first length that cannot be read.
    std::vector<HeapEntry> HeapEntries(const HeapPlace& heap, size_t limit) const;

    // ---- Names -----------------------------------------------------------------
    // What row `row` of `table` names: "System.Object" for a TypeRef,
    // "Foo.Bar::Baz" for a MethodDef, the decoded type of a TypeSpec.
    std::string RowName(int table, uint32_t row) const;
    // A table index as shown: "TypeRef System.Object", "TypeDef #7", "null" for 0,
    // "Field #900 (past the 12 rows)".
    std::string IndexText(int table, uint32_t row) const;
    // A coded index as shown, the same way; "bad tag 5 (row 3)" for a tag that names
    // no table.
    std::string CodedText(CodedIndex kind, uint32_t value) const;
    // The table and row a coded index names; table -1 for a tag that names none.
    std::pair<int, uint32_t> Decode(CodedIndex kind, uint32_t value) const;

    // The type's full name with namespace, nested types as "Outer/Inner".
    std::string TypeDefName(uint32_t row) const;
    std::string TypeRefName(uint32_t row) const;
    // The type that declares a method or field (0 when none does).
    uint32_t MethodOwner(uint32_t method) const;
    uint32_t FieldOwner(uint32_t field) const;
    // The enclosing type of a nested TypeDef (0 for none).
    uint32_t EnclosingType(uint32_t type_def) const;

    // ---- Signatures ------------------------------------------------------------
    // Depth of nested types and name chains followed, and the longest text made.
    static constexpr int kMaxDepth = 32;
    static constexpr size_t kMaxText = 2048;

    // A type (TypeSpec).
    SignatureText TypeSignature(std::span<const uint8_t> blob) const;
    // A field's type, with the names of its type's generic parameters.
    SignatureText FieldSignature(std::span<const uint8_t> blob,
                                 const std::vector<std::string>& type_parameters = {}) const;
    // A method: "static void Name<T>(int count, string text)" with the given names
    // of parameters (by position from 0) and generic parameters.
    SignatureText MethodSignature(std::span<const uint8_t> blob, std::string_view name,
                                  const std::vector<std::string>& parameter_names = {},
                                  const std::vector<std::string>& type_parameters = {},
                                  const std::vector<std::string>& method_parameters = {}) const;
    // A MemberRef's: a method like MethodSignature, a field as its type.
    SignatureText MemberSignature(std::span<const uint8_t> blob, std::string_view name) const;
    SignatureText PropertySignature(std::span<const uint8_t> blob, std::string_view name) const;
    // A StandAloneSig: "locals(int, string)" or a method signature for calli.
    SignatureText StandAloneSignature(std::span<const uint8_t> blob) const;
    // A MethodSpec's instantiation: "<int, string>".
    SignatureText MethodSpecSignature(std::span<const uint8_t> blob) const;

    // The signature text of a MethodDef row with its parameters' names and the
    // generic parameters of its type and itself.
    SignatureText MethodDefSignature(uint32_t method) const;

    // Names of the generic parameters of a TypeDef or MethodDef, by number (numbers
    // up to kMaxNamedParameters).
    std::vector<std::string> GenericParameterNames(int table, uint32_t row) const;
    // The names of a method's parameters by position (Param sequence - 1), of the
    // first `limit` parameters at most (a signature of n bytes has fewer than n).
    std::vector<std::string> ParameterNames(uint32_t method, uint32_t limit) const;
    // Parameters named at most: the runtime's own limit is far above what compilers
    // write, and each MethodDef row must stay cheap to show.
    static constexpr uint32_t kMaxNamedParameters = 1024;
    // The first and one past the last row of a list column (TypeDef's FieldList,
    // MethodDef's ParamList, ...) of row `row`: up to the next row's list or the end
    // of the target table.
    std::pair<uint32_t, uint32_t> ListRange(int table, uint32_t row, int column, int target) const;

  private:
    class SigDecoder;
    friend class SigDecoder;
    std::string NameOf(int table, uint32_t row, int depth) const;
    std::string TypeDefNameAt(uint32_t row, int depth) const;
    std::string TypeRefNameAt(uint32_t row, int depth) const;
    std::string TypeSpecNameAt(uint32_t row, int depth) const;
    uint32_t OwnerOf(int list_column, uint32_t target_row, int target) const;

    ByteView file_;
    bool has_tables_ = false;
    std::vector<TablePlace> tables_;
    int64_t tables_end_ = 0;
    HeapPlace strings_, user_strings_, guids_, blobs_;
    RowCounts counts_{};
    // Nested type -> enclosing type, made on first use.
    mutable std::optional<std::unordered_map<uint32_t, uint32_t>> enclosing_;
    // The texts of TypeSpec rows decoded so far: many rows name the same few.
    mutable std::unordered_map<uint32_t, SignatureText> type_specs_;
    // Owner (coded TypeOrMethodDef) -> its GenericParam rows, made on first use.
    mutable std::optional<std::map<uint32_t, std::vector<uint32_t>>> generic_rows_;
};

// ---- Managed resources ------------------------------------------------------------

class clsPE_Info;

// A ManifestResource row with where its bytes lie: resources of this module are
// stored in the CLI header's Resources directory, each as a 4-byte length and the
// data, at the row's Offset.
struct ManagedResource {
    uint32_t row = 0;
    std::string name;
    uint32_t offset = 0;
    uint32_t flags = 0;
    uint32_t implementation = 0;  // coded Implementation; 0 for this module
    int64_t length_offset = -1;   // file offset of the length; -1 when not in the file
    uint32_t length = 0;          // as stored
    int64_t data_offset = -1;
    int64_t available = 0;  // bytes of the data inside the directory and the file
};
// Every ManifestResource row read; `limit` caps how many.
std::vector<ManagedResource> ReadManagedResources(const clsPE_Info& pe, const MetadataModel& md,
                                                  size_t limit);
// "b77a5c561934e089": the last 8 bytes of the key's SHA-1 in reverse order.
std::string PublicKeyToken(std::span<const uint8_t> public_key);

// The model of the loaded file's metadata, made once per reader and file image.
const MetadataModel& CachedMetadataModel(const clsPE_Info& pe, ByteView file);

}  // namespace ostrel
