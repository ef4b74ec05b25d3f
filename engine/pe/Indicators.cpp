#include "pe/Indicators.h"

#include <algorithm>
#include <optional>

#include "core/ByteView.h"
#include "core/Entropy.h"
#include "core/Text.h"
#include "pe/Authenticode.h"
#include "pe/DebugInfo.h"
#include "pe/ImageDirectories.h"
#include "pe/OrdinalNames.h"
#include "pe/Overlay.h"
#include "pe/PeInfo.h"
#include "pe/RichHeader.h"
#include "pe/Tls.h"

namespace ostrel {

namespace {

constexpr uint32_t kMemExecute = 0x20000000, kMemWrite = 0x80000000;
constexpr uint32_t kCntUninitializedData = 0x00000080;
// The CLI header's Flags, and its flag of an assembly of IL only.
constexpr int64_t kCliFlags = 16;
constexpr uint32_t kCliIlOnly = 0x1;
// Entropy is worked out over at most this many bytes in all, beyond four times the
// file: hostile section tables may make every section span the whole file.
constexpr int64_t kEntropyAllowance = int64_t{64} << 20;

// The bytes of `range` that lie in the file, as a range (nothing outside it).
std::vector<ByteRange> InFile(int64_t file_size, int64_t offset, int64_t length) {
    if (offset < 0 || length <= 0 || offset >= file_size) return {};
    return {{offset, std::min(length, file_size - offset)}};
}

// The first section in table order whose span (VirtualSize bytes, or SizeOfRawData
// without one) holds `rva`, as the RVA conversion takes it; 0 for none.
int SectionOfRva(const clsPE_Info& pe, uint64_t rva) {
    for (int position = 1; position <= pe.SectionsRead(); ++position) {
        const SectionRecord* s = pe.Section(position);
        if (!s) continue;
        const uint64_t span = s->virtual_size != 0 ? s->virtual_size : s->size_of_raw_data;
        if (rva >= s->virtual_address && rva - s->virtual_address < span) return position;
    }
    return 0;
}

// A section by its name, or by its position when it has none.
std::string SectionLabel(const SectionRecord& s, int position) {
    return s.name.empty() ? "section " + std::to_string(position) : s.name;
}

struct Reader {
    const clsPE_Info& pe;
    std::span<const uint8_t> image;
    ByteView file;
    int64_t size;
    std::vector<Indicator> out;

    void Add(std::string indicator, IndicatorSeverity severity, std::string value,
             std::string evidence, std::vector<ByteRange> ranges = {}) {
        out.push_back({std::move(indicator), severity, std::move(value), std::move(evidence),
                       std::move(ranges)});
    }
    int64_t Optional(int64_t field, int64_t length) const {
        const int64_t at = pe.OptionalHeaderOffset() + field;
        return pe.OptionalHeaderOffset() >= 0 && at + length <= size ? at : -1;
    }
    std::vector<ByteRange> OptionalField(int64_t field, int64_t length) const {
        const int64_t at = Optional(field, length);
        return at < 0 ? std::vector<ByteRange>{} : std::vector<ByteRange>{{at, length}};
    }
    std::vector<ByteRange> CoffField(int64_t field, int64_t length) const {
        const int64_t at = pe.OptionalHeaderOffset() - pe::kFileHeaderSize + field;
        return at >= 0 && at + length <= size ? std::vector<ByteRange>{{at, length}}
                                              : std::vector<ByteRange>{};
    }
    std::vector<ByteRange> SectionField(int position, int64_t field, int64_t length) const {
        const int64_t at = pe.SectionTableOffset() +
                           (static_cast<int64_t>(position) - 1) * pe::kSectionHeaderSize + field;
        return at >= 0 && at + length <= size ? std::vector<ByteRange>{{at, length}}
                                              : std::vector<ByteRange>{};
    }

