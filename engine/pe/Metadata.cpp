// The metadata model: the tables' schema, their places in the table stream, the
// cells of their rows, the heaps and the names that indexes point at.
#include "pe/Metadata.h"

#include <algorithm>
#include <array>

#include "core/FieldList.h"
#include "core/Text.h"
#include "pe/DotNet.h"
#include "pe/FileHashes.h"
#include "pe/ImageDirectories.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

using K = ColumnKind;
using M = ColumnMeaning;
using C = CodedIndex;
using namespace mdtable;

constexpr ColumnSchema U1(const char* name, M meaning = M::None) {
    return {name, K::Constant, 1, meaning};
}
constexpr ColumnSchema U2(const char* name, M meaning = M::None) {
    return {name, K::Constant, 2, meaning};
}
constexpr ColumnSchema U4(const char* name, M meaning = M::None) {
    return {name, K::Constant, 4, meaning};
}
constexpr ColumnSchema Str(const char* name) {
    return {name, K::String, 0, M::None};
}
constexpr ColumnSchema Guid(const char* name) {
    return {name, K::Guid, 0, M::None};
}
constexpr ColumnSchema Blob(const char* name, M meaning = M::None) {
    return {name, K::Blob, 0, meaning};
}
constexpr ColumnSchema Tab(const char* name, int table) {
    return {name, K::Table, static_cast<uint8_t>(table), M::None};
}
constexpr ColumnSchema Cod(const char* name, C kind) {
    return {name, K::Coded, static_cast<uint8_t>(kind), M::None};
}

// The columns of every table, in the order a row stores them.
constexpr ColumnSchema kModule_[] = {U2("Generation"), Str("Name"), Guid("Mvid"), Guid("EncId"),
                                     Guid("EncBaseId")};
constexpr ColumnSchema kTypeRef_[] = {Cod("ResolutionScope", C::ResolutionScope), Str("TypeName"),
                                      Str("TypeNamespace")};
constexpr ColumnSchema kTypeDef_[] = {U4("Flags", M::TypeFlags), Str("TypeName"),
                                      Str("TypeNamespace"),      Cod("Extends", C::TypeDefOrRef),
                                      Tab("FieldList", kField),  Tab("MethodList", kMethodDef)};
constexpr ColumnSchema kFieldPtr_[] = {Tab("Field", kField)};
constexpr ColumnSchema kField_[] = {U2("Flags", M::FieldFlags), Str("Name"),
                                    Blob("Signature", M::FieldSignature)};
constexpr ColumnSchema kMethodPtr_[] = {Tab("Method", kMethodDef)};
constexpr ColumnSchema kMethodDef_[] = {
    U4("RVA", M::Rva), U2("ImplFlags", M::MethodImplFlags),   U2("Flags", M::MethodFlags),
    Str("Name"),       Blob("Signature", M::MethodSignature), Tab("ParamList", kParam)};
constexpr ColumnSchema kParamPtr_[] = {Tab("Param", kParam)};
constexpr ColumnSchema kParam_[] = {U2("Flags", M::ParamFlags), U2("Sequence"), Str("Name")};
constexpr ColumnSchema kInterfaceImpl_[] = {Tab("Class", kTypeDef),
                                            Cod("Interface", C::TypeDefOrRef)};
constexpr ColumnSchema kMemberRef_[] = {Cod("Class", C::MemberRefParent), Str("Name"),
                                        Blob("Signature", M::MemberSignature)};
constexpr ColumnSchema kConstant_[] = {U1("Type", M::ElementType), U1("Padding"),
                                       Cod("Parent", C::HasConstant), Blob("Value")};
constexpr ColumnSchema kCustomAttribute_[] = {Cod("Parent", C::HasCustomAttribute),
                                              Cod("Type", C::CustomAttributeType), Blob("Value")};
constexpr ColumnSchema kFieldMarshal_[] = {Cod("Parent", C::HasFieldMarshal), Blob("NativeType")};
constexpr ColumnSchema kDeclSecurity_[] = {
    U2("Action", M::SecurityAction), Cod("Parent", C::HasDeclSecurity), Blob("PermissionSet")};
constexpr ColumnSchema kClassLayout_[] = {U2("PackingSize"), U4("ClassSize"),
                                          Tab("Parent", kTypeDef)};
constexpr ColumnSchema kFieldLayout_[] = {U4("Offset"), Tab("Field", kField)};
constexpr ColumnSchema kStandAloneSig_[] = {Blob("Signature", M::StandAloneSignature)};
constexpr ColumnSchema kEventMap_[] = {Tab("Parent", kTypeDef), Tab("EventList", kEvent)};
constexpr ColumnSchema kEventPtr_[] = {Tab("Event", kEvent)};
constexpr ColumnSchema kEvent_[] = {U2("EventFlags", M::EventFlags), Str("Name"),
                                    Cod("EventType", C::TypeDefOrRef)};
constexpr ColumnSchema kPropertyMap_[] = {Tab("Parent", kTypeDef), Tab("PropertyList", kProperty)};
constexpr ColumnSchema kPropertyPtr_[] = {Tab("Property", kProperty)};
constexpr ColumnSchema kProperty_[] = {U2("Flags", M::PropertyFlags), Str("Name"),
                                       Blob("Type", M::PropertySignature)};
constexpr ColumnSchema kMethodSemantics_[] = {U2("Semantics", M::SemanticsFlags),
                                              Tab("Method", kMethodDef),
                                              Cod("Association", C::HasSemantics)};
