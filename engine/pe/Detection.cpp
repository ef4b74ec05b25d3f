// The toolchain rules and the small engine that evaluates them.
#include "pe/Detection.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <span>

#include "core/Entropy.h"
#include "core/Text.h"
#include "pe/Overlay.h"
#include "pe/PeInfo.h"
#include "pe/RichHeader.h"

namespace ostrel {

using namespace std::string_view_literals;

// Each rule names only the conditions it uses; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const std::vector<DetectionRule>& DetectionRules() {
    static const std::vector<DetectionRule> rules = [] {
        std::vector<DetectionRule> r;
        auto add = [&r](DetectionRule rule) { r.push_back(std::move(rule)); };
        // Languages and compilers.
        add({.kind = "Language",
             .name = "Go",
             .sections = {".symtab"},
             .strings = {"Go build ID:", "go.buildid", "runtime.gopanic", "runtime.goexit"},
             .min_hits = 2,
             .version_after = "go1."});
        add({.kind = "Language",
             .name = "Rust",
             .strings = {"rust_panic", "/rustc/", "\\rustc\\", ".rustc"},
             .string_sections = {".rdata", ".data", ".text"}});
        add({.kind = "Compiler",
             .name = "Delphi / C++Builder",
             .sections = {"CODE", "DATA", "BSS", ".itext"},
             .strings = {"Borland", "Embarcadero", "TObject", "FastMM"},
             .min_hits = 2});
        add({.kind = "Compiler",
             .name = "MinGW / GCC",
             .strings = {"GCC: (", "libgcc", "__mingw_", "mingw-w64"},
             .coff_symbols = true,
             .version_after = "GCC: ("});
        add({.kind = "Compiler",
             .name = "Clang / LLVM",
             .sections = {".llvm*"},
             .strings = {"clang version ", "clang LLVM"},
             .version_after = "clang version "});
        add({.kind = "Language", .name = "Nim", .strings = {"@nim", "NimMain", "nimGC"}});
        add({.kind = "Language",
             .name = "PureBasic",
             .sections = {".pbdata"},
             .strings = {"PureBasic", "PB_"},
             .min_hits = 2});
        add({.kind = "Language",
             .name = "Visual Basic 5/6",
             .imports = {"msvbvm60.dll", "msvbvm50.dll"}});
        // Packers and protectors.
        add({.kind = "Packer",
             .name = "UPX",
             .sections = {"UPX0", "UPX1", "UPX2"},
             .strings = {"UPX!"},
             .packer = true});
        add({.kind = "Packer",
             .name = "ASPack",
             .sections = {".aspack", ".adata"},
             .packer = true});
        add({.kind = "Packer",
             .name = "MPRESS",
             .sections = {".MPRESS1", ".MPRESS2"},
             .packer = true});
        add({.kind = "Packer",
             .name = "PECompact",
             .sections = {"PEC2*", "pec1", "pec2"},
             .strings = {"PEC2"},
             .packer = true});
        add({.kind = "Packer",
             .name = "NsPack",
             .sections = {".nsp0", ".nsp1", ".nsp2"},
             .packer = true});
        add({.kind = "Packer", .name = "Petite", .sections = {".petite"}, .packer = true});
        add({.kind = "Packer", .name = "kkrunchy", .sections = {"kkrunchy"}, .packer = true});
        add({.kind = "Packer",
             .name = "RLPack",
             .sections = {".RLPack", ".packed"},
             .packer = true});
        add({.kind = "Protector",
             .name = "Themida / WinLicense",
             .sections = {".themida", ".winlice"},
             .packer = true});
        add({.kind = "Protector",
             .name = "VMProtect",
             .sections = {".vmp0", ".vmp1", ".vmp2"},
             .packer = true});
        add({.kind = "Protector",
             .name = "Enigma Protector",
             .sections = {".enigma1", ".enigma2"},
             .packer = true});
        add({.kind = "Protector",
             .name = "yoda's Crypter",
             .sections = {"yC", ".yP"},
             .packer = true});
        // Installers and self-extracting archives.
        add({.kind = "Installer",
             .name = "NSIS",
             .sections = {".ndata"},
             .strings = {"Nullsoft"},
             .string_sections = {".rdata", ".data", ".rsrc"},
             .overlay = {"\xEF\xBE\xAD\xDENullsoftInst"sv}});
        add({.kind = "Installer",
             .name = "Inno Setup",
             .strings = {"Inno Setup Setup Data", "I\0n\0n\0o\0 \0S\0e\0t\0u\0p\0"sv},
             .string_sections = {".rsrc", ".rdata", ".data", "DATA", "CODE", ".itext"},
             .overlay = {"Inno Setup Setup Data", "zlb\x1a"sv}});
        add({.kind = "Installer",
             .name = "InstallShield",
             .strings = {"InstallShield", "I\0n\0s\0t\0a\0l\0l\0S\0h\0i\0e\0l\0d\0"sv},
             .string_sections = {".rsrc", ".rdata", ".data"},
             .overlay = {"InstallShield", "ISSetupStream"}});
        add({.kind = "Installer", .name = "7-Zip SFX", .overlay = {"7z\xBC\xAF\x27\x1C"sv}});
        add({.kind = "Installer", .name = "WiX Burn", .sections = {".wixburn"}});
        return r;
    }();
    return rules;
}
#pragma GCC diagnostic pop

