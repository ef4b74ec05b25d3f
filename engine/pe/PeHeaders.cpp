// The COFF file header and the optional header (PE32 and PE32+), the texts made
// from them, and the entry point with the compiler lookup.
#include <langinfo.h>

#include <ctime>
#include <utility>

#include "core/Helpers.h"
#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"
#include "pe/PeInfo.h"
#include "signatures/PESignature.h"

namespace ostrel {

namespace {

constexpr int kEntryTextBytes = 255;

template <typename Table>
std::string FlagText(uint32_t value, const Table& table) {
    std::string out;
    for (const auto& [bit, name] : table) {
        if (!(value & bit)) continue;
        out += " / ";
        out += name;
    }
    return out.empty() ? out : out.substr(3);
}

}  // namespace

// ---- Reading -------------------------------------------------------------------

bool clsPE_Info::ReadHeaders() {
    clsFile& file = ctx_.file;
    const int64_t signature_at = ctx_.dos.NewHeaderOffset();
    signature_ = file.U16(signature_at);
    ChangeLoadInfo(ctx_, "Header");
    if (signature_ != kPeSignature) return false;

    uint8_t coff[pe::kFileHeaderSize] = {};
    file.MemoryCopy(coff, signature_at + pe::kSignatureSize, pe::kFileHeaderSize);
    machine_ = Le16(coff, pe::kMachine);
    number_of_sections_ = Le16(coff, pe::kNumberOfSections);
    time_date_stamp_ = Le32(coff, pe::kTimeDateStamp);
    size_of_optional_header_ = Le16(coff, pe::kSizeOfOptionalHeader);
    coff_characteristics_ = Le16(coff, pe::kCharacteristics);

    optional_header_offset_ = signature_at + pe::kSignatureSize + pe::kFileHeaderSize;
    magic_ = file.U16(optional_header_offset_ + pe::kMagic);
    if (magic_ != kMagicPe32 && magic_ != kMagicPe32Plus) return false;

    // Both layouts agree except for BaseOfData / ImageBase and the 64-bit fields
    // that move NumberOfRvaAndSizes and the directories 16 bytes further.
    const bool plus = magic_ == kMagicPe32Plus;
    const int64_t header_size = plus ? pe::kOptionalHeaderSize64 : pe::kOptionalHeaderSize32;
    uint8_t h[pe::kOptionalHeaderSize64] = {};
    file.MemoryCopy(h, optional_header_offset_, header_size);
    linker_major_ = Le8(h, pe::kLinkerMajor);
    linker_minor_ = Le8(h, pe::kLinkerMinor);
    address_of_entry_point_ = Le32(h, pe::kAddressOfEntryPoint);
    image_base_ = plus ? Le64(h, pe::kImageBase64) : Le32(h, pe::kImageBase32);
    section_alignment_ = Le32(h, pe::kSectionAlignment);
    file_alignment_ = Le32(h, pe::kFileAlignment);
    os_major_ = Le16(h, pe::kOsMajor);
    os_minor_ = Le16(h, pe::kOsMinor);
    image_major_ = Le16(h, pe::kImageMajor);
    image_minor_ = Le16(h, pe::kImageMinor);
    subsystem_major_ = Le16(h, pe::kSubsystemMajor);
    subsystem_minor_ = Le16(h, pe::kSubsystemMinor);
    size_of_image_ = Le32(h, pe::kSizeOfImage);
    size_of_headers_ = Le32(h, pe::kSizeOfHeaders);
    check_sum_ = Le32(h, pe::kCheckSum);
    subsystem_ = Le16(h, pe::kSubsystem);
    dll_characteristics_ = Le16(h, pe::kDllCharacteristics);
    number_of_rva_and_sizes_ =
        Le32(h, plus ? pe::kNumberOfRvaAndSizes64 : pe::kNumberOfRvaAndSizes32);

    const int64_t first_directory = optional_header_offset_ + header_size;
    ReadDataDirectories(first_directory);
    // The section table follows the optional header as SizeOfOptionalHeader sizes it,
    // as the loader finds it; NumberOfRvaAndSizes bounds the directories only. (A
    // header whose directory count disagrees with its size, down to a size of 0 that
    // lays the table over the optional header, loads with these sections.)
    section_table_offset_ = optional_header_offset_ + size_of_optional_header_;
    return true;
}

// ---- Texts -----------------------------------------------------------------------

std::string MachineText(uint16_t machine) {
    static constexpr std::pair<uint16_t, const char*> kMachines[] = {
        {0x14C, "x86"},
        {0x162, "R3000"},
        {0x166, "R4000"},
        {0x168, "R10000"},
        {0x169, "MIPS WCE v2"},
        {0x184, "Alpha"},
        {0x1A2, "SH3"},
        {0x1A4, "SH3E"},
        {0x1A6, "SH4"},
        {0x1C0, "ARM"},
        {0x1C2, "THUMB"},
        {0x1F0, "IBM PowerPC"},
        {0x200, "Intel IA64"},
        {0x266, "Mips16"},
        {0x268, "Motorola 68000"},
        {0x284, "Alpha AXP 64Bit"},
        {0x366, "Mips + FPU"},
        {0x466, "Mips16 + FPU"},
        {0x520, "Infineon TriCore"},
        {0xCEF, "Infineon CEF"},
        {0xEBC, "EFI Byte Code"},
        {0x8664, "AMD64"},
        {0x9041, "M32R"},
        {0xC0EE, "CEE"},
    };
    for (const auto& [value, name] : kMachines)
        if (value == machine) return name;
    return "Unknown (" + std::to_string(machine) + ")";
}

std::string SubSystemText(uint16_t subsystem) {
    static constexpr std::pair<uint16_t, const char*> kSubsystems[] = {
        {1, "Native"},           {2, "Win GUI"},
        {3, "Win Console"},      {5, "OS/2 Console"},
        {7, "Posix Console"},    {8, "Native Win9x Driver"},
        {9, "Win CE"},           {10, "EFI App"},
        {11, "EFI Boot Driver"}, {12, "EFI Runtime Driver"},
        {13, "EFI ROM"},         {14, "XBox"},
    };
    for (const auto& [value, name] : kSubsystems)
        if (value == subsystem) return name;
    return "Unknown (" + std::to_string(subsystem) + ")";
}

std::string OSVersionText(uint16_t major, uint16_t minor, uint16_t magic) {
    const std::string m = std::to_string(minor);
    switch (major) {
        case 3:
            return "Windows NT 3." + m;
        case 4:
            if (minor == 0) return "Windows 95 / Windows NT 4";
            if (minor == 10) return "Windows 98";
            if (minor == 90) return "Windows ME";
            return "Windows 4." + m;
        case 5:
            if (minor == 0) return "Windows 2000";
            if (minor == 1) return "Windows XP / .NET Server";
            if (minor == 2)
                return magic == kMagicPe32 ? "Windows Server 2003" : "Windows XP Prof. x64";
            return "Windows 5." + m;
        case 6:
            if (minor == 0) return "Windows Vista / Server 2008";
            if (minor == 1) return "Windows 7 / Server 2008 SR2";
            return "Windows 6." + m;
        default:
            return std::to_string(major) + "." + m;
    }
}

std::string FileCharacteristicsText(uint16_t characteristics) {
    static constexpr std::pair<uint32_t, const char*> kFlags[] = {
        {0x0001, "Relocs stripped"},
        {0x0002, "File is valid"},
        {0x0004, "no line numbers"},
        {0x0008, "no symbol table"},
        {0x0010, "Aggressively trim working set"},
        {0x0020, "App can handle > 2gb addresses"},
        {0x0040, "16 Bit File"},
        {0x0080, "Little endian"},
        {0x0100, "32 Bit File"},
        {0x0200, "no debug info"},
        {0x0400, "run from removable swap"},
        {0x0800, "run from net swap"},
        {0x1000, "Systemfile"},
        {0x2000, "DLL File"},
        {0x4000, "run on UP system only"},
        {0x8000, "Big endian"},
    };
    return FlagText(characteristics, kFlags);
}

std::string DllCharacteristicsText(uint16_t characteristics) {
    if (characteristics == 0) return "N/A";
    static constexpr std::pair<uint32_t, const char*> kFlags[] = {
        {0x0040, "Dynamic Base"}, {0x0080, "Force Integrity"},       {0x0100, "NX Compat (DEP)"},
        {0x0200, "No Isolation"}, {0x0400, "does not use SEH"},      {0x0800, "Do not bind image"},
        {0x2000, "WDM Driver"},   {0x8000, "Terminal Server Aware"},
    };
    return FlagText(characteristics, kFlags);
}

std::string PreferredBaseText(uint64_t image_base, uint16_t magic) {
    if (magic == kMagicPe32Plus)
        return std::to_string(image_base & 0xFFFFFFFFu) + ":" + std::to_string(image_base >> 32);
    return Hex0x(image_base & 0xFFFFFFFFu);
}

std::string CompileTimeText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!::localtime_r(&t, &local)) return {};
    // The locale's short date, with the full year where it would write two digits.
    std::string date_format = ::nl_langinfo(D_FMT);
    for (size_t p = date_format.find("%y"); p != std::string::npos; p = date_format.find("%y", p))
        date_format[p + 1] = 'Y';
    char date[128] = {};
    ::strftime(date, sizeof date, date_format.c_str(), &local);
    if (local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0) return date;
    char time_text[128] = {};
    ::strftime(time_text, sizeof time_text, ::nl_langinfo(T_FMT), &local);
    return std::string(date) + " " + time_text;
}