constexpr ColumnSchema kMethodImpl_[] = {Tab("Class", kTypeDef),
                                         Cod("MethodBody", C::MethodDefOrRef),
                                         Cod("MethodDeclaration", C::MethodDefOrRef)};
constexpr ColumnSchema kModuleRef_[] = {Str("Name")};
constexpr ColumnSchema kTypeSpec_[] = {Blob("Signature", M::TypeSignature)};
constexpr ColumnSchema kImplMap_[] = {U2("MappingFlags", M::PInvokeFlags),
                                      Cod("MemberForwarded", C::MemberForwarded), Str("ImportName"),
                                      Tab("ImportScope", kModuleRef)};
constexpr ColumnSchema kFieldRva_[] = {U4("RVA", M::Rva), Tab("Field", kField)};
constexpr ColumnSchema kEncLog_[] = {U4("Token", M::Token), U4("FuncCode")};
constexpr ColumnSchema kEncMap_[] = {U4("Token", M::Token)};
constexpr ColumnSchema kAssembly_[] = {U4("HashAlgId", M::HashAlgorithm),
                                       U2("MajorVersion"),
                                       U2("MinorVersion"),
                                       U2("BuildNumber"),
                                       U2("RevisionNumber"),
                                       U4("Flags", M::AssemblyFlags),
                                       Blob("PublicKey"),
                                       Str("Name"),
                                       Str("Culture")};
constexpr ColumnSchema kAssemblyProcessor_[] = {U4("Processor")};
constexpr ColumnSchema kAssemblyOs_[] = {U4("OSPlatformID"), U4("OSMajorVersion"),
                                         U4("OSMinorVersion")};
constexpr ColumnSchema kAssemblyRef_[] = {U2("MajorVersion"),
                                          U2("MinorVersion"),
                                          U2("BuildNumber"),
                                          U2("RevisionNumber"),
                                          U4("Flags", M::AssemblyFlags),
                                          Blob("PublicKeyOrToken"),
                                          Str("Name"),
                                          Str("Culture"),
                                          Blob("HashValue")};
constexpr ColumnSchema kAssemblyRefProcessor_[] = {U4("Processor"),
                                                   Tab("AssemblyRef", kAssemblyRef)};
constexpr ColumnSchema kAssemblyRefOs_[] = {U4("OSPlatformId"), U4("OSMajorVersion"),
                                            U4("OSMinorVersion"), Tab("AssemblyRef", kAssemblyRef)};
constexpr ColumnSchema kFile_[] = {U4("Flags", M::FileFlags), Str("Name"), Blob("HashValue")};
constexpr ColumnSchema kExportedType_[] = {U4("Flags", M::TypeFlags), U4("TypeDefId"),
                                           Str("TypeName"), Str("TypeNamespace"),
                                           Cod("Implementation", C::Implementation)};
constexpr ColumnSchema kManifestResource_[] = {U4("Offset"), U4("Flags", M::ResourceFlags),
                                               Str("Name"),
                                               Cod("Implementation", C::Implementation)};
constexpr ColumnSchema kNestedClass_[] = {Tab("NestedClass", kTypeDef),
                                          Tab("EnclosingClass", kTypeDef)};
constexpr ColumnSchema kGenericParam_[] = {U2("Number"), U2("Flags", M::GenericParamFlags),
                                           Cod("Owner", C::TypeOrMethodDef), Str("Name")};
constexpr ColumnSchema kMethodSpec_[] = {Cod("Method", C::MethodDefOrRef),
                                         Blob("Instantiation", M::MethodSpecSignature)};
constexpr ColumnSchema kGenericParamConstraint_[] = {Tab("Owner", kGenericParam),
                                                     Cod("Constraint", C::TypeDefOrRef)};

const std::array<TableSchema, kKnownMetadataTables> kSchema = {{
    {"Module", kModule_},
    {"TypeRef", kTypeRef_},
    {"TypeDef", kTypeDef_},
    {"FieldPtr", kFieldPtr_},
    {"Field", kField_},
    {"MethodPtr", kMethodPtr_},
    {"MethodDef", kMethodDef_},
    {"ParamPtr", kParamPtr_},
    {"Param", kParam_},
    {"InterfaceImpl", kInterfaceImpl_},
    {"MemberRef", kMemberRef_},
    {"Constant", kConstant_},
    {"CustomAttribute", kCustomAttribute_},
    {"FieldMarshal", kFieldMarshal_},
    {"DeclSecurity", kDeclSecurity_},
    {"ClassLayout", kClassLayout_},
    {"FieldLayout", kFieldLayout_},
    {"StandAloneSig", kStandAloneSig_},
    {"EventMap", kEventMap_},
    {"EventPtr", kEventPtr_},
    {"Event", kEvent_},
    {"PropertyMap", kPropertyMap_},
    {"PropertyPtr", kPropertyPtr_},
    {"Property", kProperty_},
    {"MethodSemantics", kMethodSemantics_},
    {"MethodImpl", kMethodImpl_},
    {"ModuleRef", kModuleRef_},
    {"TypeSpec", kTypeSpec_},
    {"ImplMap", kImplMap_},
    {"FieldRVA", kFieldRva_},
    {"EncLog", kEncLog_},
    {"EncMap", kEncMap_},
    {"Assembly", kAssembly_},
    {"AssemblyProcessor", kAssemblyProcessor_},
    {"AssemblyOS", kAssemblyOs_},
    {"AssemblyRef", kAssemblyRef_},
    {"AssemblyRefProcessor", kAssemblyRefProcessor_},
    {"AssemblyRefOS", kAssemblyRefOs_},
    {"File", kFile_},
    {"ExportedType", kExportedType_},
    {"ManifestResource", kManifestResource_},
    {"NestedClass", kNestedClass_},
    {"GenericParam", kGenericParam_},
    {"MethodSpec", kMethodSpec_},
    {"GenericParamConstraint", kGenericParamConstraint_},
}};