namespace {

bool NameMatches(std::string_view pattern, std::string_view name) {
    if (!pattern.empty() && pattern.back() == '*')
        return name.substr(0, pattern.size() - 1) == pattern.substr(0, pattern.size() - 1);
    return name == pattern;
}

// The first occurrence of `needle` in `hay`, -1 when none.
int64_t Find(ByteView hay, std::string_view needle) {
    if (needle.empty() || hay.Size() < static_cast<int64_t>(needle.size())) return -1;
    const auto* begin = reinterpret_cast<const char*>(hay.Bytes().data());
    const auto* end = begin + hay.Size();
    const auto it =
        std::search(begin, end, std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
    return it == end ? -1 : it - begin;
}

// The first occurrences of many byte strings in a few windows of one file, found in
// one pass over each window instead of one search per string: the rules ask for
// dozens of strings, mostly in the same windows.
class NeedleSearch {
  public:
    explicit NeedleSearch(ByteView file) : file_(file) {}

    void Want(const ByteRange& window, std::string_view needle) {
        if (!needle.empty()) found_[{window.offset, window.length}].try_emplace(needle, -1);
    }

    // Searches every window for its strings.
    void Run() {
        for (auto& [window, needles] : found_)
            Scan(file_.Sub(window.first, window.second), needles);
        ran_ = true;
    }

    // Where `needle` first occurs in `window` (from its start), -1 when it does not.
    int64_t Find(const ByteRange& window, std::string_view needle) const {
        const auto w = found_.find({window.offset, window.length});
        if (ran_ && w != found_.end())
            if (const auto n = w->second.find(needle); n != w->second.end()) return n->second;
        return ostrel::Find(file_.Sub(window.offset, window.length), needle);
    }

  private:
    using Needles = std::map<std::string_view, int64_t>;

    static void Scan(ByteView window, Needles& needles) {
        const std::span<const uint8_t> hay = window.Bytes();
        const size_t size = hay.size();
        // Strings of one byte by memchr; longer ones by their first two bytes: a bit per
        // pair says whether any string starts with it.
        std::vector<std::pair<uint16_t, Needles::value_type*>> longer;
        std::array<uint64_t, 1024> starts{};
        for (auto& entry : needles) {
            const std::string_view n = entry.first;
            if (n.size() == 1) {
                const void* at =
                    size ? std::memchr(hay.data(), static_cast<uint8_t>(n[0]), size) : nullptr;
                if (at) entry.second = static_cast<const uint8_t*>(at) - hay.data();
                continue;
            }
            const auto key =
                static_cast<uint16_t>(static_cast<uint8_t>(n[0]) | static_cast<uint8_t>(n[1]) << 8);
            longer.emplace_back(key, &entry);
            starts[key >> 6] |= uint64_t{1} << (key & 63);
        }
        // Sorted by their first two bytes, the strings a pair may start are found at once.
        std::stable_sort(longer.begin(), longer.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        size_t left = longer.size();
        for (size_t i = 0; left && i + 1 < size; ++i) {
            const auto key = static_cast<uint16_t>(hay[i] | hay[i + 1] << 8);
            if (!(starts[key >> 6] >> (key & 63) & 1)) [[likely]]
                continue;
            const auto first = std::lower_bound(
                longer.begin(), longer.end(), key,
                [](const auto& candidate, uint16_t k) { return candidate.first < k; });
            for (auto it = first; it != longer.end() && it->first == key; ++it) {
                auto* entry = it->second;
                if (entry->second >= 0) continue;
                const std::string_view n = entry->first;
                if (n.size() <= size - i && std::memcmp(hay.data() + i, n.data(), n.size()) == 0) {
                    entry->second = static_cast<int64_t>(i);
                    --left;
                }
            }
        }
    }

    ByteView file_;
    std::map<std::pair<int64_t, int64_t>, Needles> found_;
    bool ran_ = false;
};

// A byte string as evidence text: printable ASCII as it is, other bytes as \xNN,
// NULs (of UTF-16 text) left out.
std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == 0) continue;
        const auto u = static_cast<unsigned char>(c);
        out += u >= 0x20 && u < 0x7F ? std::string(1, c) : "\\x" + HexPadded(u, 2);
    }
    return out;
}