    void Checksum();
    void Sections();
    void EntryPoint();
    void TlsCallbacks();
    void Imports();
    void Overlay();
    void Signature();
    void TimeStamp();
    void Rich();
    void DebugPath();
    void MixedMode();
};

void Reader::Checksum() {
    const int64_t at = Optional(pe::kCheckSum, 4);
    if (at < 0) return;
    const uint32_t stored = pe.CheckSumValue();
    const uint32_t computed = ComputePeChecksum(image, at);
    const std::string figures = "stored " + Hex0x(stored) + ", computed " + Hex0x(computed);
    if (stored == 0)
        Add("Checksum", IndicatorSeverity::Info, "not set", "stored 0, computed " + Hex0x(computed),
            {{at, 4}});
    else if (stored == computed)
        Add("Checksum", IndicatorSeverity::Info, "valid", figures, {{at, 4}});
    else
        Add("Checksum", IndicatorSeverity::Low, "invalid", figures, {{at, 4}});
}

void Reader::Sections() {
    int64_t entropy_left = kEntropyAllowance + 4 * size;
    for (int position = 1; position <= pe.SectionsRead(); ++position) {
        const SectionRecord* s = pe.Section(position);
        if (!s) continue;
        const uint32_t c = s->characteristics;
        if ((c & kMemWrite) && (c & kMemExecute))
            Add("Writable and executable section", IndicatorSeverity::High,
                SectionLabel(*s, position),
                "characteristics " + Hex0x(c) + " (MEM_EXECUTE | MEM_WRITE)",
                SectionField(position, pe::kSectionCharacteristics, 4));
        const std::vector<ByteRange> raw =
            InFile(size, s->pointer_to_raw_data, s->size_of_raw_data);
        if (!raw.empty() && raw.front().length <= entropy_left) {
            entropy_left -= raw.front().length;
            const double entropy = ShannonEntropy(image, raw);
            if (entropy > kHighEntropy)
                Add("High entropy section", IndicatorSeverity::Medium, SectionLabel(*s, position),
                    "entropy " + EntropyText(entropy) + " over " +
                        std::to_string(raw.front().length) + " bytes (above " +
                        EntropyText(kHighEntropy) + ": compressed or encrypted?)",
                    raw);
        }
        if (s->size_of_raw_data == 0 && s->virtual_size != 0) {
            const bool uninitialized = (c & kCntUninitializedData) != 0;
            Add("Section without raw data",
                uninitialized ? IndicatorSeverity::Info : IndicatorSeverity::Low,
                SectionLabel(*s, position),
                "virtual size " + Hex0x(s->virtual_size) + ", raw size 0" +
                    (uninitialized ? " (uninitialized data)"
                                   : ": filled at run time, as unpackers do?"),
                SectionField(position, pe::kSectionVirtualSize, 4 + 4 + 4));
        }
    }
}

void Reader::EntryPoint() {
    const uint32_t entry = pe.AddressOfEntryPoint();
    // A DLL without an entry point stores 0.
    if (entry == 0) return;
    const std::vector<ByteRange> field = OptionalField(pe::kAddressOfEntryPoint, 4);
    const int position = SectionOfRva(pe, entry);
    if (position == 0) {
        Add("Entry point outside every section", IndicatorSeverity::High, Hex0x(entry),
            entry < pe.SizeOfHeaders() ? "RVA " + Hex0x(entry) + " lies in the headers"
                                       : "no section spans RVA " + Hex0x(entry),
            field);
        return;
    }
    const SectionRecord& s = *pe.Section(position);
    if (s.characteristics & kMemWrite)
        Add("Entry point in a writable section", IndicatorSeverity::High, SectionLabel(s, position),
            "RVA " + Hex0x(entry) + " in section " + std::to_string(position) +
                ", characteristics " + Hex0x(s.characteristics),
            field);
    if (position == pe.SectionsRead() && pe.SectionsRead() > 1)
        Add("Entry point in the last section", IndicatorSeverity::Medium, SectionLabel(s, position),
            "RVA " + Hex0x(entry) + " in section " + std::to_string(position) + " of " +
                std::to_string(pe.SectionsRead()),
            field);
}

void Reader::TlsCallbacks() {
    if (pe.Directory_VA(pe::kTlsDirectoryEntry) == 0) return;
    const TlsDirectory& tls = CachedTlsDirectory(pe, file);
    if (tls.callbacks.empty()) return;
    std::string list;
    std::vector<ByteRange> ranges;
    for (const TlsCallback& c : tls.callbacks) {
        if (!list.empty()) list += ", ";
        if (list.size() > 200) {
            list += "...";
            break;
        }
        list += Hex0x(c.va);
    }
    for (const TlsCallback& c : tls.callbacks)
        if (c.slot_offset >= 0) ranges.push_back({c.slot_offset, tls.width});
    Add("TLS callbacks", IndicatorSeverity::Medium, std::to_string(tls.callbacks.size()),
        "run before the entry point: " + list, std::move(ranges));
}

void Reader::Imports() {
    const std::vector<ImportModule>& modules = pe.ImportModules();
    if (modules.empty()) {
        Add("No imports", IndicatorSeverity::High, "none",
            pe.IsDotNet() ? "no import directory (a .NET assembly imports mscoree.dll)"
                          : "no import directory: functions are found at run time");
        return;
    }
    const int64_t width = pe.IsPe32Plus() ? 8 : 4;
    const std::vector<ImportCategory>& categories = ImportCategories();
    std::vector<std::vector<std::string>> found(categories.size());
    std::vector<std::vector<ByteRange>> found_ranges(categories.size());
    std::vector<ByteRange> all_ranges;
    size_t functions = 0;
    bool only_loader = true;
    for (const ImportModule& m : modules) {
        for (size_t i = 0; i < m.function_names.size(); ++i) {
            ++functions;
            std::string name = m.function_names[i];
            // A function imported by ordinal, where the module's ordinals are known.
            const uint64_t entry = i < m.lookup_entries.size() && m.lookup_entries[i] != 0
                                       ? m.lookup_entries[i]
                                       : (i < m.address_entries.size() ? m.address_entries[i] : 0);
            if (entry >> (8 * width - 1))
                if (const char* known = OrdinalImportName(m.name, entry & 0xFFFF)) name = known;
            std::vector<ByteRange> ranges;
            if (i < m.function_places.size()) {
                const ImportFunctionPlace& p = m.function_places[i];
                ranges = InFile(size, p.thunk_offset, width);
                if (p.name_offset >= 0 && p.name_length > 0)
                    for (const ByteRange& r : InFile(size, p.name_offset, p.name_length))
                        ranges.push_back(r);
            }
            static constexpr std::string_view kLoader[] = {"LoadLibraryA", "LoadLibraryW",
                                                           "LoadLibraryExA", "LoadLibraryExW",
                                                           "GetProcAddress"};
            if (std::find(std::begin(kLoader), std::end(kLoader), name) == std::end(kLoader))
                only_loader = false;
            else
                all_ranges.insert(all_ranges.end(), ranges.begin(), ranges.end());
            const ImportCategory* category = ImportCategoryOf(name);
            if (!category) continue;
            const size_t k = static_cast<size_t>(category - categories.data());
            found[k].push_back(m.name + "!" + name);
            found_ranges[k].insert(found_ranges[k].end(), ranges.begin(), ranges.end());
        }
    }
    for (size_t k = 0; k < categories.size(); ++k) {
        if (found[k].empty()) continue;
        std::string evidence;
        for (size_t i = 0; i < found[k].size(); ++i) {
            if (i > 0) evidence += ", ";
            if (evidence.size() > 400) {
                evidence += "and " + std::to_string(found[k].size() - i) + " more";
                break;
            }
            evidence += found[k][i];
        }
        Add(std::string("Imports: ") + categories[k].name, categories[k].severity,
            std::to_string(found[k].size()) + (found[k].size() == 1 ? " function" : " functions"),
            evidence, std::move(found_ranges[k]));
    }
    if (only_loader && functions > 0)
        Add("Only LoadLibrary and GetProcAddress imported", IndicatorSeverity::High,
            std::to_string(functions) + (functions == 1 ? " function" : " functions"),
            "every other function is looked up at run time (packed?)", std::move(all_ranges));
}

void Reader::Overlay() {
    const OverlayInfo overlay = OverlayOf(pe, size);
    if (overlay.Empty()) return;
    const double entropy = ShannonEntropy(image, overlay.parts);
    const bool high = entropy > kHighEntropy;
    Add("Overlay", high ? IndicatorSeverity::Low : IndicatorSeverity::Info,
        std::to_string(overlay.Size()) + " bytes at " + Hex0x(overlay.Offset()),
        "entropy " + EntropyText(entropy) + (high ? " (compressed or encrypted?)" : ""),
        overlay.parts);
}

void Reader::Signature() {
    if (pe.Certificate_Count() == 0) {
        Add("Signature", IndicatorSeverity::Info, "not signed", "no certificate table");
        return;
    }
    const AuthenticodeInfo info = ReadAuthenticode(image, pe);
    const std::vector<ByteRange> blob = InFile(size, info.signature.offset, info.signature.length);
    std::string evidence =
        info.error.empty()
            ? "signed digest " + (info.signed_digest.empty() ? "none" : info.signed_digest) +
                  ", file digest " + (info.file_digest.empty() ? "none" : info.file_digest)
            : info.error;
    evidence += "; certificate trust is not checked";
    Add("Signature",
        info.state == SignedDigestState::Mismatch ? IndicatorSeverity::High
                                                  : IndicatorSeverity::Info,
        SignedDigestText(info.state), evidence, blob);
}

void Reader::TimeStamp() {
    const std::vector<ByteRange> field = CoffField(pe::kTimeDateStamp, 4);
    for (const DebugDirectoryRecord& d : pe.DebugDirectories())
        if (d.type == kDebugTypeRepro) {
            std::vector<ByteRange> ranges = field;
            if (d.file_offset >= 0) ranges.push_back({d.file_offset, pe::kDebugEntrySize});
            Add("Time stamp", IndicatorSeverity::Info, "reproducible build",
                "a repro debug entry: the time stamp " + Hex0x(pe.TimeDateStamp()) +
                    " is a hash of the build's inputs, not a time",
                std::move(ranges));
            return;
        }
    if (pe.TimeDateStamp() == 0)
        Add("Time stamp", IndicatorSeverity::Low, "zero", "the file header's TimeDateStamp is 0",
            field);
}

void Reader::Rich() {
    const RichHeader rich =
        ReadRichHeader(file, pe.OptionalHeaderOffset() - pe::kFileHeaderSize - pe::kSignatureSize);
    if (!rich.Decoded() || rich.Matches()) return;
    Add("Rich header checksum", IndicatorSeverity::Medium, "differs",
        "key " + Hex0x(rich.key) + ", computed " + Hex0x(rich.checksum) +
            ": the header was edited or copied from another file",
        {{rich.start, rich.marker + 8 - rich.start}});
}

void Reader::DebugPath() {
    for (const DebugDirectoryRecord& d : pe.DebugDirectories()) {
        if (d.type != kDebugTypeCodeView || d.pointer_to_raw_data == 0) continue;
        const int64_t at = d.pointer_to_raw_data;
        if (at >= size) continue;
        const ByteView data = file.Sub(at, std::min<int64_t>(d.size_of_data, size - at));
        const std::optional<CodeViewInfo> cv = DecodeCodeView(data);
        if (!cv || cv->pdb.empty()) continue;
        Add("Debug path", IndicatorSeverity::Info, ByteCharsText(cv->pdb),
            cv->signature + " record of the debug directory",
            InFile(size, at + cv->pdb_at, static_cast<int64_t>(cv->pdb.size())));
    }
}

void Reader::MixedMode() {
    if (!pe.IsDotNet()) return;
    const DotNetMetadata& net = pe.DotNet();
    if (net.cli_offset < 0 || (net.flags & kCliIlOnly)) return;
    Add(".NET assembly", IndicatorSeverity::Low, "mixed-mode",
        "CLI flags " + Hex0x(net.flags) + " without ILONLY: native code beside the IL",
        InFile(size, net.cli_offset + kCliFlags, 4));
}

}  // namespace

const char* IndicatorSeverityText(IndicatorSeverity severity) {
    switch (severity) {
        case IndicatorSeverity::High:
            return "high";
        case IndicatorSeverity::Medium:
            return "medium";
        case IndicatorSeverity::Low:
            return "low";
        case IndicatorSeverity::Info:
            break;
    }
    return "info";
}

uint32_t ComputePeChecksum(std::span<const uint8_t> image, int64_t checksum_offset) {
    // A plain sum of the words first (2^47 of them would fit), folded at the end:
    // the same as adding each with its carry around, and the checksum field's bytes
    // can be taken out exactly wherever the field lies.
    const size_t size = image.size();
    uint64_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2)
        sum += image[i] | uint32_t{image[i + 1]} << 8;
    if (i < size) sum += image[i];
    for (int64_t at = std::max<int64_t>(checksum_offset, 0);
         at < checksum_offset + 4 && at < static_cast<int64_t>(size); ++at)
        sum -= uint64_t{image[static_cast<size_t>(at)]} << (8 * (at & 1));
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + size);
}