constexpr std::string_view kCodedNames[] = {
    "TypeDefOrRef",    "HasConstant",     "HasCustomAttribute",  "HasFieldMarshal",
    "HasDeclSecurity", "MemberRefParent", "HasSemantics",        "MethodDefOrRef",
    "MemberForwarded", "Implementation",  "CustomAttributeType", "ResolutionScope",
    "TypeOrMethodDef",
};

// A flags value as an enumerated part under a mask and single bits.
struct MaskName {
    uint32_t mask;
    uint32_t value;
    const char* name;
};

std::string Names(uint32_t value, std::span<const MaskName> masked,
                  std::span<const FlagName> bits) {
    std::string out;
    uint32_t covered = 0;
    auto add = [&out](std::string_view name) {
        if (!out.empty()) out += " | ";
        out += name;
    };
    for (const MaskName& m : masked) {
        covered |= m.mask;
        if ((value & m.mask) == m.value) add(m.name);
    }
    const std::string rest = FlagNamesText(value & ~covered, bits);
    if (!rest.empty()) add(rest);
    return out;
}

// The hash algorithms an assembly names (ALG_ID values).
std::string HashAlgorithmText(uint32_t value) {
    switch (value) {
        case 0:
            return "None";
        case 0x8003:
            return "MD5";
        case 0x8004:
            return "SHA1";
        case 0x800C:
            return "SHA256";
        case 0x800D:
            return "SHA384";
        case 0x800E:
            return "SHA512";
        default:
            return {};
    }
}

std::string SecurityActionText(uint32_t value) {
    static constexpr const char* kActions[] = {"",
                                               "Request",
                                               "Demand",
                                               "Assert",
                                               "Deny",
                                               "PermitOnly",
                                               "LinkDemand",
                                               "InheritanceDemand",
                                               "RequestMinimum",
                                               "RequestOptional",
                                               "RequestRefuse",
                                               "PrejitGrant",
                                               "PrejitDenied",
                                               "NonCasDemand",
                                               "NonCasLinkDemand",
                                               "NonCasInheritance"};
    return value < std::size(kActions) ? kActions[value] : "";
}

std::string ElementTypeText(uint32_t value) {
    // A Constant row holds a primitive type, or CLASS for a null reference.
    if (value == 0x12) return "class (null)";
    const char* name =
        value >= 0x02 && value <= 0x0E ? PrimitiveTypeName(static_cast<uint8_t>(value)) : nullptr;
    return name ? name : std::string();
}

uint32_t Le(std::span<const uint8_t> bytes, int64_t at, int width) {
    uint32_t value = 0;
    for (int i = width; i-- > 0;)
        value = value << 8 | bytes[static_cast<size_t>(at + i)];
    return value;
}

// The length prefix of a "#Blob" or "#US" entry at `at`: the length and the bytes
// it takes; nothing when it is not a valid prefix or lies outside `heap`.
std::optional<std::pair<uint32_t, int>> LengthPrefix(ByteView heap, int64_t at) {
    const auto b0 = heap.Read<uint8_t>(at);
    if (!b0) return std::nullopt;
    if ((*b0 & 0x80) == 0) return std::make_pair(uint32_t{*b0}, 1);
    if ((*b0 & 0xC0) == 0x80) {
        const auto b1 = heap.Read<uint8_t>(at + 1);
        if (!b1) return std::nullopt;
        return std::make_pair((uint32_t{*b0} & 0x3F) << 8 | *b1, 2);
    }
    if ((*b0 & 0xE0) == 0xC0) {
        if (!heap.Contains(at, 4)) return std::nullopt;
        uint32_t value = *b0 & 0x1Fu;
        for (int i = 1; i < 4; ++i)
            value = value << 8 | heap.ReadOrZero<uint8_t>(at + i);
        return std::make_pair(value, 4);
    }
    return std::nullopt;
}

}  // namespace

const TableSchema& MetadataTableSchema(int table) {
    static const TableSchema kNone{};
    if (table < 0 || table >= kKnownMetadataTables) return kNone;
    return kSchema[static_cast<size_t>(table)];
}

std::string_view CodedIndexName(CodedIndex kind) {
    const auto i = static_cast<size_t>(kind);
    return i < std::size(kCodedNames) ? kCodedNames[i] : std::string_view();
}

std::string ColumnKindText(const ColumnSchema& column) {
    switch (column.kind) {
        case K::Constant:
            return "u" + std::to_string(column.arg);
        case K::String:
            return "string";
        case K::Guid:
            return "guid";
        case K::Blob:
            return "blob";
        case K::Table:
            return MetadataTableSchema(column.arg).name;
        case K::Coded:
            return "coded " + std::string(CodedIndexName(static_cast<CodedIndex>(column.arg)));
    }
    return {};
}