// The windows of the file a rule's strings are searched in: kSearchWindow bytes of
// each named section, kSearchBudget bytes in all (a hostile file may name thousands of
// sections alike, each over the same bytes).
std::vector<ByteRange> StringWindows(const DetectionRule& rule, const clsPE_Info& pe,
                                     int64_t file_size) {
    std::vector<ByteRange> windows;
    if (rule.string_sections.empty()) {
        windows.push_back({0, std::min(file_size, kSearchWindow)});
        return windows;
    }
    int64_t budget = kSearchBudget;
    for (int i = 1; i <= pe.SectionsRead(); ++i) {
        const SectionRecord* s = pe.Section(i);
        if (!s) continue;
        const bool named = std::any_of(rule.string_sections.begin(), rule.string_sections.end(),
                                       [&](std::string_view p) { return NameMatches(p, s->name); });
        if (!named) continue;
        const int64_t at = s->pointer_to_raw_data;
        if (at >= file_size) continue;
        const int64_t length =
            std::min<int64_t>({s->size_of_raw_data, file_size - at, kSearchWindow, budget});
        if (length <= 0) continue;
        windows.push_back({at, length});
        budget -= length;
        if (budget == 0) break;
    }
    return windows;
}

// The version behind a match at `at`: the first run of digits and dots with a dot
// in it, up to a NUL within 64 bytes ("GCC: (GNU) 12.2.0" gives "12.2.0"), else the
// first run of digits ("GCC: (GNU) 12 20220819" gives "12"). A prefix
// ending in a dot ("go1.") is continued right where it ends, dot or not ("go1.9").
std::string VersionAfter(ByteView file, int64_t at, std::string_view prefix) {
    const bool continued = !prefix.empty() && prefix.back() == '.';
    std::string run, first;
    for (int64_t i = at; i < file.Size() && i < at + 64; ++i) {
        const char c = static_cast<char>(file.ReadOrZero<uint8_t>(i));
        if ((c >= '0' && c <= '9') || (c == '.' && !run.empty())) {
            run.push_back(c);
            continue;
        }
        if (continued || c == 0) break;
        if (run.find('.') != std::string::npos) break;
        if (!run.empty() && first.empty()) first = run;
        run.clear();
    }
    if (run.find('.') == std::string::npos && !first.empty()) run = first;
    while (!run.empty() && run.back() == '.')
        run.pop_back();
    if (continued) {
        // The digits of the prefix before its dot start the version ("go1." gives "1.").
        size_t d = prefix.size() - 1;
        while (d > 0 && prefix[d - 1] >= '0' && prefix[d - 1] <= '9')
            --d;
        return run.empty() ? std::string{} : std::string(prefix.substr(d)) + run;
    }
    return run;
}

