// The debug directory (up to ten entries) and the first entry of the attribute
// certificate table.
#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"
#include "pe/PeInfo.h"

namespace ostrel {

// ---- Debug directory -------------------------------------------------------------

void clsPE_Info::EnumDebugDirectories() {
    debug_.clear();
    const DataDirectory& d = Directory(pe::kDebugDirectory);
    if (d.size == 0 || d.va == 0) return;
    // The directory's Size bounds the entries, as the loader's debug functions
    // count them; they also end at one that is refused or looks unused.
    const uint32_t declared = d.size / pe::kDebugEntrySize;
    int64_t at = RvaToOffset(d.va);
    for (uint32_t i = 0; i < declared; ++i, at += pe::kDebugEntrySize) {
        DebugDirectoryRecord r;
        if (ctx_.file.MemoryCopy(r.raw.data(), at, pe::kDebugEntrySize) != 0) break;
        r.file_offset = at;
        r.characteristics = Le32(r.raw, pe::kDebugCharacteristics);
        r.type = Le32(r.raw, pe::kDebugType);
        r.size_of_data = Le32(r.raw, pe::kDebugSizeOfData);
        r.address_of_raw_data = Le32(r.raw, pe::kDebugAddressOfRawData);
        r.pointer_to_raw_data = Le32(r.raw, pe::kDebugPointerToRawData);
        if (r.characteristics != 0 || r.pointer_to_raw_data == 0) break;
        if (debug_.size() >= kMaxDebugDirectories) break;
        debug_.push_back(r);
    }
}

std::string DebugTypeText(uint32_t type) {
    static constexpr const char* kTypes[] = {
        "COFF",        "CodeView",      "FPO",     "Misc",        "Exception", "FixUp",
        "OMAP to Src", "OMAP from Src", "Borland", "Reserved 10", "CLSID",
    };
    if (type >= 1 && type <= std::size(kTypes)) return kTypes[type - 1];
    return "Unknown (" + std::to_string(type) + ")";
}

std::string clsPE_Info::DebugDirectory_Type(int position) const {
    if (position < 1 || position > DebugDirectory_Count()) {
        ReportPositionError("DebugDirectory_Type");
        return {};
    }
    return DebugTypeText(debug_[static_cast<size_t>(position) - 1].type);
}

uint32_t clsPE_Info::DebugDirectory_Size(int position) const {
    if (position < 1 || position > DebugDirectory_Count()) return 0;
    return debug_[static_cast<size_t>(position) - 1].size_of_data;
}

uint32_t clsPE_Info::DebugDirectory_RawData(int position) const {
    if (position < 1 || position > DebugDirectory_Count()) return 0;
    return debug_[static_cast<size_t>(position) - 1].pointer_to_raw_data;
}

HexContent clsPE_Info::DebugDirectoryRange(int position) const {
    return FileRange(DebugDirectory_RawData(position), DebugDirectory_Size(position));
}

int64_t clsPE_Info::DebugDirectoryArrayCopy(int position, std::vector<uint8_t>& out) const {
    return CopyRange(DebugDirectory_RawData(position), DebugDirectory_Size(position), out);
}

// ---- Certificates ------------------------------------------------------------------

void clsPE_Info::EnumCertificates() {
    certificates_.clear();
    const int64_t at = Directory_FileOffset(pe::kSecurityDirectory);
    if (at == 0) return;
    uint8_t raw[pe::kCertificateHeaderSize] = {};
    const bool stored = ctx_.file.MemoryCopy(raw, at, pe::kCertificateHeaderSize) == 0;
    certificates_.push_back(CertificateRecord{Le32(raw, pe::kCertificateLength),
                                              Le16(raw, pe::kCertificateRevision),
                                              Le16(raw, pe::kCertificateType), stored ? at : -1});
}

std::string CertificateTypeText(uint16_t type) {
    switch (type) {
        case 1:
            return "X.509 Certificate";
        case 2:
            return "PKCS SignedData";
        case 3:
            return "Reserved 1";
        case 4:
            return "Terminal Server Protocol Stack Certificate";
        case 9:
            return "PKCS1 SignedData";
        default:
            return "Unknown Certificate Type (0x" + Hex(type) + ")";
    }
}

std::string CertificateRevisionText(uint16_t revision) {
    switch (revision) {
        case 0x0100:
            return "Revision 1";
        case 0x0200:
            return "Revision 2";
        default:
            return "Unknown Revision (0x" + Hex(revision) + ")";
    }
}

std::string clsPE_Info::Certificate_Type(int position) const {
    if (position < 1 || position > Certificate_Count()) return "n/a";
    return CertificateTypeText(certificates_[static_cast<size_t>(position) - 1].certificate_type);
}

std::string clsPE_Info::Certificate_Revision(int position) const {
    if (position < 1 || position > Certificate_Count()) return "n/a";
    return CertificateRevisionText(certificates_[static_cast<size_t>(position) - 1].revision);
}

uint32_t clsPE_Info::Certificate_Size(int position) const {
    if (position < 1 || position > Certificate_Count()) return 0;
    return certificates_[static_cast<size_t>(position) - 1].length;
}

HexContent clsPE_Info::CertificateRange(int position) const {
    if (position < 1 || position > Certificate_Count()) return HexContent{};
    return FileRange(Directory_VA(pe::kSecurityDirectory), Certificate_Size(position));
}

int64_t clsPE_Info::CertificateArrayCopy(int position, std::vector<uint8_t>& out) const {
    if (position < 1 || position > Certificate_Count()) {
        out.clear();
        return 0;
    }
    return CopyRange(Directory_VA(pe::kSecurityDirectory), Certificate_Size(position), out);
}

}  // namespace ostrel
