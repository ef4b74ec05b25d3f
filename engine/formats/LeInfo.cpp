// LE/LX header, object table and name tables.
#include "formats/LeInfo.h"

#include <new>

#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"

namespace ostrel {

namespace {
constexpr int kObjectTable = 0x40, kObjectCount = 0x44;
constexpr int kResourceTable = 0x50, kResourceCount = 0x54;
constexpr int kResidentNames = 0x58;
constexpr int kImportModules = 0x70, kImportModuleCount = 0x74, kImportProcedures = 0x78;
constexpr int kNonResidentNames = 0x88, kNonResidentSize = 0x8C;
constexpr int kVersionResource = 0xB8;
constexpr size_t kObjectRecord = 24;

template <typename List>
bool Valid(const List& list, int index) {
    return index >= 1 && static_cast<size_t>(index) <= list.size();
}
}  // namespace

bool clsLE_Info::ReadInfo(ReadContext& ctx) {
    clsFile& file = ctx.file;
    header_.fill(0);
    objects_.clear();
    imports_.clear();
    exports_.clear();
    resources_.clear();
    resource_types_.clear();
    version_.Clear();
    return RunReadStages(ctx, {{"Header",
                                [&] {
                                    header_offset_ = ctx.dos.NewHeaderOffset();
                                    file.CopyZeroFilled(header_offset_, header_);
                                }},
                               {"Objects", [&] { ReadObjects(file); }},
                               {"Imports", [&] { ReadImports(file, ctx.ansi); }},
                               {"Exports", [&] { ReadExports(file, ctx.ansi); }},
                               {"Resources", [&] { ReadResources(file); }},
                               {"Versioninfo", [&] { ReadVersion(file); }}});
}

// ---- Objects ----

void clsLE_Info::ReadObjects(clsFile& file) {
    // The count is 32-bit: only records that lie inside the file are taken.
    const uint32_t count = Dword(kObjectCount);
    int64_t pos = header_offset_ + Dword(kObjectTable);
    for (uint32_t i = 0; i < count && objects_.size() < kMaxTableEntries; ++i) {
        uint8_t raw[kObjectRecord] = {};
        if (file.MemoryCopy(raw, pos, sizeof raw) != 0) break;
        auto dword = [&raw](int at) { return Le32(raw, at); };
        objects_.push_back({dword(0), dword(4), dword(8), dword(12), dword(16)});
        pos += kObjectRecord;
    }
}

std::string clsLE_Info::ObjectIndex(int index) const {
    if (!Valid(objects_, index)) return "n/a";
    const Object& o = objects_[static_cast<size_t>(index) - 1];
    return std::to_string(o.page_index) + " (" + std::to_string(o.page_count) + " Entries)";
}

uint32_t clsLE_Info::ObjectOffset(int index) const {
    return Valid(objects_, index) ? objects_[static_cast<size_t>(index) - 1].base : 0;
}

uint32_t clsLE_Info::ObjectSize(int index) const {
    return Valid(objects_, index) ? objects_[static_cast<size_t>(index) - 1].virtual_size : 0;
}

uint32_t clsLE_Info::ObjectPageIndex(int index) const {
    return Valid(objects_, index) ? objects_[static_cast<size_t>(index) - 1].page_index : 0;
}

uint32_t clsLE_Info::ObjectPageCount(int index) const {
    return Valid(objects_, index) ? objects_[static_cast<size_t>(index) - 1].page_count : 0;
}

std::string clsLE_Info::ObjectFlags(int index) const {
    if (!Valid(objects_, index)) return {};
    const uint32_t flags = objects_[static_cast<size_t>(index) - 1].flags;
    std::string out;
    if (flags & 1) out += " / Readable";
    if (flags & 2) out += " / Writedable";
    if (flags & 4) out += " / Executedable";
    if (flags & 8) out += " / Resource";
    return out.empty() ? out : out.substr(3);
}

// ---- Names ----

void clsLE_Info::ReadImports(clsFile& file, const AnsiCodec& ansi) {
    const uint32_t count = Dword(kImportModuleCount);
    int64_t pos = header_offset_ + Dword(kImportModules);
    for (uint32_t i = 0; i < count && imports_.size() < kMaxTableEntries; ++i) {
        if (pos >= file.FileSize()) break;
        // Names of 1 to 8 characters are taken; any other length gives an empty
        // name, and the next entry still starts behind this one's characters.
        const uint8_t length = file.U8(pos);
        std::string name;
        if (length >= 1 && length <= 8) {
            const auto raw = CountedName(file, pos);
            if (raw) name = ansi.Decode(*raw);
        }
        imports_.push_back(std::move(name));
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
            pos += 1 + static_cast<int64_t>(raw->size());
            if (!first) {
                // Rows of the list are tab-separated: NULs are dropped, tabs become blanks.
                std::string name;
                for (char c : *raw) {
                    if (c == '\0') continue;
                    name += c == '\t' ? ' ' : c;
                }
                exports_.push_back({ansi.Decode(name), file.U16(pos)});
            }
            pos += 2;
        }
    };
    // The resident table lies inside the loader section; an offset of 0 means none.
    if (Dword(kResidentNames) != 0)
        read_table(header_offset_ + Dword(kResidentNames), file.FileSize());

    const auto size = static_cast<int32_t>(Dword(kNonResidentSize));
    const int64_t start = Dword(kNonResidentNames);
    if (size <= 0 || start == Dword(kVersionResource)) return;
    read_table(start, start + size);
}

std::string clsLE_Info::Import_Name(int index) const {
    return Valid(imports_, index) ? imports_[static_cast<size_t>(index) - 1] : "n/a";
}

std::string clsLE_Info::Export_Name(int index) const {
    return Valid(exports_, index) ? exports_[static_cast<size_t>(index) - 1].name : "n/a";
}

uint16_t clsLE_Info::Export_Ordinal(int index) const {
    return Valid(exports_, index) ? exports_[static_cast<size_t>(index) - 1].ordinal : 0;
}

// ---- Header texts ----

std::string clsLE_Info::OSType() const {
    switch (Word(0x0A)) {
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
    switch (Byte(0x02)) {
        case 0:
            return "Little Endian Byte Ordering";
        case 1:
            return "Big Endian Byte Ordering";
        default:
            return {};
    }
}

std::string clsLE_Info::WordOrd() const {
    switch (Byte(0x03)) {
        case 0:
            return "Little Endian Word Ordering";
        case 1:
            return "Big Endian Word Ordering";
        default:
            return {};
    }
}

std::string clsLE_Info::CPUType() const {
    switch (Word(0x08)) {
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
    const uint32_t flags = Dword(0x10);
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
    return "Offset: 0x" + Hex(static_cast<uint64_t>(header_offset_ + Dword(kResourceTable))) +
           "; Entries: " + std::to_string(Dword(kResourceCount));
}

std::string clsLE_Info::ImportInfo() const {
    return "Offset: 0x" + Hex(static_cast<uint64_t>(header_offset_ + Dword(kImportModules))) +
           "; Entries: " + std::to_string(Dword(kImportModuleCount)) +
           "; Procedures: " + Hex(static_cast<uint64_t>(header_offset_ + Dword(kImportProcedures)));
}

}  // namespace ostrel