// The section that holds the entry point (0 for none) and the supporting evidence of
// a packer: its entropy and where it lies.
std::string PackerEvidence(const clsPE_Info& pe, ByteView file) {
    const uint32_t ep = pe.AddressOfEntryPoint();
    int holder = 0, first_code = 0;
    for (int i = 1; i <= pe.SectionsRead(); ++i) {
        const SectionRecord* s = pe.Section(i);
        if (!first_code && (s->characteristics & 0x20)) first_code = i;
        const uint32_t span = std::max(s->virtual_size, s->size_of_raw_data);
        if (ep >= s->virtual_address && ep - s->virtual_address < span) holder = i;
    }
    std::string text;
    if (holder) {
        const SectionRecord* s = pe.Section(holder);
        text += "entry point in section " + std::to_string(holder) + " of " +
                std::to_string(pe.SectionsRead()) + " (" + s->name + ")";
        if (holder == pe.SectionsRead() && holder > 1) text += ", the last section";
        if (first_code && holder != first_code) text += ", outside the first code section";
        const ByteView data = file.Sub(s->pointer_to_raw_data, s->size_of_raw_data);
        if (!data.Empty()) {
            const double entropy = ShannonEntropy(data.Bytes());
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.2f", entropy);
            text += std::string("; its entropy ") + buffer +
                    (entropy >= kPackedEntropy ? " (packed or encrypted)" : "");
        }
    } else {
        text += "entry point outside every section";
    }
    return text;
}

std::string Lower(std::string_view s) {
    return AsciiLower(s);
}

}  // namespace

namespace {

bool MatchRuleWith(const DetectionRule& rule, const clsPE_Info& pe, ByteView file,
                   const NeedleSearch& search, Detection& out) {
    std::vector<std::string> evidence;
    std::vector<ByteRange> ranges;
    int hits = 0;
    for (std::string_view pattern : rule.sections) {
        for (int i = 1; i <= pe.SectionsRead(); ++i) {
            if (!NameMatches(pattern, pe.Section(i)->name)) continue;
            ++hits;
            evidence.push_back("section " + pe.Section(i)->name);
            const int64_t header = pe.SectionTableOffset() + (i - 1) * pe::kSectionHeaderSize;
            if (file.Contains(header, pe::kSectionNameSize))
                ranges.push_back({header, pe::kSectionNameSize});
            break;
        }
    }
    std::string version;
    if (!rule.strings.empty()) {
        const std::vector<ByteRange> windows = StringWindows(rule, pe, file.Size());
        for (std::string_view needle : rule.strings) {
            for (const ByteRange& w : windows) {
                const int64_t at = search.Find(w, needle);
                if (at < 0) continue;
                ++hits;
                const int64_t offset = w.offset + at;
                evidence.push_back("string \"" + Printable(needle) + "\" at " + Hex0x(offset));
                ranges.push_back({offset, static_cast<int64_t>(needle.size())});
                break;
            }
        }
        if (!rule.version_after.empty()) {
            for (const ByteRange& w : windows) {
                const int64_t at = search.Find(w, rule.version_after);
                if (at < 0) continue;
                version = VersionAfter(
                    file, w.offset + at + static_cast<int64_t>(rule.version_after.size()),
                    rule.version_after);
                break;
            }
        }
    }
    for (std::string_view wanted : rule.imports) {
        const std::string want = Lower(wanted);
        const size_t bang = want.find('!');
        bool found = false;
        for (const ImportModule& m : pe.ImportModules()) {
            if (Lower(m.name) != want.substr(0, bang)) continue;
            if (bang == std::string::npos) {
                found = true;
            } else {
                for (const std::string& f : m.function_names)
                    found = found || Lower(f) == want.substr(bang + 1);
            }
            if (found) {
                evidence.push_back("import " + std::string(wanted));
                if (m.name_offset >= 0 && file.Contains(m.name_offset, m.name_length))
                    ranges.push_back({m.name_offset, m.name_length});
                break;
            }
        }
        hits += found ? 1 : 0;
    }
    if (!rule.overlay.empty()) {
        const OverlayInfo overlay = OverlayOf(pe, file.Size());
        if (!overlay.Empty()) {
            const ByteRange first = overlay.parts.front();
            const ByteView window = file.Sub(first.offset, std::min(first.length, kOverlayWindow));
            for (std::string_view magic : rule.overlay) {
                const int64_t at = Find(window, magic);
                if (at < 0) continue;
                ++hits;
                evidence.push_back("overlay magic \"" + Printable(magic) + "\" at " +
                                   Hex0x(first.offset + at));
                ranges.push_back({first.offset + at, static_cast<int64_t>(magic.size())});
            }
        }
    }
    if (rule.coff_symbols) {
        const int64_t coff = pe.OptionalHeaderOffset() - pe::kFileHeaderSize;
        const uint32_t table = file.ReadOrZero<uint32_t>(coff + 8);
        const uint32_t count = file.ReadOrZero<uint32_t>(coff + 12);
        if (coff >= 0 && table != 0 && count != 0) {
            ++hits;
            evidence.push_back("COFF symbol table at " + Hex0x(table) + " (" +
                               std::to_string(count) + " symbols)");
            ranges.push_back({coff + 8, 8});
        }
    }
    if (hits < rule.min_hits) return false;
    out.kind = rule.kind;
    out.name = rule.name;
    out.version = version;
    out.evidence.clear();
    for (const std::string& e : evidence)
        out.evidence += (out.evidence.empty() ? "" : "; ") + e;
    if (rule.packer) out.evidence += "; " + PackerEvidence(pe, file);
    out.ranges = std::move(ranges);
    return true;
}

}  // namespace

