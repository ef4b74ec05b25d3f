// The PE reader: everything read from one PE32 or PE32+ file (headers, data
// directories, sections, imports, exports, fixed version information, debug
// directories and the first certificate) and the display texts derived from it.
// The PE tree builder makes a fresh reader for every PE file it loads.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ViewState.h"
#include "pe/DotNet.h"
#include "pe/FileVersion.h"
#include "pe/PeResourceLocator.h"
#include "pe/ResourceDirectory.h"
#include "pe/RvaMap.h"

namespace ostrel {

class ReadContext;

inline constexpr uint16_t kPeSignature = 0x4550;  // "PE"
inline constexpr uint16_t kMagicPe32 = 0x10B;
inline constexpr uint16_t kMagicPe32Plus = 0x20B;
inline constexpr uint16_t kMagicRom = 0x107;

// The stored records of a PE file: each field's offset from the start of its record.
namespace pe {
// "PE\0\0" at the new-header offset, then the file header, then the optional header.
inline constexpr int64_t kSignatureSize = 4, kFileHeaderSize = 20;
inline constexpr int64_t kMachine = 0, kNumberOfSections = 2, kTimeDateStamp = 4;
inline constexpr int64_t kSizeOfOptionalHeader = 16, kCharacteristics = 18;
// The optional header; PE32 and PE32+ differ in the image base and in what
// follows the DLL characteristics, which moves the directory count and the
// directories 16 bytes further.
inline constexpr int64_t kMagic = 0, kLinkerMajor = 2, kLinkerMinor = 3;
inline constexpr int64_t kAddressOfEntryPoint = 16, kImageBase64 = 24, kImageBase32 = 28;
inline constexpr int64_t kSectionAlignment = 32, kFileAlignment = 36;
inline constexpr int64_t kOsMajor = 40, kOsMinor = 42, kImageMajor = 44, kImageMinor = 46;
inline constexpr int64_t kSubsystemMajor = 48, kSubsystemMinor = 50, kSizeOfImage = 56;
inline constexpr int64_t kSizeOfHeaders = 60, kCheckSum = 64, kSubsystem = 68;
inline constexpr int64_t kDllCharacteristics = 70;
inline constexpr int64_t kNumberOfRvaAndSizes32 = 92, kOptionalHeaderSize32 = 96;
inline constexpr int64_t kNumberOfRvaAndSizes64 = 108, kOptionalHeaderSize64 = 112;
// A data directory entry, and the entries the reader reads by index.
inline constexpr int64_t kDirectoryEntrySize = 8, kDirectoryAddress = 0, kDirectorySize = 4;
inline constexpr int64_t kExportDirectory = 0, kImportDirectory = 1, kResourceDirectory = 2;
inline constexpr int64_t kSecurityDirectory = 4, kDebugDirectory = 6, kClrDirectory = 14;
// A section header.
inline constexpr int64_t kSectionHeaderSize = 40, kSectionNameSize = 8;
inline constexpr int64_t kSectionVirtualSize = 8, kSectionVirtualAddress = 12;
inline constexpr int64_t kSectionSizeOfRawData = 16, kSectionPointerToRawData = 20;
inline constexpr int64_t kSectionCharacteristics = 36;
// The export directory.
inline constexpr int64_t kExportDirectorySize = 40, kExportBase = 16, kExportFunctions = 20;
inline constexpr int64_t kExportNames = 24, kExportAddressOfFunctions = 28;
inline constexpr int64_t kExportAddressOfNames = 32, kExportAddressOfOrdinals = 36;
// An import descriptor.
inline constexpr int64_t kImportDescriptorSize = 20, kImportOriginalFirstThunk = 0;
inline constexpr int64_t kImportTimeDateStamp = 4, kImportForwarderChain = 8, kImportName = 12;
inline constexpr int64_t kImportFirstThunk = 16;
// A debug directory entry.
inline constexpr int64_t kDebugEntrySize = 28, kDebugCharacteristics = 0, kDebugType = 12;
inline constexpr int64_t kDebugSizeOfData = 16, kDebugAddressOfRawData = 20;
inline constexpr int64_t kDebugPointerToRawData = 24;
// The header of an attribute certificate.
inline constexpr int64_t kCertificateHeaderSize = 8, kCertificateLength = 0;
inline constexpr int64_t kCertificateRevision = 4, kCertificateType = 6;
}  // namespace pe

// Limits that keep a hostile file from costing more than its size is worth.
// Legitimate files stay far below each of them.
inline constexpr uint32_t kMaxDirectoryEntries = 65536;  // entries kept; later ones read as empty
inline constexpr size_t kMaxImportModules = 8192;
inline constexpr int64_t kMaxThunkEntries = 1 << 20;  // import table entries read in all
inline constexpr int kMaxDebugDirectories = 10;

struct DataDirectory {
    uint32_t va = 0;  // an RVA, except for the Security entry (a file offset)
    uint32_t size = 0;
};

struct SectionRecord {
    std::string name;
    std::array<uint8_t, pe::kSectionHeaderSize> raw{};  // the section header as stored
    uint32_t virtual_size = 0;
    uint32_t virtual_address = 0;
    uint32_t size_of_raw_data = 0;
    uint32_t pointer_to_raw_data = 0;
    uint32_t characteristics = 0;
};

struct ImportDescriptor {
    uint32_t original_first_thunk = 0;
    uint32_t time_date_stamp = 0;
    uint32_t forwarder_chain = 0;
    uint32_t name = 0;
    uint32_t first_thunk = 0;
};

// Where the stored parts of one imported function lie in the file: the thunk its
// name was read from (lookup table, or address table without one) and, for a
// function imported by name, the hint and the name (with its NUL where the file
// holds one). -1 where a part is not in the file.
struct ImportFunctionPlace {
    int64_t thunk_offset = -1;
    int64_t hint_offset = -1;
    int64_t name_offset = -1;
    int64_t name_length = 0;
};

struct ImportModule {
    std::string name;
    int64_t name_offset = 0;
    int64_t name_length = 0;  // stored bytes of the name, its NUL included where present
    int64_t descriptor_offset = -1;
    ImportDescriptor descriptor;
    // One entry per function: the import address table and the lookup table (the
    // functions come from the lookup table, or from the address table without one),
    // 0 where a table is absent or shorter.
    std::vector<uint64_t> address_entries;
    std::vector<uint64_t> lookup_entries;
    std::vector<std::string> function_names;
    std::vector<ImportFunctionPlace> function_places;  // one per name
};

// Where the stored parts of an export lie in the file: the name-pointer and
// ordinal slots that give the name (index into both tables) and the name itself
// (with its NUL where the file holds one).
struct ExportNamePlace {
    int64_t name_pointer_offset = -1;
    int64_t ordinal_offset = -1;
    int64_t name_offset = -1;
    int64_t name_length = 0;
};

struct DebugDirectoryRecord {
    std::array<uint8_t, pe::kDebugEntrySize> raw{};
    uint32_t characteristics = 0;
    uint32_t type = 0;
    uint32_t size_of_data = 0;
    uint32_t address_of_raw_data = 0;
    uint32_t pointer_to_raw_data = 0;
    int64_t file_offset = -1;  // where the entry lies in the file
};

struct CertificateRecord {
    uint32_t length = 0;
    uint16_t revision = 0;
    uint16_t certificate_type = 0;
    int64_t file_offset = -1;  // where the header lies in the file; -1 outside it
};

// What the views of the directories read apart keep once read (pe/ImageDirectories.h).
struct ImageDirectoryCache;

class clsPE_Info {
  public:
    explicit clsPE_Info(ReadContext& ctx);
    clsPE_Info(const clsPE_Info&) = delete;
    clsPE_Info& operator=(const clsPE_Info&) = delete;

