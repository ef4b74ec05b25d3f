// NE header, segment table and name tables.
#include "formats/NeInfo.h"

#include <new>

#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"

namespace ostrel {

namespace {
constexpr int kModuleFlags = 0x0C, kModuleRefCount = 0x1E;
constexpr int kSegmentTable = 0x22, kResidentNames = 0x26, kModuleRefTable = 0x28;
constexpr int kImportedNames = 0x2A, kNonResidentNames = 0x2C, kAlignShift = 0x32;
constexpr int kTargetOS = 0x36;

template <typename List>
bool Valid(const List& list, int index) {
    return index >= 1 && static_cast<size_t>(index) <= list.size();
}
}  // namespace

bool clsNE_Info::ReadInfo(ReadContext& ctx) {
    clsFile& file = ctx.file;
    icon_library_ = false;
    version_.Clear();
    version_offset_ = -1;
    header_.fill(0);
    segments_.clear();
    exports_.clear();
    imports_.clear();
    resource_shift_ = 0;
    resource_types_.clear();
    resources_.clear();
    return RunReadStages(ctx, {{"Header",
                                [&] {
                                    header_offset_ = ctx.dos.NewHeaderOffset();
                                    file.CopyZeroFilled(header_offset_, header_);
                                }},
                               {"Sections", [&] { ReadSegments(file); }},
                               {"Exports", [&] { ReadExports(file, ctx.ansi); }},
                               {"Imports", [&] { ReadImports(file, ctx.ansi); }},
                               {"Resources", [&] { ReadResources(file); }},
                               {"Versioninfo", [&] { ReadVersion(file); }}});
}

// ---- Segments ----

void clsNE_Info::ReadSegments(clsFile& file) {
    // The table ends at the end of the file: only records that lie in it are taken,
    // so a count the file cannot hold makes no segments of zeros.
    const uint16_t count = Word(kSegmentCountField);
    const int64_t table = TableOffset(kSegmentTable);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t raw[8] = {};
        if (file.MemoryCopy(raw, table + int64_t{8} * i, sizeof raw) != 0) break;
        Segment s;
        s.sector = Le16(raw, 0);
        s.length = Le16(raw, 2);
        s.flags = Le16(raw, 4);
        s.min_alloc = Le16(raw, 6);
        segments_.push_back(s);
    }
}

std::string clsNE_Info::SectionName(int index) const {
    if (!Valid(segments_, index)) return "n/a";
    return (segments_[static_cast<size_t>(index) - 1].flags & 7) != 0 ? "data" : "code";
}

int64_t clsNE_Info::SectionOffset(int index) const {
    if (!Valid(segments_, index)) return 0;
    return ShiftedUnits(segments_[static_cast<size_t>(index) - 1].sector, Word(kAlignShift));
}

int64_t clsNE_Info::SectionSize(int index) const {
    if (!Valid(segments_, index)) return 0;
    return segments_[static_cast<size_t>(index) - 1].length;
}

bool clsNE_Info::SectionInFile(int index, int64_t file_size) const {
    const int64_t offset = SectionOffset(index);
    return offset >= 0 && offset <= file_size && SectionSize(index) <= file_size - offset;
}

std::string clsNE_Info::SectionFlags(int index) const {
    if (!Valid(segments_, index)) return {};
    const uint16_t flags = segments_[static_cast<size_t>(index) - 1].flags;
    std::string out;
    if (flags & 0x10) out += " / moveable";
    if (flags & 0x40) out += " / preload";
    if (flags & 0x100) out += " / prelocinfo";
    if (flags & 0xF000) out += " / discard";
    return out.empty() ? out : out.substr(3);
}

// ---- Names ----