bool MatchRule(const DetectionRule& rule, const clsPE_Info& pe, ByteView file, Detection& out) {
    return MatchRuleWith(rule, pe, file, NeedleSearch(file), out);
}

std::vector<Detection> DetectToolchain(const clsPE_Info& pe, ByteView file) {
    std::vector<Detection> found;
    // The Rich header: the linker and the compiler of the highest build.
    const RichHeader rich =
        ReadRichHeader(file, pe.OptionalHeaderOffset() - pe::kFileHeaderSize - pe::kSignatureSize);
    const RichEntry* linker = nullptr;
    const RichEntry* compiler = nullptr;
    for (const RichEntry& e : rich.entries) {
        if (RichIsLinker(e.product) && (!linker || e.build > linker->build)) linker = &e;
        if (RichIsCompiler(e.product) && (!compiler || e.build > compiler->build)) compiler = &e;
    }
    for (const auto& [entry, kind] :
         {std::pair{linker, "Linker"}, std::pair{compiler, "Compiler"}}) {
        if (!entry) continue;
        const RichProduct* p = RichProductOf(entry->product);
        found.push_back({kind,
                         std::string("Microsoft ") + p->kind,
                         RichVersionText(entry->product, entry->build) + ", build " +
                             std::to_string(entry->build),
                         "Rich header entry " + std::string(p->name) + " (product " +
                             Hex0x(entry->product) + "), count " + std::to_string(entry->count),
                         {{entry->offset, 8}}});
    }
    // .NET: the runtime version the metadata root names.
    if (pe.IsDotNet()) {
        const DotNetMetadata& md = pe.DotNet();
        Detection d{"Runtime", ".NET", md.version, "CLR directory (entry 14)", {}};
        if (md.root_offset >= 0) {
            d.evidence += "; metadata root version string at " + Hex0x(md.root_offset + 16);
            if (file.Contains(md.root_offset + 16, md.version_length))
                d.ranges.push_back({md.root_offset + 16, md.version_length});
        }
        found.push_back(std::move(d));
    }
    // Every rule's strings are searched for together first.
    NeedleSearch search(file);
    for (const DetectionRule& rule : DetectionRules()) {
        if (rule.strings.empty()) continue;
        for (const ByteRange& w : StringWindows(rule, pe, file.Size())) {
            for (std::string_view needle : rule.strings)
                search.Want(w, needle);
            search.Want(w, rule.version_after);
        }
    }
    search.Run();
    for (const DetectionRule& rule : DetectionRules()) {
        Detection d;
        if (MatchRuleWith(rule, pe, file, search, d)) found.push_back(std::move(d));
    }
    return found;
}

}  // namespace ostrel
