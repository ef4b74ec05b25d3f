// LE/LX header, object table and name tables.
#include "formats/LeInfo.h"

#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"

namespace ostrel {

bool clsLE_Info::ReadInfo(ReadContext& ctx) {
    clsFile& file = ctx.file;
    ClearModule();
    header_.Clear();
    objects_.clear();
    resources_.clear();
    resource_types_.clear();
    return RunReadStages(ctx, {{"Header", [&] { ReadHeader(ctx, header_.Bytes()); }},
                               {"Objects", [&] { ReadObjects(file); }},
                               {"Imports", [&] { ReadImports(file, ctx.ansi); }},
                               {"Exports", [&] { ReadExports(file, ctx.ansi); }},
                               {"Resources", [&] { ReadResources(file); }},
                               {"Versioninfo", [&] { ReadVersion(file); }}});
}

// ---- Objects ----

void clsLE_Info::ReadObjects(clsFile& file) {
    // The count is 32-bit: only records that lie inside the file are taken.
    const uint32_t count = header_.Dword<le::kObjectCount>();
    int64_t pos = TableOffset<le::kObjectTable>();
    for (uint32_t i = 0; i < count && objects_.size() < kMaxTableEntries; ++i) {
        uint8_t raw[le::kObjectRecord] = {};
        if (file.MemoryCopy(raw, pos, sizeof raw) != 0) break;
        objects_.push_back({Le32(raw, le::kObjectVirtualSize), Le32(raw, le::kObjectBase),
                            Le32(raw, le::kObjectFlags), Le32(raw, le::kObjectPageIndex),
                            Le32(raw, le::kObjectPageCount), pos});
        pos += le::kObjectRecord;
    }
}

std::string clsLE_Info::ObjectIndex(int index) const {
    const Object* o = AtPosition(objects_, index);
    if (!o) return "n/a";
    return std::to_string(o->page_index) + " (" + std::to_string(o->page_count) + " Entries)";
}

int64_t clsLE_Info::ObjectRecordOffset(int index) const {
    const Object* o = AtPosition(objects_, index);
    return o ? o->record_offset : -1;
}

uint32_t clsLE_Info::ObjectOffset(int index) const {
    const Object* o = AtPosition(objects_, index);
    return o ? o->base : 0;
}

uint32_t clsLE_Info::ObjectSize(int index) const {
    const Object* o = AtPosition(objects_, index);
    return o ? o->virtual_size : 0;
}

uint32_t clsLE_Info::ObjectPageIndex(int index) const {
    const Object* o = AtPosition(objects_, index);
    return o ? o->page_index : 0;
}

uint32_t clsLE_Info::ObjectPageCount(int index) const {
    const Object* o = AtPosition(objects_, index);
    return o ? o->page_count : 0;
}

std::string clsLE_Info::ObjectFlags(int index) const {
    const Object* o = AtPosition(objects_, index);
    if (!o) return {};
    const uint32_t flags = o->flags;
    std::string out;
    if (flags & 1) out += " / Readable";
    if (flags & 2) out += " / Writedable";
    if (flags & 4) out += " / Executedable";
    if (flags & 8) out += " / Resource";
    return out.empty() ? out : out.substr(3);
}

// ---- Names ----

void clsLE_Info::ReadImports(clsFile& file, const AnsiCodec& ansi) {
    const uint32_t count = header_.Dword<le::kImportModuleCount>();
    int64_t pos = TableOffset<le::kImportModules>();
    for (uint32_t i = 0; i < count && imports_.size() < kMaxTableEntries; ++i) {
        if (pos >= file.FileSize()) break;
        // Names of 1 to 8 characters are taken; any other length gives an empty
        // name, and the next entry still starts behind this one's characters.
        const uint8_t length = file.U8(pos);
        std::string name;
        ImportPlace place;
        if (length >= 1 && length <= 8) {
            const auto raw = CountedName(file, pos);
            if (raw) {
                name = ansi.Decode(*raw);
                place.name_offset = pos;
                place.name_length = 1 + int64_t{length};
            }
        }
        imports_.push_back(std::move(name));
        import_places_.push_back(place);
        pos += 1 + int64_t{length};
    }
}

void clsLE_Info::ReadExports(clsFile& file, const AnsiCodec& ansi) {
    // Entries: length byte, characters, 16-bit ordinal; a length of 0 ends a table.
    // The first entry of each table names the module (resident: its name,
    // non-resident: its description) and is no export.
    auto read_table = [&](int64_t pos, int64_t end) {
        for (bool first = true; pos <= end && exports_.size() < kMaxTableEntries; first = false) {
            const auto raw = CountedName(file, pos);
            if (!raw || raw->empty()) break;
            const int64_t entry = pos;
            pos += 1 + static_cast<int64_t>(raw->size());
            if (!first) {
                // Rows of the list are tab-separated: NULs are dropped, tabs become blanks.
                std::string name;
                for (char c : *raw) {
                    if (c == '\0') continue;
                    name += c == '\t' ? ' ' : c;
                }
                exports_.push_back({ansi.Decode(name), file.U16(pos), entry, pos + 2 - entry});
            }
            pos += 2;
        }
    };
    // The resident table lies inside the loader section; an offset of 0 means none.
    if (header_.Dword<le::kResidentNames>() != 0)
        read_table(TableOffset<le::kResidentNames>(), file.FileSize());

    const auto size = static_cast<int32_t>(header_.Dword<le::kNonResidentSize>());
    const int64_t start = header_.Dword<le::kNonResidentNames>();
    if (size <= 0 || start == header_.Dword<le::kVersionResource>()) return;
    read_table(start, start + size);
}

// ---- Header texts ----

std::string clsLE_Info::OSType() const {
    switch (header_.Word<le::kOsType>()) {
        case 1:
            return "OS/2 (default)";
        case 2:
            return "Windows";
        case 3:
            return "DOS 4.x";
        case 4:
            return "Windows 386";
        default:
            return "<unknown>";
    }
}

std::string clsLE_Info::ByteOrd() const {
    switch (header_.Byte<le::kByteOrder>()) {
        case 0:
            return "Little Endian Byte Ordering";
        case 1:
            return "Big Endian Byte Ordering";
        default:
            return {};
    }
}

std::string clsLE_Info::WordOrd() const {
    switch (header_.Byte<le::kWordOrder>()) {
        case 0:
            return "Little Endian Word Ordering";
        case 1:
            return "Big Endian Word Ordering";
        default:
            return {};
    }
}

std::string clsLE_Info::CPUType() const {
    switch (header_.Word<le::kCpuType>()) {
        case 1:
            return "80286  or  upwardly  compatible";
        case 2:
            return "80386  or  upwardly  compatible";
        case 3:
            return "80486  or  upwardly  compatible";
        default:
            return "<unknown>";
    }
}

std::string clsLE_Info::ModuleFlags() const {
    const uint32_t flags = header_.Dword<le::kModuleFlags>();
    static constexpr std::pair<uint32_t, const char*> kTests[] = {
        {4, "Per-Process Library Initialization"},
        {0x10, "Internal fixups for the  module have been applied"},
        {0x20, "External fixups for the  module have been applied"},
        {0x100, "Incompatible with PM windowing"},
        {0x200, "Compatible with PM windowing"},
        {0x300, "Uses PM windowing API"},
        {0x2000, "Module is not loadable"},
    };
    std::string out;
    auto add = [&out](const char* text) {
        out += " \\ ";
        out += text;
    };
    for (const auto& [mask, text] : kTests)
        if (flags & mask) add(text);
    if (flags > 0x7FFF) add("Library module");
    if (flags & 0x18000) add("Protected Memory Library module");
    if (flags & 0x20000) add("Physical Device Driver module");
    if (flags & 0x28000) add("Virtual Device Driver module");
    if (flags & 0x40000000) add("Per-process Library Termination");
    return out.empty() ? out : out.substr(3);
}

std::string clsLE_Info::RessourceInfo() const {
    return "Offset: 0x" + Hex(static_cast<uint64_t>(TableOffset<le::kResourceTable>())) +
           "; Entries: " + std::to_string(header_.Dword<le::kResourceCount>());
}

std::string clsLE_Info::ImportInfo() const {
    return "Offset: 0x" + Hex(static_cast<uint64_t>(TableOffset<le::kImportModules>())) +
           "; Entries: " + std::to_string(header_.Dword<le::kImportModuleCount>()) +
           "; Procedures: " + Hex(static_cast<uint64_t>(TableOffset<le::kImportProcedures>()));
}

}  // namespace ostrel