void clsNE_Info::ReadExports(clsFile& file, const AnsiCodec& ansi) {
    int64_t pos = TableOffset(kResidentNames);
    const auto module = CountedName(file, pos);
    if (!module) return;
    pos += 1 + static_cast<int64_t>(module->size());

    if (AsciiLower(*module) == "icl") {
        // An icon library lists the names of its icons behind its module name,
        // without ordinals; they caption the resources.
        icon_library_ = true;
        while (exports_.size() < kMaxTableEntries) {
            const auto name = CountedName(file, pos);
            if (!name || name->empty()) break;
            exports_.push_back({ansi.Decode(*name), 0});
            pos += 1 + static_cast<int64_t>(name->size());
        }
        return;
    }

    // Entries: length byte, characters, 16-bit ordinal; a length of 0 ends the table.
    auto read_table = [&](int64_t at, const char* suffix) {
        while (exports_.size() < kMaxTableEntries) {
            const auto name = CountedName(file, at);
            if (!name || name->empty()) break;
            at += 1 + static_cast<int64_t>(name->size());
            exports_.push_back({ansi.Decode(*name) + suffix, file.U16(at)});
            at += 2;
        }
    };
    read_table(pos + 2, "");  // behind the module name's ordinal

    // The non-resident table opens with the module description, which is skipped.
    // An offset of 0 means the file has no such table.
    const int64_t nonresident = Dword(kNonResidentNames);
    if (nonresident == 0) return;
    const auto description = CountedName(file, nonresident);
    if (!description || description->empty()) return;
    read_table(nonresident + 1 + static_cast<int64_t>(description->size()) + 2, "-nres");
}

void clsNE_Info::ReadImports(clsFile& file, const AnsiCodec& ansi) {
    // Module references past the end of the file are not read (they would all name
    // the module at offset 0 of the imported names).
    const uint16_t count = Word(kModuleRefCount);
    const int64_t refs = TableOffset(kModuleRefTable);
    const int64_t names = TableOffset(kImportedNames);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t raw[2] = {};
        if (file.MemoryCopy(raw, refs + int64_t{2} * i, sizeof raw) != 0) break;
        const uint16_t entry = Le16(raw, 0);
        const auto name = CountedName(file, names + entry);
        imports_.push_back(name ? ansi.Decode(*name) : std::string());
    }
}

std::string clsNE_Info::Export_Name(int index) const {
    return Valid(exports_, index) ? exports_[static_cast<size_t>(index) - 1].name : "n/a";
}

uint16_t clsNE_Info::Export_Ordinal(int index) const {
    return Valid(exports_, index) ? exports_[static_cast<size_t>(index) - 1].ordinal : 0;
}

std::string clsNE_Info::Import_Name(int index) const {
    return Valid(imports_, index) ? imports_[static_cast<size_t>(index) - 1] : "n/a";
}

// ---- Header texts ----

std::string clsNE_Info::OSVersion() const {
    std::string os;
    switch (Byte(kTargetOS)) {
        case 1:
            os = "Microsoft/IBM OS/2";
            break;
        case 2:
            os = "Microsoft Windows";
            break;
        case 3:
            os = "Microsoft MS-DOS 4.x";
            break;
        case 4:
            os = "Windows 386";
            break;
        case 5:
            os = "BOSS";
            break;
        default:
            os = "<unknown> (" + std::to_string(Byte(kTargetOS)) + ")";
    }
    return os + ", SDK Version " + std::to_string(Byte(0x3F)) + "." + std::to_string(Byte(0x3E));
}

std::string clsNE_Info::LinkerVersion() const {
    return std::to_string(Byte(0x02)) + "." + std::to_string(Byte(0x03));
}

std::string clsNE_Info::Checksum() const {
    return Hex0x(Dword(0x08));
}

std::string clsNE_Info::FileCharacteristics() const {
    static constexpr std::pair<uint16_t, const char*> kTests[] = {
        {0x8000, "Not a process"},
        {0x2000, "Errors in image"},
        {0x800, "Bound as family app"},
        {0x700, "Application type mask"},
        {0x100, "Not compatible with P.M. Windowing"},
        {0x200, "Compatible with P.M. Windowing"},
        {0x300, "Uses P.M. Windowing API"},
        {0x80, "Floating-point instructions"},
        {0x40, "386 instructions"},
        {0x20, "286 instructions"},
        {0x10, "80x86 instructions"},
        {8, "Runs in protected mode only"},
        {4, "Per-Process Library Initialization"},
        {2, "Instance data "},
        {1, "Solo data "},
    };
    const uint16_t flags = Word(kModuleFlags);
    std::string out;
    for (const auto& [mask, text] : kTests) {
        if (!(flags & mask)) continue;
        out += " / ";
        out += text;
    }
    return out.empty() ? out : out.substr(3);
}

}  // namespace ostrel