    // Reads everything of the loaded file, announcing each stage; false when the
    // file has no PE signature or no PE32/PE32+ optional header.
    bool ReadInfo();

    // ---- Headers -------------------------------------------------------------
    uint16_t SignatureWord() const { return signature_; }
    uint16_t Magic() const { return magic_; }
    bool IsPe32Plus() const { return magic_ == kMagicPe32Plus; }
    uint16_t MachineValue() const { return machine_; }
    uint16_t NumberOfSections() const { return number_of_sections_; }
    uint32_t SizeOfHeaders() const { return size_of_headers_; }
    uint32_t TimeDateStamp() const { return time_date_stamp_; }
    uint16_t SizeOfOptionalHeader() const { return size_of_optional_header_; }
    uint16_t CoffCharacteristics() const { return coff_characteristics_; }
    uint32_t AddressOfEntryPoint() const { return address_of_entry_point_; }
    uint64_t ImageBase() const { return image_base_; }
    uint32_t SizeOfImage() const { return size_of_image_; }
    uint32_t CheckSumValue() const { return check_sum_; }
    uint16_t SubsystemValue() const { return subsystem_; }
    uint16_t DllCharacteristicsValue() const { return dll_characteristics_; }
    uint32_t NumberOfRvaAndSizes() const { return number_of_rva_and_sizes_; }
    int64_t OptionalHeaderOffset() const { return optional_header_offset_; }
    int64_t SectionTableOffset() const { return section_table_offset_; }