std::string MetadataFlagsText(ColumnMeaning meaning, uint32_t value) {
    switch (meaning) {
        case M::TypeFlags: {
            static constexpr MaskName kMasked[] = {
                {0x7, 0, "NotPublic"},           {0x7, 1, "Public"},
                {0x7, 2, "NestedPublic"},        {0x7, 3, "NestedPrivate"},
                {0x7, 4, "NestedFamily"},        {0x7, 5, "NestedAssembly"},
                {0x7, 6, "NestedFamANDAssem"},   {0x7, 7, "NestedFamORAssem"},
                {0x18, 0x8, "SequentialLayout"}, {0x18, 0x10, "ExplicitLayout"},
                {0x20, 0x20, "Interface"},       {0x30000, 0x10000, "UnicodeClass"},
                {0x30000, 0x20000, "AutoClass"}, {0x30000, 0x30000, "CustomFormatClass"},
            };
            static constexpr FlagName kBits[] = {
                {0x80, "Abstract"},         {0x100, "Sealed"},        {0x400, "SpecialName"},
                {0x800, "RTSpecialName"},   {0x1000, "Import"},       {0x2000, "Serializable"},
                {0x4000, "WindowsRuntime"}, {0x40000, "HasSecurity"}, {0x100000, "BeforeFieldInit"},
            };
            return Names(value, kMasked, kBits);
        }
        case M::MethodFlags: {
            static constexpr MaskName kMasked[] = {
                {0x7, 0, "CompilerControlled"},
                {0x7, 1, "Private"},
                {0x7, 2, "FamANDAssem"},
                {0x7, 3, "Assembly"},
                {0x7, 4, "Family"},
                {0x7, 5, "FamORAssem"},
                {0x7, 6, "Public"},
                {0x100, 0x100, "NewSlot"},
            };
            static constexpr FlagName kBits[] = {
                {0x8, "UnmanagedExport"}, {0x10, "Static"},        {0x20, "Final"},
                {0x40, "Virtual"},        {0x80, "HideBySig"},     {0x200, "Strict"},
                {0x400, "Abstract"},      {0x800, "SpecialName"},  {0x1000, "RTSpecialName"},
                {0x2000, "PinvokeImpl"},  {0x4000, "HasSecurity"}, {0x8000, "RequireSecObject"},
            };
            return Names(value, kMasked, kBits);
        }
        case M::MethodImplFlags: {
            static constexpr MaskName kMasked[] = {
                {0x3, 0, "IL"},      {0x3, 1, "Native"},  {0x3, 2, "OPTIL"},
                {0x3, 3, "Runtime"}, {0x4, 0, "Managed"}, {0x4, 4, "Unmanaged"},
            };
            static constexpr FlagName kBits[] = {
                {0x8, "NoInlining"},
                {0x10, "ForwardRef"},
                {0x20, "Synchronized"},
                {0x40, "NoOptimization"},
                {0x80, "PreserveSig"},
                {0x100, "AggressiveInlining"},
                {0x200, "AggressiveOptimization"},
                {0x1000, "InternalCall"},
            };
            return Names(value, kMasked, kBits);
        }
        case M::FieldFlags: {
            static constexpr MaskName kMasked[] = {
                {0x7, 0, "CompilerControlled"},
                {0x7, 1, "Private"},
                {0x7, 2, "FamANDAssem"},
                {0x7, 3, "Assembly"},
                {0x7, 4, "Family"},
                {0x7, 5, "FamORAssem"},
                {0x7, 6, "Public"},
            };
            static constexpr FlagName kBits[] = {
                {0x10, "Static"},         {0x20, "InitOnly"},          {0x40, "Literal"},
                {0x80, "NotSerialized"},  {0x100, "HasFieldRVA"},      {0x200, "SpecialName"},
                {0x400, "RTSpecialName"}, {0x1000, "HasFieldMarshal"}, {0x2000, "PinvokeImpl"},
                {0x8000, "HasDefault"},
            };
            return Names(value, kMasked, kBits);
        }
        case M::ParamFlags: {
            static constexpr FlagName kBits[] = {
                {0x1, "In"},
                {0x2, "Out"},
                {0x10, "Optional"},
                {0x1000, "HasDefault"},
                {0x2000, "HasFieldMarshal"},
            };
            return FlagNamesText(value, kBits);
        }
        case M::EventFlags: {
            static constexpr FlagName kBits[] = {{0x200, "SpecialName"}, {0x400, "RTSpecialName"}};
            return FlagNamesText(value, kBits);
        }
        case M::PropertyFlags: {
            static constexpr FlagName kBits[] = {
                {0x200, "SpecialName"}, {0x400, "RTSpecialName"}, {0x1000, "HasDefault"}};
            return FlagNamesText(value, kBits);
        }
        case M::SemanticsFlags: {
            static constexpr FlagName kBits[] = {{0x1, "Setter"},    {0x2, "Getter"},
                                                 {0x4, "Other"},     {0x8, "AddOn"},
                                                 {0x10, "RemoveOn"}, {0x20, "Fire"}};
            return FlagNamesText(value, kBits);
        }
        case M::PInvokeFlags: {
            static constexpr MaskName kMasked[] = {
                {0x6, 2, "CharSetAnsi"},
                {0x6, 4, "CharSetUnicode"},
                {0x6, 6, "CharSetAuto"},
                {0x30, 0x10, "BestFitEnabled"},
                {0x30, 0x20, "BestFitDisabled"},
                {0x700, 0x100, "CallConvWinapi"},
                {0x700, 0x200, "CallConvCdecl"},
                {0x700, 0x300, "CallConvStdcall"},
                {0x700, 0x400, "CallConvThiscall"},
                {0x700, 0x500, "CallConvFastcall"},
                {0x3000, 0x1000, "ThrowOnUnmappableCharEnabled"},
                {0x3000, 0x2000, "ThrowOnUnmappableCharDisabled"},
            };
            static constexpr FlagName kBits[] = {{0x1, "NoMangle"}, {0x40, "SupportsLastError"}};
            return Names(value, kMasked, kBits);
        }
        case M::AssemblyFlags: {
            static constexpr FlagName kBits[] = {
                {0x1, "PublicKey"},
                {0x100, "Retargetable"},
                {0x200, "WindowsRuntime"},
                {0x4000, "DisableJITcompileOptimizer"},
                {0x8000, "EnableJITcompileTracking"},
            };
            return FlagNamesText(value, kBits);
        }
        case M::HashAlgorithm:
            return HashAlgorithmText(value);
        case M::ResourceFlags: {
            static constexpr MaskName kMasked[] = {{0x7, 1, "Public"}, {0x7, 2, "Private"}};
            return Names(value, kMasked, {});
        }
        case M::FileFlags:
            return value == 0 ? "ContainsMetaData" : value == 1 ? "ContainsNoMetaData" : "";
        case M::GenericParamFlags: {
            static constexpr MaskName kMasked[] = {{0x3, 1, "Covariant"},
                                                   {0x3, 2, "Contravariant"}};
            static constexpr FlagName kBits[] = {{0x4, "ReferenceTypeConstraint"},
                                                 {0x8, "NotNullableValueTypeConstraint"},
                                                 {0x10, "DefaultConstructorConstraint"}};
            return Names(value, kMasked, kBits);
        }
        case M::SecurityAction:
            return SecurityActionText(value);
        case M::ElementType:
            return ElementTypeText(value);
        default:
            return {};
    }
}