std::string clsPE_Info::MagicNumber() const {
    if (magic_ == 0) return FormatName(signature_);
    return FormatName(magic_, IsDotNet());
}

std::string clsPE_Info::FileCompileTime() const {
    return ctx_.numbers.date_time ? ctx_.numbers.date_time(time_date_stamp_)
                                  : CompileTimeText(time_date_stamp_);
}

std::string clsPE_Info::Machine() const {
    return MachineText(machine_);
}

std::string clsPE_Info::OSVersion() const {
    return OSVersionText(os_major_, os_minor_, magic_);
}

std::string clsPE_Info::LinkerVersion() const {
    return std::to_string(linker_major_) + "." + std::to_string(linker_minor_);
}

std::string clsPE_Info::SubSystemVersion() const {
    return std::to_string(subsystem_major_) + "." + std::to_string(subsystem_minor_);
}

std::string clsPE_Info::SubSystem() const {
    return SubSystemText(subsystem_);
}

std::string clsPE_Info::ImageVersion() const {
    return std::to_string(image_major_) + "." + std::to_string(image_minor_);
}

std::string clsPE_Info::ImageSize() const {
    return std::to_string(size_of_image_);
}

std::string clsPE_Info::PreferredBase() const {
    return PreferredBaseText(image_base_, magic_);
}

std::string clsPE_Info::Checksum() const {
    return Hex0x(check_sum_);
}

std::string clsPE_Info::ImageFileCharacteristics() const {
    return FileCharacteristicsText(coff_characteristics_);
}

std::string clsPE_Info::DLLCharacteristics() const {
    return DllCharacteristicsText(dll_characteristics_);
}

// ---- Entry point and compiler ------------------------------------------------------

int32_t clsPE_Info::EntryPoint() const {
    // Mapped as every other address; one that nothing maps has no bytes in the file.
    const int64_t mapped = FindRvaOffset(address_of_entry_point_);
    return mapped < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(mapped));
}

std::string clsPE_Info::EntryPointText() const {
    std::vector<uint8_t> bytes(kEntryTextBytes, 0);
    ctx_.file.MemoryCopy(bytes.data(), EntryPoint(), kEntryTextBytes);
    return EntryText(bytes);
}

std::string clsPE_Info::Compiler() const {
    if (EntryPoint() <= 0) return "n/a";
    return ctx_.signatures ? ctx_.signatures->GetCompiler(EntryPointText()) : kUnknownCompiler;
}

}  // namespace ostrel
