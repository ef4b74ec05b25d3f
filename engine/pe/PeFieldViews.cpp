// The field views of the PE signature, file header, optional header, data
// directories and section headers.
#include "pe/PeFieldViews.h"

#include <array>
#include <optional>
#include <string_view>

#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/ImageDirectories.h"
#include "pe/MachineNames.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

// Section-header fields the reader does not keep.
constexpr int64_t kPointerToRelocations = 24, kPointerToLinenumbers = 28;
constexpr int64_t kNumberOfRelocations = 32, kNumberOfLinenumbers = 34;
// The alignment of a section's contents: a 4-bit number, not a flag.
constexpr uint32_t kSectionAlignMask = 0x00F00000;
std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

std::string TimeMeaning(uint64_t seconds) {
    return seconds == 0 ? std::string() : UtcTimeText(static_cast<int64_t>(seconds));
}

// Where the optional header's data-directory table starts.
int64_t DirectoryTableOffset(const clsPE_Info& pe) {
    return pe.OptionalHeaderOffset() +
           (pe.IsPe32Plus() ? pe::kOptionalHeaderSize64 : pe::kOptionalHeaderSize32);
}

void AddDirectoryEntry(FieldRows& rows, const clsPE_Info& pe, int64_t index) {
    const int64_t at = DirectoryTableOffset(pe) + index * pe::kDirectoryEntrySize;
    const std::string name = DirectoryNameText(index);
    rows.Number(name + " RVA", at + pe::kDirectoryAddress, 4, [&](uint64_t value) {
        // The certificate table is addressed by file offset, not by RVA.
        if (index == pe::kSecurityDirectory)
            return value == 0 ? std::string() : "file offset " + Hex0x(value);
        return RvaMeaning(pe, value);
    });
    rows.Number(name + " Size", at + pe::kDirectorySize, 4, Decimal);
}

// The name a section header's "/n" stands for: the string at offset n of the COFF
// string table, which follows the symbol table. Nothing for another name.
std::string LongSectionName(FieldRows& rows, const clsPE_Info& pe, const SectionRecord& section) {
    const std::optional<int64_t> at = LongSectionNameOffset(pe, rows.File(), section);
    if (!at) return {};
    int64_t size = 0;
    return rows.StoredText(*at, kMaxLongSectionName, size);
}

void AddSectionHeader(FieldRows& rows, const clsPE_Info& pe, int position,
                      const std::string& prefix) {
    const SectionRecord* section = pe.Section(position);
    if (!section) return;
    const int64_t h =
        pe.SectionTableOffset() + (static_cast<int64_t>(position) - 1) * pe::kSectionHeaderSize;
    if (!rows.Has(h, pe::kSectionHeaderSize)) return;
    rows.Text(prefix + "Name", h, pe::kSectionNameSize, section->name,
              LongSectionName(rows, pe, *section));
    rows.Number(prefix + "VirtualSize", h + pe::kSectionVirtualSize, 4, Decimal);
    rows.Number(prefix + "VirtualAddress", h + pe::kSectionVirtualAddress, 4,
                [&](uint64_t rva) { return RvaMeaning(pe, rva); });
    rows.Number(prefix + "SizeOfRawData", h + pe::kSectionSizeOfRawData, 4, Decimal);
    rows.Number(prefix + "PointerToRawData", h + pe::kSectionPointerToRawData, 4);
    rows.Number(prefix + "PointerToRelocations", h + kPointerToRelocations, 4);
    rows.Number(prefix + "PointerToLinenumbers", h + kPointerToLinenumbers, 4);
    rows.Number(prefix + "NumberOfRelocations", h + kNumberOfRelocations, 2, Decimal);
    rows.Number(prefix + "NumberOfLinenumbers", h + kNumberOfLinenumbers, 2, Decimal);
    rows.Number(prefix + "Characteristics", h + pe::kSectionCharacteristics, 4, [](uint64_t value) {
        return SectionCharacteristicNames(static_cast<uint32_t>(value));
    });
}

}  // namespace

std::string RvaMeaning(const clsPE_Info& pe, uint64_t rva) {
    if (rva == 0) return {};
    const int64_t at = pe.FindRvaOffset(rva);
    return at < 0 ? "not mapped" : "file offset " + Hex0x(static_cast<uint64_t>(at));
}