std::string SignatureText::Display() const {
    if (Ok()) return text;
    if (text.empty()) return "invalid signature (" + error + ")";
    return text + " … invalid signature (" + error + ")";
}

// ---- Places ------------------------------------------------------------------------

MetadataModel::MetadataModel(ByteView file, const DotNetMetadata& d) : file_(file) {
    tables_.resize(kMetadataTables);
    if (d.root_offset < 0) return;
    // The last stream of each name counts, as with the runtime's loader.
    const DotNetStream* table_stream = nullptr;
    auto place = [&](HeapPlace& heap, const DotNetStream& s) {
        heap.offset = d.root_offset + int64_t{s.offset};
        heap.declared = s.size;
        heap.bytes = file.Sub(heap.offset, s.size);
    };
    for (const DotNetStream& s : d.streams) {
        const std::string name = AsciiLower(s.name);
        if (name == "#strings")
            place(strings_, s);
        else if (name == "#us")
            place(user_strings_, s);
        else if (name == "#guid")
            place(guids_, s);
        else if (name == "#blob")
            place(blobs_, s);
        else if (s.name == "#~" || s.name == "#-")
            table_stream = &s;
    }
    if (!table_stream || !d.tables.Present()) return;
    has_tables_ = true;
    const MetadataTables& t = d.tables;
    counts_ = t.RowCountsAll();
    const int64_t stream_start = d.root_offset + int64_t{table_stream->offset};
    // Rows count as far as both the stream and the file hold them.
    const int64_t stream_end =
        std::min<int64_t>(stream_start + int64_t{table_stream->size}, file.Size());
    const int str = t.StringIndexWidth(), guid = t.GuidIndexWidth(), blob = t.BlobIndexWidth();
    int64_t at = t.RowsOffset();
    for (int n = 0; n < kMetadataTables; ++n) {
        TablePlace& p = tables_[static_cast<size_t>(n)];
        if (!t.Valid(n)) continue;
        p.declared_rows = t.Rows(n);
        const TableSchema& schema = MetadataTableSchema(n);
        if (schema.columns.empty()) {
            // A table of unknown layout: the tables behind it cannot be placed.
            at = -1;
            continue;
        }
        int size = 0;
        for (const ColumnSchema& c : schema.columns) {
            int width = 2;
            switch (c.kind) {
                case K::Constant:
                    width = c.arg;
                    break;
                case K::String:
                    width = str;
                    break;
                case K::Guid:
                    width = guid;
                    break;
                case K::Blob:
                    width = blob;
                    break;
                case K::Table:
                    width = TableIndexWidth(counts_, c.arg);
                    break;
                case K::Coded:
                    width = CodedIndexWidth(counts_, static_cast<CodedIndex>(c.arg));
                    break;
            }
            p.column_offsets.push_back(size);
            p.column_widths.push_back(width);
            size += width;
        }
        p.row_size = size;
        if (at < 0) continue;
        p.offset = at;
        const int64_t fit = at < stream_end ? (stream_end - at) / size : 0;
        p.rows = static_cast<uint32_t>(std::min<int64_t>(p.declared_rows, fit));
        at += int64_t{p.declared_rows} * size;
    }
    tables_end_ = at < 0 ? stream_end : std::min(at, stream_end);
}

const TablePlace& MetadataModel::Table(int table) const {
    static const TablePlace kNone{};
    if (table < 0 || table >= kMetadataTables) return kNone;
    return tables_[static_cast<size_t>(table)];
}