    std::string MagicNumber() const;
    std::string FileCompileTime() const;
    std::string Machine() const;
    std::string OSVersion() const;
    std::string LinkerVersion() const;
    std::string SubSystemVersion() const;
    std::string SubSystem() const;
    std::string ImageVersion() const;
    std::string ImageSize() const;
    std::string PreferredBase() const;
    std::string Checksum() const;
    // File offset of the entry point (RVA conversion), or -1 when nothing maps it.
    int32_t EntryPoint() const;
    std::string ImageFileCharacteristics() const;
    std::string DLLCharacteristics() const;
    // The 255 bytes at the entry point as 510 upper-case hex digits (zeros when
    // they do not all lie in the file).
    std::string EntryPointText() const;
    // Compiler or packer named by the signature database; "n/a" without an entry point.
    std::string Compiler() const;

    // ---- Sections and data directories ---------------------------------------
    // NumberOfSections of the file header, and the section headers read, positions
    // 1 to SectionsRead (all of them: headers past the end of the file read as zero).
    int SectionCount() const { return number_of_sections_; }
    int SectionsRead() const { return static_cast<int>(sections_.size()); }
    void EnumSections();
    std::string SectionName(int position) const;
    int64_t SectionOffset(int position) const;
    int64_t SectionSize(int position) const;
    std::string SectionFlags(int position) const;
    const SectionRecord* Section(int position) const;
    // The section's raw data as a range of the file image (for the hex view).
    HexContent SectionRange(int position) const;
    // The section's bytes when they lie wholly inside the file (else `out` is
    // empty); returns SizeOfRawData.
    int64_t SectionArrayCopy(int position, std::vector<uint8_t>& out) const;

    // NumberOfRvaAndSizes - 1: the highest directory index.
    int64_t Directory_Count() const { return static_cast<int64_t>(number_of_rva_and_sizes_) - 1; }
    uint32_t Directory_VA(int64_t index) const { return Directory(index).va; }
    uint32_t Directory_Size(int64_t index) const { return Directory(index).size; }
    std::string Directory_Name(int64_t index) const;
    // Index 4: the address itself; others: the RVA as a file offset (0 when nothing
    // maps it).
    int64_t Directory_FileOffset(int64_t index) const;
    HexContent DirectoryRange(int64_t index) const;
    int64_t DirectoryArrayCopy(int64_t index, std::vector<uint8_t>& out) const;
    // Entries kept from the file (at most kMaxDirectoryEntries; the rest read as empty).
    const std::vector<DataDirectory>& Directories() const { return directories_; }

    // RVA to file offset as the loader maps the file (RvaMap::Map); -1 when nothing
    // maps it. A file without sections whose address maps nowhere says "No Sections
    // Loaded" (once per reading or view).
    int64_t RvaToOffset(uint64_t rva) const;
    // The same without the message.
    int64_t FindRvaOffset(uint64_t rva) const;
    // The conversion itself, for the inverse and for the bytes sections leave out.
    const RvaMap& Rvas() const { return rva_map_; }
    // Lets the next conversion without sections show its message again.
    void ResetNoSectionsNotice() const { no_sections_shown_ = false; }

    // ---- .NET (CLI header and metadata; DotNet.cpp, DotNetViews.cpp) ------------
    bool IsDotNet() const { return Directory_Size(pe::kClrDirectory) != 0; }
    // Reads the .NET metadata (the "DotNet-Infos" stage).
    void ReadDotNet();
    const DotNetMetadata& DotNet() const { return dotnet_; }
    std::string DotNet_Version() const;
    std::string DotNet_Flags() const;
    std::string MetaDataHeader_Signature() const;
    std::string MetaDataHeader_Version() const;
    std::string MetaDataHeader_Version_Ex() const;
    int MetaDataHeader_StreamsCount() const;
    // Streams by 1-based position; a position outside gives "n/a" and 0.
    const DotNetStream* DotNet_Stream(int position) const;
    std::string DotNet_Stream_Name(int position) const;
    uint32_t DotNet_Stream_Offset(int position) const;
    uint32_t DotNet_Stream_Size(int position) const;
    bool DotNet_Table_Valid(int table) const;
    // "TypeDef (12)"; "unknown 3 (0)" for a number without a name.
    std::string DotNet_Table_Name(int table) const;