std::vector<Indicator> FindIndicators(const clsPE_Info& pe, std::span<const uint8_t> image) {
    Reader r{pe, image, ByteView(image), static_cast<int64_t>(image.size()), {}};
    r.Checksum();
    r.Sections();
    r.EntryPoint();
    r.TlsCallbacks();
    r.Imports();
    r.Overlay();
    r.Signature();
    r.TimeStamp();
    r.Rich();
    r.DebugPath();
    r.MixedMode();
    return std::move(r.out);
}

// ---- Imports by what they are used for ---------------------------------------------

const std::vector<ImportCategory>& ImportCategories() {
    static const std::vector<ImportCategory> kCategories = {
        {"process injection",
         IndicatorSeverity::High,
         {"VirtualAllocEx", "VirtualProtectEx", "WriteProcessMemory", "CreateRemoteThread",
          "CreateRemoteThreadEx", "NtCreateThreadEx", "RtlCreateUserThread", "QueueUserAPC",
          "NtQueueApcThread", "SetThreadContext", "NtSetContextThread", "NtUnmapViewOfSection",
          "ZwUnmapViewOfSection", "NtMapViewOfSection", "NtWriteVirtualMemory",
          "NtAllocateVirtualMemory"}},
        {"anti-debugging",
         IndicatorSeverity::Medium,
         {"IsDebuggerPresent", "CheckRemoteDebuggerPresent", "NtQueryInformationProcess",
          "ZwQueryInformationProcess", "NtSetInformationThread", "ZwSetInformationThread",
          "OutputDebugString", "DebugActiveProcess", "NtQuerySystemInformation"}},
        {"keylogging",
         IndicatorSeverity::High,
         {"SetWindowsHookEx", "GetAsyncKeyState", "GetKeyboardState", "GetKeyState",
          "RegisterRawInputDevices", "GetRawInputData", "MapVirtualKey"}},
        {"networking",
         IndicatorSeverity::Low,
         {"WSAStartup",
          "socket",
          "connect",
          "bind",
          "listen",
          "accept",
          "send",
          "recv",
          "sendto",
          "recvfrom",
          "gethostbyname",
          "getaddrinfo",
          "InternetOpen",
          "InternetOpenUrl",
          "InternetConnect",
          "InternetReadFile",
          "HttpOpenRequest",
          "HttpSendRequest",
          "URLDownloadToFile",
          "WinHttpOpen",
          "WinHttpConnect",
          "WinHttpOpenRequest",
          "WinHttpSendRequest",
          "WinHttpReceiveResponse",
          "WinHttpReadData",
          "DnsQuery_"}},
        {"crypto",
         IndicatorSeverity::Low,
         {"CryptAcquireContext", "CryptEncrypt", "CryptDecrypt", "CryptGenKey", "CryptImportKey",
          "CryptExportKey", "CryptDeriveKey", "CryptCreateHash", "CryptHashData",
          "CryptProtectData", "CryptUnprotectData", "BCryptOpenAlgorithmProvider", "BCryptEncrypt",
          "BCryptDecrypt", "BCryptGenerateSymmetricKey", "BCryptImportKeyPair"}},
        {"service control",
         IndicatorSeverity::Medium,
         {"OpenSCManager", "CreateService", "OpenService", "StartService", "ControlService",
          "DeleteService", "ChangeServiceConfig", "ChangeServiceConfig2",
          "StartServiceCtrlDispatcher", "RegisterServiceCtrlHandler",
          "RegisterServiceCtrlHandlerEx", "SetServiceStatus"}},
    };
    return kCategories;
}

const ImportCategory* ImportCategoryOf(std::string_view function) {
    auto in = [](const ImportCategory& c, std::string_view name) {
        return std::find(c.functions.begin(), c.functions.end(), name) != c.functions.end();
    };
    for (const ImportCategory& c : ImportCategories()) {
        if (in(c, function)) return &c;
        // The ANSI and wide forms of a function with text arguments.
        if (function.size() > 1 && (function.back() == 'A' || function.back() == 'W') &&
            in(c, function.substr(0, function.size() - 1)))
            return &c;
    }
    return nullptr;
}

}  // namespace ostrel