int64_t MetadataModel::RowOffset(int table, uint32_t row) const {
    const TablePlace& p = Table(table);
    if (row == 0 || row > p.rows) return -1;
    return p.offset + int64_t{row - 1} * p.row_size;
}

uint32_t MetadataModel::Cell(int table, uint32_t row, int column) const {
    const TablePlace& p = Table(table);
    const int64_t at = RowOffset(table, row);
    if (at < 0 || column < 0 || static_cast<size_t>(column) >= p.column_offsets.size()) return 0;
    const int width = p.column_widths[static_cast<size_t>(column)];
    const int64_t cell = at + p.column_offsets[static_cast<size_t>(column)];
    if (!file_.Contains(cell, width)) return 0;
    return Le(file_.Bytes(), cell, width);
}

// ---- Heaps ---------------------------------------------------------------------

std::string MetadataModel::String(uint32_t index) const {
    const ByteView heap = strings_.bytes;
    if (index == 0 || index >= heap.Size()) return {};
    const ByteView rest = heap.Sub(index, StringHeap::kMaxNameBytes);
    const auto bytes = rest.Bytes();
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return MetadataNameText(bytes.first(static_cast<size_t>(end - bytes.begin())));
}

int64_t MetadataModel::StringOffset(uint32_t index) const {
    return strings_.offset + int64_t{index};
}

int64_t MetadataModel::StringStoredLength(uint32_t index) const {
    const ByteView heap = strings_.bytes;
    if (index == 0 || index >= heap.Size()) return 0;
    const auto bytes = heap.Sub(index, StringHeap::kMaxNameBytes).Bytes();
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return (end - bytes.begin()) + (end != bytes.end() ? 1 : 0);
}

std::string MetadataModel::Guid(uint32_t index) const {
    if (index == 0) return {};
    const int64_t at = (int64_t{index} - 1) * 16;
    const ByteView g = guids_.bytes;
    if (!g.Contains(at, 16)) return {};
    std::string out = "{" + HexPadded(g.ReadOrZero<uint32_t>(at), 8) + "-" +
                      HexPadded(g.ReadOrZero<uint16_t>(at + 4), 4) + "-" +
                      HexPadded(g.ReadOrZero<uint16_t>(at + 6), 4) + "-";
    for (int i = 8; i < 16; ++i) {
        if (i == 10) out += "-";
        out += HexPadded(g.ReadOrZero<uint8_t>(at + i), 2);
    }
    return out + "}";
}

BlobRef MetadataModel::Blob(uint32_t index) const {
    BlobRef out;
    const auto prefix = LengthPrefix(blobs_.bytes, index);
    if (!prefix) return out;
    out.valid = true;
    out.length = prefix->first;
    out.header = prefix->second;
    out.offset = blobs_.offset + int64_t{index} + prefix->second;
    out.bytes = blobs_.bytes.Sub(int64_t{index} + prefix->second, out.length);
    return out;
}

std::string MetadataModel::UserString(uint32_t index, size_t max_units) const {
    const auto prefix = LengthPrefix(user_strings_.bytes, index);
    if (!prefix) return {};
    // UTF-16 code units, then one byte that flags characters beyond plain ASCII.
    const uint32_t units = prefix->first / 2;
    const ByteView data =
        user_strings_.bytes.Sub(int64_t{index} + prefix->second, int64_t{units} * 2);
    const size_t n = std::min<size_t>(static_cast<size_t>(data.Size() / 2), max_units);
    std::string text = Utf16LeBytesToUtf8(data.Bytes().first(n * 2));
    if (n < units) text += "…";
    return text;
}

std::vector<HeapEntry> MetadataModel::HeapEntries(const HeapPlace& heap, size_t limit) const {
    std::vector<HeapEntry> out;
    int64_t at = 1;
    while (at < heap.bytes.Size() && out.size() < limit) {
        const auto prefix = LengthPrefix(heap.bytes, at);
        if (!prefix) break;
        HeapEntry e;
        e.index = static_cast<uint32_t>(at);
        e.header = prefix->second;
        e.length = prefix->first;
        const int64_t next = at + prefix->second + int64_t{prefix->first};
        e.cut = next > heap.bytes.Size();
        out.push_back(e);
        at = next;
    }
    return out;
}

// ---- Names ---------------------------------------------------------------------

std::pair<int, uint32_t> MetadataModel::Decode(CodedIndex kind, uint32_t value) const {
    const int bits = CodedIndexTagBits(kind);
    const uint32_t tag = value & ((1u << bits) - 1);
    return {CodedIndexTable(kind, tag), value >> bits};
}

std::pair<uint32_t, uint32_t> MetadataModel::ListRange(int table, uint32_t row, int column,
                                                       int target) const {
    const uint32_t end_all = Rows(target) + 1;
    uint32_t first = Cell(table, row, column);
    uint32_t last = row < Rows(table) ? Cell(table, row + 1, column) : end_all;
    first = std::min(std::max(first, 1u), end_all);
    last = std::min(std::max(last, first), end_all);
    return {first, last};
}