    // ---- Exports -------------------------------------------------------------
    void EnumExportFunctions();
    // NumberOfFunctions of the export directory (slots, empty ones included).
    uint32_t ExportedFunctionsCount() const { return export_count_; }
    // Copies the record's fields; a position outside the table leaves them unchanged.
    void ExportedFunction(int64_t position, std::string& name, uint32_t& ordinal,
                          uint32_t& entry_point) const;
    uint32_t ExportBase() const { return export_base_; }
    // The export address table by 0-based slot (empty when it was not in the file).
    const std::vector<uint32_t>& ExportAddresses() const { return export_rvas_; }
    // The name given to the 0-based slot; nothing for a slot without a name.
    const std::string* ExportNameOfSlot(uint32_t slot) const {
        const auto it = export_names_.find(slot);
        return it == export_names_.end() ? nullptr : &it->second;
    }
    // Where the name given to the 0-based slot was read; nothing without a name.
    const ExportNamePlace* ExportNamePlaceOfSlot(uint32_t slot) const {
        const auto it = export_name_places_.find(slot);
        return it == export_name_places_.end() ? nullptr : &it->second;
    }
    // File offsets of the export directory and of its address table (-1 when that
    // table was not read).
    int64_t ExportDirectoryOffset() const { return export_directory_offset_; }
    int64_t ExportAddressTableOffset() const { return export_address_table_offset_; }

    // ---- Imports -------------------------------------------------------------
    void EnumImportModules();
    int ImportModulesCount() const { return static_cast<int>(imports_.size()); }
    std::string ImportModuleName(int position) const;
    // A position outside the table reports an error and gives 0 / an empty text.
    int64_t ImportedFunctionCount(int position) const;
    std::string ImportedFunctionName(int position, int64_t function) const;
    const std::vector<ImportModule>& ImportModules() const { return imports_; }
    // Where a module file lies (beside the file or in the system folder); memoised.
    bool ImportModuleFound(const std::string& name) const;
    std::string ImportModulePath(const std::string& name) const;

    // ---- Fixed version information ---------------------------------------------
    bool HasVersionInformation() const { return has_version_; }
    const FixedFileInfo& FixedVersion() const { return fixed_; }
    std::string FileFlags_PE() const;
    std::string FileOS_PE() const;
    std::string FileType_PE() const;
    std::string FileSubtype_PE() const;
    bool File_IsDriver_PE() const { return fixed_.file_type == 3 || fixed_.file_type == 5; }

    // ---- Debug directories and certificates -------------------------------------
    void EnumDebugDirectories();
    int DebugDirectory_Count() const { return static_cast<int>(debug_.size()); }
    // A position outside the table reports an error and gives an empty text.
    std::string DebugDirectory_Type(int position) const;
    uint32_t DebugDirectory_Size(int position) const;
    uint32_t DebugDirectory_RawData(int position) const;
    HexContent DebugDirectoryRange(int position) const;
    int64_t DebugDirectoryArrayCopy(int position, std::vector<uint8_t>& out) const;
    const std::vector<DebugDirectoryRecord>& DebugDirectories() const { return debug_; }
    const std::vector<CertificateRecord>& Certificates() const { return certificates_; }

    void EnumCertificates();
    int Certificate_Count() const { return static_cast<int>(certificates_.size()); }
    std::string Certificate_Type(int position) const;
    std::string Certificate_Revision(int position) const;
    uint32_t Certificate_Size(int position) const;
    HexContent CertificateRange(int position) const;
    int64_t CertificateArrayCopy(int position, std::vector<uint8_t>& out) const;

