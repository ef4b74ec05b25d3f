// NE header, segment table and name tables.
#include "formats/NeInfo.h"

#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"

namespace ostrel {

bool clsNE_Info::ReadInfo(ReadContext& ctx) {
    clsFile& file = ctx.file;
    ClearModule();
    icon_library_ = false;
    version_offset_ = -1;
    header_.Clear();
    segments_.clear();
    resource_shift_ = 0;
    resource_types_.clear();
    resources_.clear();
    return RunReadStages(ctx, {{"Header", [&] { ReadHeader(ctx, header_.Bytes()); }},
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
    const uint16_t count = header_.Word<ne::kSegmentCount>();
    const int64_t table = TableOffset<ne::kSegmentTable>();
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t raw[ne::kSegmentRecord] = {};
        const int64_t record = table + ne::kSegmentRecord * i;
        if (file.MemoryCopy(raw, record, sizeof raw) != 0) break;
        Segment s;
        s.record_offset = record;
        s.sector = Le16(raw, ne::kSegmentSector);
        s.length = Le16(raw, ne::kSegmentLength);
        s.flags = Le16(raw, ne::kSegmentFlags);
        s.min_alloc = Le16(raw, ne::kSegmentMinAlloc);
        segments_.push_back(s);
    }
}

std::string clsNE_Info::SectionName(int index) const {
    const Segment* s = AtPosition(segments_, index);
    if (!s) return "n/a";
    return (s->flags & 7) != 0 ? "data" : "code";
}

int64_t clsNE_Info::SectionOffset(int index) const {
    const Segment* s = AtPosition(segments_, index);
    return s ? ShiftedUnits(s->sector, header_.Word<ne::kAlignShift>()) : 0;
}

int64_t clsNE_Info::SectionSize(int index) const {
    const Segment* s = AtPosition(segments_, index);
    return s ? s->length : 0;
}

int64_t clsNE_Info::SegmentRecordOffset(int index) const {
    const Segment* s = AtPosition(segments_, index);
    return s ? s->record_offset : -1;
}

bool clsNE_Info::SectionInFile(int index, int64_t file_size) const {
    const int64_t offset = SectionOffset(index);
    return offset >= 0 && offset <= file_size && SectionSize(index) <= file_size - offset;
}

std::string clsNE_Info::SectionFlags(int index) const {
    const Segment* s = AtPosition(segments_, index);
    if (!s) return {};
    std::string out;
    if (s->flags & 0x10) out += " / moveable";
    if (s->flags & 0x40) out += " / preload";
    if (s->flags & 0x100) out += " / prelocinfo";
    if (s->flags & 0xF000) out += " / discard";
    return out.empty() ? out : out.substr(3);
}

// ---- Names ----

void clsNE_Info::ReadExports(clsFile& file, const AnsiCodec& ansi) {
    int64_t pos = TableOffset<ne::kResidentNames>();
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
            const int64_t length = 1 + static_cast<int64_t>(name->size());
            exports_.push_back({ansi.Decode(*name), 0, pos, length});
            pos += length;
        }
        return;
    }

    // Entries: length byte, characters, 16-bit ordinal; a length of 0 ends the table.
    auto read_table = [&](int64_t at, const char* suffix) {
        while (exports_.size() < kMaxTableEntries) {
            const auto name = CountedName(file, at);
            if (!name || name->empty()) break;
            const int64_t entry = at;
            at += 1 + static_cast<int64_t>(name->size());
            exports_.push_back({ansi.Decode(*name) + suffix, file.U16(at), entry, at + 2 - entry});
            at += 2;
        }
    };
    read_table(pos + 2, "");  // behind the module name's ordinal

    // The non-resident table opens with the module description, which is skipped.
    // An offset of 0 means the file has no such table.
    const int64_t nonresident = header_.Dword<ne::kNonResidentNames>();
    if (nonresident == 0) return;
    const auto description = CountedName(file, nonresident);
    if (!description || description->empty()) return;
    read_table(nonresident + 1 + static_cast<int64_t>(description->size()) + 2, "-nres");
}

void clsNE_Info::ReadImports(clsFile& file, const AnsiCodec& ansi) {
    // Module references past the end of the file are not read (they would all name
    // the module at offset 0 of the imported names).
    const uint16_t count = header_.Word<ne::kModuleRefCount>();
    const int64_t refs = TableOffset<ne::kModuleRefTable>();
    const int64_t names = TableOffset<ne::kImportedNames>();
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t raw[ne::kModuleRefRecord] = {};
        const int64_t reference = refs + ne::kModuleRefRecord * i;
        if (file.MemoryCopy(raw, reference, sizeof raw) != 0) break;
        const int64_t at = names + Le16(raw);
        const auto name = CountedName(file, at);
        imports_.push_back(name ? ansi.Decode(*name) : std::string());
        import_places_.push_back({reference, ne::kModuleRefRecord, name ? at : -1,
                                  name ? 1 + static_cast<int64_t>(name->size()) : 0});
    }
}

// ---- Header texts ----

std::string clsNE_Info::OSVersion() const {
    std::string os;
    const uint8_t target = header_.Byte<ne::kTargetOS>();
    switch (target) {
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
            os = "<unknown> (" + std::to_string(target) + ")";
    }
    return os + ", SDK Version " + std::to_string(header_.Byte<ne::kSdkVersion>()) + "." +
           std::to_string(header_.Byte<ne::kSdkRevision>());
}

std::string clsNE_Info::LinkerVersion() const {
    return std::to_string(header_.Byte<ne::kLinkerVersion>()) + "." +
           std::to_string(header_.Byte<ne::kLinkerRevision>());
}

std::string clsNE_Info::Checksum() const {
    return Hex0x(header_.Dword<ne::kChecksum>());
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
    const uint16_t flags = header_.Word<ne::kModuleFlags>();
    std::string out;
    for (const auto& [mask, text] : kTests) {
        if (!(flags & mask)) continue;
        out += " / ";
        out += text;
    }
    return out.empty() ? out : out.substr(3);
}

}  // namespace ostrel