std::string FileCharacteristicNames(uint16_t characteristics) {
    static constexpr FlagName kNames[] = {
        {0x0001, "RELOCS_STRIPPED"},
        {0x0002, "EXECUTABLE_IMAGE"},
        {0x0004, "LINE_NUMS_STRIPPED"},
        {0x0008, "LOCAL_SYMS_STRIPPED"},
        {0x0010, "AGGRESSIVE_WS_TRIM"},
        {0x0020, "LARGE_ADDRESS_AWARE"},
        {0x0040, "16BIT_MACHINE"},
        {0x0080, "BYTES_REVERSED_LO"},
        {0x0100, "32BIT_MACHINE"},
        {0x0200, "DEBUG_STRIPPED"},
        {0x0400, "REMOVABLE_RUN_FROM_SWAP"},
        {0x0800, "NET_RUN_FROM_SWAP"},
        {0x1000, "SYSTEM"},
        {0x2000, "DLL"},
        {0x4000, "UP_SYSTEM_ONLY"},
        {0x8000, "BYTES_REVERSED_HI"},
    };
    return FlagNamesText(characteristics, kNames);
}

std::string DllCharacteristicNames(uint16_t characteristics) {
    static constexpr FlagName kNames[] = {
        {0x0020, "HIGH_ENTROPY_VA"}, {0x0040, "DYNAMIC_BASE"},          {0x0080, "FORCE_INTEGRITY"},
        {0x0100, "NX_COMPAT"},       {0x0200, "NO_ISOLATION"},          {0x0400, "NO_SEH"},
        {0x0800, "NO_BIND"},         {0x1000, "APPCONTAINER"},          {0x2000, "WDM_DRIVER"},
        {0x4000, "GUARD_CF"},        {0x8000, "TERMINAL_SERVER_AWARE"},
    };
    return FlagNamesText(characteristics, kNames);
}

std::string SectionCharacteristicNames(uint32_t characteristics) {
    static constexpr FlagName kNames[] = {
        {0x00000008, "TYPE_NO_PAD"},
        {0x00000020, "CNT_CODE"},
        {0x00000040, "CNT_INITIALIZED_DATA"},
        {0x00000080, "CNT_UNINITIALIZED_DATA"},
        {0x00000100, "LNK_OTHER"},
        {0x00000200, "LNK_INFO"},
        {0x00000800, "LNK_REMOVE"},
        {0x00001000, "LNK_COMDAT"},
        {0x00004000, "NO_DEFER_SPEC_EXC"},
        {0x00008000, "GPREL"},
        {0x00020000, "MEM_16BIT"},
        {0x00040000, "MEM_LOCKED"},
        {0x00080000, "MEM_PRELOAD"},
        {0x01000000, "LNK_NRELOC_OVFL"},
        {0x02000000, "MEM_DISCARDABLE"},
        {0x04000000, "MEM_NOT_CACHED"},
        {0x08000000, "MEM_NOT_PAGED"},
        {0x10000000, "MEM_SHARED"},
        {0x20000000, "MEM_EXECUTE"},
        {0x40000000, "MEM_READ"},
        {0x80000000, "MEM_WRITE"},
    };
    std::string out = FlagNamesText(characteristics & ~kSectionAlignMask, kNames);
    const uint32_t align = (characteristics & kSectionAlignMask) >> 20;
    if (align != 0) {
        if (!out.empty()) out += " | ";
        out += align <= 14 ? "ALIGN_" + std::to_string(1u << (align - 1)) + "BYTES"
                           : "ALIGN " + Hex0x(align);
    }
    return out;
}

void FillHeaderFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    FieldRows rows(out.fields, ctx.file.View());
    const int64_t opt = pe.OptionalHeaderOffset();
    const int64_t coff = opt - pe::kFileHeaderSize;
    const int64_t signature = coff - pe::kSignatureSize;
    rows.Number("Signature", signature, 4, [](uint64_t value) {
        return value == kPeSignature ? std::string("PE") : std::string();
    });
    // The file header.
    rows.Number("Machine", coff + pe::kMachine, 2,
                [](uint64_t value) { return MachineNameText(static_cast<uint16_t>(value)); });
    rows.Number("NumberOfSections", coff + pe::kNumberOfSections, 2, Decimal);
    rows.Number("TimeDateStamp", coff + pe::kTimeDateStamp, 4, TimeMeaning);
    rows.Number("PointerToSymbolTable", coff + pe::kPointerToSymbolTable, 4);
    rows.Number("NumberOfSymbols", coff + pe::kNumberOfSymbols, 4, Decimal);
    rows.Number("SizeOfOptionalHeader", coff + pe::kSizeOfOptionalHeader, 2, Decimal);
    rows.Number("Characteristics", coff + pe::kCharacteristics, 2, [](uint64_t value) {
        return FileCharacteristicNames(static_cast<uint16_t>(value));
    });
    // The optional header; PE32 and PE32+ differ from the image base on.
    const bool plus = pe.IsPe32Plus();
    const int64_t wide = plus ? 8 : 4;
    auto rva = [&pe](uint64_t value) { return RvaMeaning(pe, value); };
    rows.Number("Magic", opt + pe::kMagic, 2, [](uint64_t value) {
        return value == kMagicPe32Plus ? "PE32+" : value == kMagicPe32 ? "PE32" : "";
    });
    rows.Number("MajorLinkerVersion", opt + pe::kLinkerMajor, 1, Decimal);
    rows.Number("MinorLinkerVersion", opt + pe::kLinkerMinor, 1, Decimal);
    rows.Number("SizeOfCode", opt + 4, 4, Decimal);
    rows.Number("SizeOfInitializedData", opt + 8, 4, Decimal);
    rows.Number("SizeOfUninitializedData", opt + 12, 4, Decimal);
    rows.Number("AddressOfEntryPoint", opt + pe::kAddressOfEntryPoint, 4, rva);
    rows.Number("BaseOfCode", opt + 20, 4, rva);
    if (!plus) rows.Number("BaseOfData", opt + 24, 4, rva);
    rows.Number("ImageBase", opt + (plus ? pe::kImageBase64 : pe::kImageBase32), wide);
    rows.Number("SectionAlignment", opt + pe::kSectionAlignment, 4);
    rows.Number("FileAlignment", opt + pe::kFileAlignment, 4);
    rows.Number("MajorOperatingSystemVersion", opt + pe::kOsMajor, 2, Decimal);
    rows.Number("MinorOperatingSystemVersion", opt + pe::kOsMinor, 2, Decimal);
    rows.Number("MajorImageVersion", opt + pe::kImageMajor, 2, Decimal);
    rows.Number("MinorImageVersion", opt + pe::kImageMinor, 2, Decimal);
    rows.Number("MajorSubsystemVersion", opt + pe::kSubsystemMajor, 2, Decimal);
    rows.Number("MinorSubsystemVersion", opt + pe::kSubsystemMinor, 2, Decimal);
    rows.Number("Win32VersionValue", opt + 52, 4);
    rows.Number("SizeOfImage", opt + pe::kSizeOfImage, 4, Decimal);
    rows.Number("SizeOfHeaders", opt + pe::kSizeOfHeaders, 4, Decimal);
    rows.Number("CheckSum", opt + pe::kCheckSum, 4);
    rows.Number("Subsystem", opt + pe::kSubsystem, 2,
                [](uint64_t value) { return SubSystemText(static_cast<uint16_t>(value)); });
    rows.Number("DllCharacteristics", opt + pe::kDllCharacteristics, 2, [](uint64_t value) {
        return DllCharacteristicNames(static_cast<uint16_t>(value));
    });
    int64_t at = opt + 72;
    for (const char* name :
         {"SizeOfStackReserve", "SizeOfStackCommit", "SizeOfHeapReserve", "SizeOfHeapCommit"}) {
        rows.Number(name, at, wide, Decimal);
        at += wide;
    }
    rows.Number("LoaderFlags", at, 4);
    rows.Number("NumberOfRvaAndSizes", at + 4, 4, Decimal);
}

void FillDirectoryTableFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    FieldRows rows(out.fields, ctx.file.View());
    const int64_t count = static_cast<int64_t>(pe.Directories().size());
    for (int64_t index = 0; index < count; ++index)
        AddDirectoryEntry(rows, pe, index);
}

void FillDirectoryFields(ViewContext& ctx, const clsPE_Info& pe, int index, NodeView& out) {
    if (index < 0 || static_cast<size_t>(index) >= pe.Directories().size()) return;
    FieldRows rows(out.fields, ctx.file.View());
    AddDirectoryEntry(rows, pe, index);
}

void FillSectionTableFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    FieldRows rows(out.fields, ctx.file.View());
    for (int position = 1; position <= pe.SectionsRead(); ++position)
        AddSectionHeader(rows, pe, position, "[" + std::to_string(position) + "] ");
}

void FillSectionFields(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    if (!pe.Section(position)) return;
    FieldRows rows(out.fields, ctx.file.View());
    AddSectionHeader(rows, pe, position, "");
}

}  // namespace ostrel