    // ---- Resource directory ------------------------------------------------------
    // Reads the type and name levels of the resource directory (the "Resources"
    // stage); returns ResourceTypeCount. Types are 1-based positions in the root
    // table's entry order; names of all types together, type by type.
    int EnumResourceTypes();
    // Appends the names of the type at `type_position` (called by EnumResourceTypes).
    void EnumResourceNames(int type_position);
    int ResourceTypeCount() const { return static_cast<int>(resource_types_.size()); }
    // The type's id as stored (0 outside the table).
    uint32_t ResourceTypeID_2(int type_position) const;
    std::string ResourceTypeName(int type_position) const;
    int ResourceNameCount() const { return static_cast<int>(resource_names_.size()); }
    int ResourceName_Type(int name_position) const;
    // The name's id as stored (0 outside the table).
    uint32_t ResourceNameID(int name_position) const;
    std::string ResourceName(int name_position) const;
    // A language of a name: its language ID (the entry's name, cut to 16 bits) and
    // its data entry (all zero when that is not in the file).
    struct ResourceLanguageData {
        uint16_t language = 0;
        ResourceDataEntry data;
    };
    // The languages of the name at `name_position`, in stored order; at most
    // `max_languages` of them. Reads the file only: nothing of the reader changes.
    std::vector<ResourceLanguageData> ResourceLanguagesOf(int name_position,
                                                          size_t max_languages = 0x20000) const;
    // The language at `language_position` (1-based) of that name; nothing outside
    // its languages. Reads one entry of the table.
    std::optional<ResourceLanguageData> ResourceLanguageOf(int name_position,
                                                           int language_position) const;
    // File offset of the data at `data_rva`: 0 when the RVA is 0 or above 0x7FFFFFFF,
    // else its conversion (RvaToOffset with its message when `notice`, else
    // FindRvaOffset), 0 for an address nothing maps.
    int64_t ResourceDataOffset(uint32_t data_rva, bool notice) const;
    // The resources as the resource viewer reaches them (leaf = name position).
    const ResourceLocator& Resources() const { return resource_locator_; }
    // File offset of the root table (0 without a resource directory).
    int64_t ResourceBase() const { return resource_base_; }
    // The data entry of the first type with stored id `type_id`, its first name whose
    // text is `name`, that name's first language. False when there is none.
    bool FindResourceData(uint32_t type_id, std::string_view name, uint32_t& size,
                          int64_t& offset) const;

    // ---- Directories read apart (pe/ImageDirectories.h) ---------------------------
    // Their tables as read once for the views, made on first use.
    ImageDirectoryCache& DirectoryCache() const;

  private:
    bool ReadHeaders();
    void ReadDataDirectories(int64_t first_entry);
    void ReadFixedVersion();
    const DataDirectory& Directory(int64_t index) const;
    // The directory's file offset, -1 when nothing maps its address.
    int64_t DirectoryDataOffset(int64_t index) const;
    // Bytes from `offset` up to a NUL byte or the end of the file (cut when the
    // reader's text budget runs out), each byte one character.
    // `stored`, when given, receives the bytes the name takes in the file: its
    // characters and the NUL behind them where the file holds one.
    std::string ReadName(int64_t offset, int64_t* stored = nullptr);
    std::string ReadRawName(int64_t offset, int64_t* stored = nullptr);
    // Thunk entries from `offset` up to an entry of 0 or the end of the file.
    std::vector<uint64_t> ReadThunks(int64_t offset);
    void ReportPositionError(const char* procedure) const;
    HexContent FileRange(int64_t offset, int64_t size) const;
    int64_t CopyRange(int64_t offset, int64_t size, std::vector<uint8_t>& out) const;

    ReadContext& ctx_;

    uint16_t signature_ = 0;
    uint16_t machine_ = 0;
    uint16_t number_of_sections_ = 0;
    uint32_t time_date_stamp_ = 0;
    uint16_t size_of_optional_header_ = 0;
    uint16_t coff_characteristics_ = 0;
    uint16_t magic_ = 0;
    uint8_t linker_major_ = 0, linker_minor_ = 0;
    uint32_t address_of_entry_point_ = 0;
    uint64_t image_base_ = 0;
    uint16_t os_major_ = 0, os_minor_ = 0;
    uint16_t image_major_ = 0, image_minor_ = 0;
    uint16_t subsystem_major_ = 0, subsystem_minor_ = 0;
    uint32_t section_alignment_ = 0;
    uint32_t file_alignment_ = 0;
    uint32_t size_of_image_ = 0;
    uint32_t size_of_headers_ = 0;
    uint32_t check_sum_ = 0;
    uint16_t subsystem_ = 0;
    uint16_t dll_characteristics_ = 0;
    uint32_t number_of_rva_and_sizes_ = 0;
    int64_t optional_header_offset_ = 0;
    int64_t section_table_offset_ = 0;