uint32_t MetadataModel::OwnerOf(int list_column, uint32_t target_row, int target) const {
    // The last TypeDef whose list starts at or before the row: the lists ascend in
    // a well-formed file; a damaged one gives some type, never a loop.
    uint32_t lo = 1, hi = Rows(kTypeDef), found = 0;
    if (target_row == 0 || target_row > Rows(target)) return 0;
    while (lo <= hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (Cell(kTypeDef, mid, list_column) <= target_row) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

uint32_t MetadataModel::MethodOwner(uint32_t method) const {
    return OwnerOf(5, method, kMethodDef);
}

uint32_t MetadataModel::FieldOwner(uint32_t field) const {
    return OwnerOf(4, field, kField);
}

uint32_t MetadataModel::EnclosingType(uint32_t type_def) const {
    if (!enclosing_) {
        enclosing_.emplace();
        for (uint32_t r = 1; r <= Rows(kNestedClass); ++r)
            enclosing_->emplace(Cell(kNestedClass, r, 0), Cell(kNestedClass, r, 1));
    }
    const auto it = enclosing_->find(type_def);
    return it == enclosing_->end() ? 0 : it->second;
}

std::string MetadataModel::TypeDefNameAt(uint32_t row, int depth) const {
    if (row == 0 || row > Rows(kTypeDef)) return {};
    const std::string name = String(Cell(kTypeDef, row, 1));
    const uint32_t outer = EnclosingType(row);
    if (outer != 0 && outer != row && depth < kMaxDepth)
        return TypeDefNameAt(outer, depth + 1) + "/" + name;
    const std::string ns = String(Cell(kTypeDef, row, 2));
    return ns.empty() ? name : ns + "." + name;
}

std::string MetadataModel::TypeRefNameAt(uint32_t row, int depth) const {
    if (row == 0 || row > Rows(kTypeRef)) return {};
    const std::string name = String(Cell(kTypeRef, row, 1));
    const auto [table, scope] = Decode(CodedIndex::ResolutionScope, Cell(kTypeRef, row, 0));
    if (table == kTypeRef && scope != row && depth < kMaxDepth)
        return TypeRefNameAt(scope, depth + 1) + "/" + name;
    const std::string ns = String(Cell(kTypeRef, row, 2));
    return ns.empty() ? name : ns + "." + name;
}

std::string MetadataModel::TypeDefName(uint32_t row) const {
    return TypeDefNameAt(row, 0);
}

std::string MetadataModel::TypeRefName(uint32_t row) const {
    return TypeRefNameAt(row, 0);
}

std::string MetadataModel::TypeSpecNameAt(uint32_t row, int depth) const {
    if (row == 0 || row > Rows(kTypeSpec) || depth >= kMaxDepth) return {};
    const auto cached = type_specs_.find(row);
    if (cached != type_specs_.end()) return cached->second.Display();
    const BlobRef blob = Blob(Cell(kTypeSpec, row, 0));
    const SignatureText text = TypeSignature(blob.bytes.Bytes());
    type_specs_.emplace(row, text);
    return text.Display();
}

std::string MetadataModel::NameOf(int table, uint32_t row, int depth) const {
    if (row == 0 || row > Rows(table) || depth >= kMaxDepth) return {};
    auto member = [&](uint32_t owner, uint32_t name) {
        const std::string type = TypeDefNameAt(owner, depth + 1);
        return type.empty() ? String(name) : type + "::" + String(name);
    };
    switch (table) {
        case kTypeDef:
            return TypeDefNameAt(row, depth);
        case kTypeRef:
            return TypeRefNameAt(row, depth);
        case kTypeSpec:
            return TypeSpecNameAt(row, depth);
        case kMethodDef:
            return member(MethodOwner(row), Cell(kMethodDef, row, 3));
        case kField:
            return member(FieldOwner(row), Cell(kField, row, 1));
        case kMemberRef: {
            const auto [parent, prow] = Decode(CodedIndex::MemberRefParent, Cell(table, row, 0));
            const std::string owner = parent >= 0 ? NameOf(parent, prow, depth + 1) : "";
            const std::string name = String(Cell(table, row, 1));
            return owner.empty() ? name : owner + "::" + name;
        }
        case kMethodSpec: {
            const auto [method, mrow] = Decode(CodedIndex::MethodDefOrRef, Cell(table, row, 0));
            const BlobRef blob = Blob(Cell(table, row, 1));
            return (method >= 0 ? NameOf(method, mrow, depth + 1) : "") +
                   MethodSpecSignature(blob.bytes.Bytes()).Display();
        }
        case kExportedType: {
            const std::string name = String(Cell(table, row, 2));
            const std::string ns = String(Cell(table, row, 3));
            return ns.empty() ? name : ns + "." + name;
        }
        case kGenericParamConstraint:
            return {};
        default:
            break;
    }
    // The tables whose rows have a name of their own.
    const TableSchema& schema = MetadataTableSchema(table);
    for (size_t c = 0; c < schema.columns.size(); ++c)
        if (schema.columns[c].kind == K::String)
            return String(Cell(table, row, static_cast<int>(c)));
    return {};
}

std::string MetadataModel::RowName(int table, uint32_t row) const {
    return NameOf(table, row, 0);
}

std::string MetadataModel::IndexText(int table, uint32_t row) const {
    if (row == 0) return "null";
    const std::string table_name = MetadataTableSchema(table).name;
    if (row > Table(table).declared_rows)
        return table_name + " #" + std::to_string(row) + " (past its " +
               std::to_string(Table(table).declared_rows) + " rows)";
    if (row > Rows(table)) return table_name + " #" + std::to_string(row) + " (not in the file)";
    const std::string name = RowName(table, row);
    return name.empty() ? table_name + " #" + std::to_string(row) : table_name + " " + name;
}

std::string MetadataModel::CodedText(CodedIndex kind, uint32_t value) const {
    const auto [table, row] = Decode(kind, value);
    if (table < 0)
        return "bad tag " + std::to_string(value & ((1u << CodedIndexTagBits(kind)) - 1)) +
               " (row " + std::to_string(row) + ")";
    return IndexText(table, row);
}

std::vector<std::string> MetadataModel::GenericParameterNames(int table, uint32_t row) const {
    if (!generic_rows_) {
        generic_rows_.emplace();
        for (uint32_t r = 1; r <= Rows(kGenericParam); ++r)
            (*generic_rows_)[Cell(kGenericParam, r, 2)].push_back(r);
    }
    std::vector<std::string> names;
    const uint32_t coded = row << 1 | (table == kMethodDef ? 1u : 0u);
    const auto it = generic_rows_->find(coded);
    if (it == generic_rows_->end()) return names;
    // The list grows to the highest number named, which is capped: a stored number
    // never sizes it.
    const size_t count = std::min<size_t>(it->second.size(), kMaxNamedParameters);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t r = it->second[k];
        const uint32_t number = Cell(kGenericParam, r, 0);
        if (number >= kMaxNamedParameters) continue;
        if (number >= names.size()) names.resize(number + 1);
        names[number] = String(Cell(kGenericParam, r, 3));
    }
    return names;
}

std::vector<std::string> MetadataModel::ParameterNames(uint32_t method, uint32_t limit) const {
    std::vector<std::string> names;
    limit = std::min(limit, kMaxNamedParameters);
    const auto [first, end] = ListRange(kMethodDef, method, 5, kParam);
    // A method may leave parameters without a Param row (C++/CLI does), but has no
    // more rows than parameters and a return value.
    const uint32_t last = std::min<uint64_t>(end, uint64_t{first} + limit + 1);
    for (uint32_t p = first; p < last; ++p) {
        const uint32_t sequence = Cell(kParam, p, 1);
        // Sequence 0 names the return value.
        if (sequence == 0 || sequence > limit) continue;
        if (names.size() < sequence) names.resize(sequence);
        names[sequence - 1] = String(Cell(kParam, p, 2));
    }
    return names;
}

SignatureText MetadataModel::MethodDefSignature(uint32_t method) const {
    const BlobRef blob = Blob(Cell(kMethodDef, method, 4));
    if (!blob.valid) return {{}, "its blob index is outside the heap"};
    const uint32_t owner = MethodOwner(method);
    return MethodSignature(blob.bytes.Bytes(), String(Cell(kMethodDef, method, 3)),
                           ParameterNames(method, static_cast<uint32_t>(blob.bytes.Size())),
                           GenericParameterNames(kTypeDef, owner),
                           GenericParameterNames(kMethodDef, method));
}

// ---- Managed resources --------------------------------------------------------

std::vector<ManagedResource> ReadManagedResources(const clsPE_Info& pe, const MetadataModel& md,
                                                  size_t limit) {
    std::vector<ManagedResource> out;
    const DotNetMetadata& d = pe.DotNet();
    const ByteView file = md.File();
    const ByteView cli(std::span<const uint8_t>(d.cli, sizeof d.cli));
    const uint32_t rva = cli.ReadOrZero<uint32_t>(24), size = cli.ReadOrZero<uint32_t>(28);
    const int64_t directory = rva != 0 && d.cli_offset >= 0 ? pe.FindRvaOffset(rva) : -1;
    for (uint32_t r = 1; r <= md.Rows(kManifestResource) && out.size() < limit; ++r) {
        ManagedResource m;
        m.row = r;
        m.offset = md.Cell(kManifestResource, r, 0);
        m.flags = md.Cell(kManifestResource, r, 1);
        m.name = md.String(md.Cell(kManifestResource, r, 2));
        m.implementation = md.Cell(kManifestResource, r, 3);
        // Only a resource of this module has bytes here; its length must lie in the
        // directory, its data is cut to the directory and the file.
        if (m.implementation == 0 && directory >= 0 && uint64_t{m.offset} + 4 <= size &&
            file.Contains(directory + m.offset, 4)) {
            m.length_offset = directory + m.offset;
            m.length = file.ReadOrZero<uint32_t>(m.length_offset);
            m.data_offset = m.length_offset + 4;
            const int64_t in_directory = int64_t{size} - m.offset - 4;
            m.available = std::min<int64_t>({int64_t{m.length}, in_directory,
                                             std::max<int64_t>(0, file.Size() - m.data_offset)});
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::string PublicKeyToken(std::span<const uint8_t> public_key) {
    const std::vector<uint8_t> digest =
        DigestOf("sha1", public_key, {{0, static_cast<int64_t>(public_key.size())}});
    if (digest.size() < 8) return {};
    std::vector<uint8_t> token(digest.end() - 8, digest.end());
    std::reverse(token.begin(), token.end());
    return LowerHex(token);
}

// ---- The reader's copy ---------------------------------------------------------

const MetadataModel& CachedMetadataModel(const clsPE_Info& pe, ByteView file) {
    std::shared_ptr<MetadataModel>& cached = pe.DirectoryCache().metadata;
    if (!cached || cached->File().Bytes().data() != file.Bytes().data() ||
        cached->File().Size() != file.Size())
        cached = std::make_shared<MetadataModel>(file, pe.DotNet());
    return *cached;
}

}  // namespace ostrel
