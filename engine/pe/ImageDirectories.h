// Readers of the PE data directories the main reader leaves alone: delay-load
// imports, bound imports, base relocations, the exception table, and the COFF
// symbol table that MinGW files keep. Each reads the file afresh through the PE
// reader's address conversion; with a Diagnostics list it records what it could
// not read (the tree builder passes one, views do not, so nothing is told twice).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteView.h"
#include "core/ReadOnce.h"
#include "pe/LoadConfig.h"
#include "pe/PeInfo.h"
#include "pe/Tls.h"

namespace ostrel {

class Diagnostics;
class MetadataModel;

namespace pe {
inline constexpr int64_t kExceptionDirectory = 3, kRelocationDirectory = 5;
inline constexpr int64_t kBoundImportDirectory = 11, kDelayImportDirectory = 13;
// A delay-load descriptor: eight 32-bit fields.
inline constexpr int64_t kDelayDescriptorSize = 32;
// A bound-import descriptor and a forwarder reference: 8 bytes each.
inline constexpr int64_t kBoundDescriptorSize = 8;
// A base-relocation block header: page RVA and SizeOfBlock.
inline constexpr int64_t kRelocationBlockHeader = 8;
// File-header fields of the COFF symbol table, and one symbol record.
inline constexpr int64_t kPointerToSymbolTable = 8, kNumberOfSymbols = 12;
inline constexpr int64_t kSymbolSize = 18;
}  // namespace pe

// Where data-directory entry `index` points, as the directory readers take it:
// nothing for a table of fewer than `index` entries or an entry whose RVA or Size
// is 0.
struct DirectoryPlace {
    uint32_t address = 0;
    uint32_t size = 0;
};
inline std::optional<DirectoryPlace> DirectoryPlaceOf(const clsPE_Info& pe, int64_t index) {
    if (pe.Directory_Count() < index) return std::nullopt;
    const DirectoryPlace place{pe.Directory_VA(index), pe.Directory_Size(index)};
    if (place.address == 0 || place.size == 0) return std::nullopt;
    return place;
}

inline constexpr uint16_t kMachineAmd64 = 0x8664, kMachineArm64 = 0xAA64;

// Limits in addition to what the file can hold.
inline constexpr size_t kMaxDelayModules = 8192;
inline constexpr size_t kMaxBoundRecords = 65536;
// A block per 4 KiB page: enough for a 256 MiB image.
inline constexpr size_t kMaxRelocationBlocks = 65536;

// ---- Delay-load imports ---------------------------------------------------------

struct DelayImportModule {
    int64_t descriptor_offset = -1;
    // Attributes, DllNameRVA, ModuleHandleRVA, ImportAddressTableRVA,
    // ImportNameTableRVA, BoundImportAddressTableRVA, UnloadInformationTableRVA,
    // TimeDateStamp, as stored.
    std::array<uint32_t, 8> fields{};
    // Attributes bit 0 clear: the old form, whose addresses are VAs.
    bool va_form = false;
    std::string name;
    int64_t name_offset = -1;
    int64_t name_length = 0;
    // As the import views show them: names, or "Ordinal: 0x.." for an ordinal.
    std::vector<std::string> function_names;
    std::vector<ImportFunctionPlace> function_places;
    std::vector<uint32_t> ordinals;  // one per function; 0 for one imported by name
    std::vector<uint16_t> hints;     // one per function; 0 for one imported by ordinal
};

inline constexpr const char* kDelayFieldNames[8] = {"Attributes",
                                                    "DllNameRVA",
                                                    "ModuleHandleRVA",
                                                    "ImportAddressTableRVA",
                                                    "ImportNameTableRVA",
                                                    "BoundImportAddressTableRVA",
                                                    "UnloadInformationTableRVA",
                                                    "TimeDateStamp"};

// The descriptors up to one whose DllNameRVA is 0 (or the end of the file).
std::vector<DelayImportModule> ReadDelayImports(const clsPE_Info& pe, ByteView file,
                                                Diagnostics* diagnostics);
// A delay descriptor's address field as an RVA: VAs of the old form (those in the
// image's VA range) less ImageBase.
uint32_t DelayAddressToRva(const clsPE_Info& pe, bool va_form, uint64_t address);

// ---- Bound imports ----------------------------------------------------------------

struct BoundImportRecord {
    int64_t offset = -1;  // of the 8-byte record in the file
    uint32_t time_date_stamp = 0;
    uint16_t name_offset = 0;     // from the directory's start
    uint16_t forwarder_refs = 0;  // descriptors only
    std::string name;
    int64_t name_file_offset = -1;
    int64_t name_length = 0;
};
struct BoundImportModule {
    BoundImportRecord descriptor;
    std::vector<BoundImportRecord> forwarders;
};

// The descriptors up to an all-zero one, the directory's end or the file's end;
// forwarder references that run past the directory end the walk.
std::vector<BoundImportModule> ReadBoundImports(const clsPE_Info& pe, ByteView file,
                                                Diagnostics* diagnostics);

// ---- Base relocations -----------------------------------------------------------

struct RelocationBlock {
    int64_t offset = -1;  // of the block header in the file
    uint32_t page_rva = 0;
    uint32_t size_of_block = 0;
    int64_t entry_count = 0;  // entries that lie in the block and the file
};
struct RelocationEntry {
    int64_t offset = -1;  // of the 2-byte entry
    uint8_t type = 0;
    uint32_t rva = 0;  // page RVA + the entry's 12-bit offset
};

// The blocks within the directory's size and the file; a block whose SizeOfBlock
// is below 8 ends the walk.
std::vector<RelocationBlock> ReadRelocationBlocks(const clsPE_Info& pe, ByteView file,
                                                  Diagnostics* diagnostics);
std::vector<RelocationEntry> ReadRelocationEntries(const RelocationBlock& block, ByteView file);
// "HIGHLOW", "DIR64", "ARM_MOV32" (types 5 to 9 by the machine), "type 11".
std::string RelocationTypeText(uint8_t type, uint16_t machine);

// ---- Exception table ---------------------------------------------------------------

struct RuntimeFunction {
    int64_t offset = -1;
    uint32_t begin = 0;
    uint32_t end = 0;     // x64 only
    uint32_t unwind = 0;  // x64: unwind info RVA; ARM64: unwind data (packed or RVA)
};
// Whether the machine's exception table is read (x64 and ARM64), and its entry size.
int64_t RuntimeFunctionSize(uint16_t machine);
std::vector<RuntimeFunction> ReadRuntimeFunctions(const clsPE_Info& pe, ByteView file,
                                                  Diagnostics* diagnostics);

// ---- COFF symbols ------------------------------------------------------------------

struct CoffSymbol {
    int64_t offset = -1;
    uint32_t index = 0;
    std::string name;
    int64_t name_offset = -1;  // in the string table, for a long name
    int64_t name_length = 0;
    uint32_t value = 0;
    int16_t section = 0;
    uint16_t type = 0;
    uint8_t storage_class = 0;
    uint8_t aux_count = 0;
    bool aux = false;  // an auxiliary record of the symbol before
};

// Where the COFF string table starts (behind the symbol table, possibly past the
// end of the file); nothing when the file header names no symbol table.
std::optional<uint64_t> CoffStringTableOffset(const clsPE_Info& pe, ByteView file);
// The string table index a section name "/123" stands for; -1 for another name.
int64_t LongNameIndex(const uint8_t* name, int64_t size);
// Long section names in the string table are short: at most this many bytes are read.
inline constexpr int64_t kMaxLongSectionName = 256;
// Where the string a section name "/123" stands for starts in the file: at that
// index of the COFF string table, as the linker wrote it. Nothing for another name,
// without a symbol table, or past the end of the file.
std::optional<int64_t> LongSectionNameOffset(const clsPE_Info& pe, ByteView file,
                                             const SectionRecord& section);
struct LongSectionName {
    std::string name;
    int64_t offset = -1;
    int64_t length = 0;  // stored bytes, the NUL included where the file holds one
};
// The name a "/123" section name stands for; nothing for another name or an empty one.
std::optional<LongSectionName> ReadLongSectionName(const clsPE_Info& pe, ByteView file,
                                                   const SectionRecord& section);
// The symbols and their auxiliary records, at most what the file holds.
std::vector<CoffSymbol> ReadCoffSymbols(const clsPE_Info& pe, ByteView file,
                                        Diagnostics* diagnostics);
std::string StorageClassText(uint8_t storage_class);
std::string SymbolSectionText(int16_t section);

// ---- Export forwarders ---------------------------------------------------------------

struct ExportForwarder {
    uint32_t ordinal = 0;
    uint32_t slot = 0;
    std::string forwarder;  // "NTDLL.RtlAllocateHeap"
    int64_t offset = -1;
    int64_t length = 0;
};
// The exports whose address lies inside the export directory: their text names
// the function of another module they stand for.
std::vector<ExportForwarder> ReadExportForwarders(const clsPE_Info& pe, ByteView file);

// ---- What the views read once -------------------------------------------------------

// A directory read at most once per load by its reader.
template <class T, T (*Read)(const clsPE_Info&, ByteView, Diagnostics*)>
struct DirectorySlot : ReadOnce<T> {
    const T& Get(const clsPE_Info& pe, ByteView file, Diagnostics* notes) {
        return ReadOnce<T>::Get(notes, [&](Diagnostics* found) { return Read(pe, file, found); });
    }
};
inline std::vector<ExportForwarder> ReadExportForwarders(const clsPE_Info& pe, ByteView file,
                                                         Diagnostics*) {
    return ReadExportForwarders(pe, file);
}

// The directories of the loaded file, each read at most once per load: the tree
// builder asks with its diagnostics list (and so records what it could not read),
// the views ask without. Made with the reader (a fresh one for every PE file) and
// safe to use from several threads.
struct ImageDirectoryCache {
    DirectorySlot<TlsDirectory, ReadTlsDirectory> tls;
    DirectorySlot<LoadConfigDirectory, ReadLoadConfig> load_config;
    DirectorySlot<std::vector<DelayImportModule>, ReadDelayImports> delay_imports;
    DirectorySlot<std::vector<BoundImportModule>, ReadBoundImports> bound_imports;
    DirectorySlot<std::vector<RelocationBlock>, ReadRelocationBlocks> relocation_blocks;
    DirectorySlot<std::vector<RuntimeFunction>, ReadRuntimeFunctions> runtime_functions;
    DirectorySlot<std::vector<CoffSymbol>, ReadCoffSymbols> coff_symbols;
    DirectorySlot<std::vector<ExportForwarder>, ReadExportForwarders> export_forwarders;
    // The .NET metadata model (pe/Metadata.h).
    std::shared_ptr<MetadataModel> metadata;
};

// Asks the loaded file's slot: CachedTlsDirectory(pe, file) in a view,
// CachedTlsDirectory(pe, file, &ctx.diagnostics) in the tree builder.
template <auto Slot>
struct CachedDirectory {
    const auto& operator()(const clsPE_Info& pe, ByteView file,
                           Diagnostics* notes = nullptr) const {
        return (pe.DirectoryCache().*Slot).Get(pe, file, notes);
    }
};
inline constexpr CachedDirectory<&ImageDirectoryCache::tls> CachedTlsDirectory;
inline constexpr CachedDirectory<&ImageDirectoryCache::load_config> CachedLoadConfig;
inline constexpr CachedDirectory<&ImageDirectoryCache::delay_imports> CachedDelayImports;
inline constexpr CachedDirectory<&ImageDirectoryCache::bound_imports> CachedBoundImports;
inline constexpr CachedDirectory<&ImageDirectoryCache::relocation_blocks> CachedRelocationBlocks;
inline constexpr CachedDirectory<&ImageDirectoryCache::runtime_functions> CachedRuntimeFunctions;
inline constexpr CachedDirectory<&ImageDirectoryCache::coff_symbols> CachedCoffSymbols;
inline constexpr CachedDirectory<&ImageDirectoryCache::export_forwarders> CachedExportForwarders;

// Bytes from `offset` up to a NUL (at most `limit`), each byte one character in
// UTF-8; `stored` receives the bytes read with the NUL.
std::string StoredName(ByteView file, int64_t offset, int64_t limit, int64_t* stored);

}  // namespace ostrel