    std::vector<DataDirectory> directories_;
    std::vector<SectionRecord> sections_;
    RvaMap rva_map_;
    mutable bool no_sections_shown_ = false;

    uint32_t export_count_ = 0;
    uint32_t export_base_ = 0;
    std::vector<uint32_t> export_rvas_;  // empty when the address table was not in the file
    std::unordered_map<uint32_t, std::string> export_names_;            // 0-based slot -> name
    std::unordered_map<uint32_t, ExportNamePlace> export_name_places_;  // the same slots
    int64_t export_directory_offset_ = -1;
    int64_t export_address_table_offset_ = -1;

    std::vector<ImportModule> imports_;
    mutable std::map<std::string, std::pair<bool, std::string>> module_paths_;

    bool has_version_ = false;
    FixedFileInfo fixed_;

    std::vector<DebugDirectoryRecord> debug_;
    std::vector<CertificateRecord> certificates_;

    struct ResourceTypeRecord {
        uint32_t id = 0;
        int64_t names_offset = 0;  // file offset of the name-level table
        std::string text;          // ResourceTypeName
    };
    struct ResourceNameRecord {
        uint32_t id = 0;
        int type_position = 0;
        int64_t languages_offset = 0;  // file offset of the language-level table
        size_t language_limit = 0;     // entries of that table that may be read
        std::string text;              // ResourceName
    };
    // Reads the entries of the table at `offset` (nothing when it is not in the file).
    std::vector<ResourceDirEntry> ResourceTableEntries(int64_t offset,
                                                       size_t max_entries = 0x20000) const;
    // "Offset 0x..." and then the name string of a named entry, which spends its
    // characters from `chars_left`.
    std::string ResourceEntryName(uint32_t id, int64_t& chars_left) const;
    std::string ResourceTypeText(uint32_t id, int64_t& chars_left) const;
    // Claims the bytes of the table at `offset` (its header and the entries that
    // lie in the file); 0 when they overlap a table claimed before or the table is
    // not in the file, else the number of its entries (at least 1).
    size_t ClaimResourceTable(int64_t offset);

    int64_t resource_base_ = 0;
    // Bytes [start, end) of the directory tables read so far (while reading).
    std::map<int64_t, int64_t> resource_claims_;
    std::vector<ResourceTypeRecord> resource_types_;
    std::vector<ResourceNameRecord> resource_names_;
    // FindResourceData's index, made on the first look-up of a type: stored type id
    // -> name text -> first name position of the first type with that id. Icon
    // groups look up each of their members, so a look-up must not scan every name.
    mutable std::unordered_map<uint32_t, std::unordered_map<std::string, int>> names_by_text_;
    PeResourceLocator resource_locator_{*this};

    DotNetMetadata dotnet_;

    mutable std::shared_ptr<ImageDirectoryCache> directory_cache_;

    // What the name readers may still collect, and how many thunk entries the
    // import reader may still read: both in proportion to the file size.
    int64_t text_budget_ = 0;
    int64_t thunk_budget_ = 0;
};

// Display texts of the header, section and directory fields.
std::string MachineText(uint16_t machine);
std::string SubSystemText(uint16_t subsystem);
std::string OSVersionText(uint16_t major, uint16_t minor, uint16_t magic);
std::string FileCharacteristicsText(uint16_t characteristics);
std::string DllCharacteristicsText(uint16_t characteristics);
std::string PreferredBaseText(uint64_t image_base, uint16_t magic);
std::string SectionFlagsText(uint32_t characteristics);
std::string DirectoryNameText(int64_t index);
std::string DebugTypeText(uint32_t type);
std::string CertificateTypeText(uint16_t type);
std::string CertificateRevisionText(uint16_t revision);
// Seconds since 1970 (UTC) in local time, in the locale's short date and long
// time; only the date at local midnight.
std::string CompileTimeText(int64_t seconds_since_1970);
// Bytes as characters of the same code (0x00 to 0xFF), in UTF-8.
std::string ByteCharsText(std::string_view raw);
// A section name: the 8 bytes up to the first NUL, each byte one character, trimmed.
std::string SectionNameText(const uint8_t (&name)[pe::kSectionNameSize]);

}  // namespace ostrel
