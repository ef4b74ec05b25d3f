// The data directory table, the section table and RVA conversion.
#include <algorithm>
#include <utility>

#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

const DataDirectory kEmptyDirectory{};

}  // namespace

// ---- Data directories ------------------------------------------------------------

void clsPE_Info::ReadDataDirectories(int64_t first_entry) {
    directories_.clear();
    // Entries behind the end of the file read as empty, so only those inside it
    // are kept (and no more than kMaxDirectoryEntries).
    const int64_t room =
        std::max<int64_t>(0, (ctx_.file.FileSize() - first_entry) / pe::kDirectoryEntrySize);
    const int64_t keep =
        std::min<int64_t>({int64_t{number_of_rva_and_sizes_}, int64_t{kMaxDirectoryEntries}, room});
    directories_.resize(static_cast<size_t>(std::max<int64_t>(0, keep)));
    for (size_t i = 0; i < directories_.size(); ++i) {
        uint8_t raw[pe::kDirectoryEntrySize] = {};
        ctx_.file.MemoryCopy(raw, first_entry + pe::kDirectoryEntrySize * static_cast<int64_t>(i),
                             pe::kDirectoryEntrySize);
        directories_[i] =
            DataDirectory{Le32(raw, pe::kDirectoryAddress), Le32(raw, pe::kDirectorySize)};
    }
}

const DataDirectory& clsPE_Info::Directory(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(directories_.size())) return kEmptyDirectory;
    return directories_[static_cast<size_t>(index)];
}

std::string DirectoryNameText(int64_t index) {
    static constexpr const char* kNames[] = {
        "Exports",
        "Imports",
        "Resources",
        "Exceptions",
        "Security",
        "Base Relocation Table",
        "Debug",
        "Copyright",
        "Globalptr",
        "TLS",
        "Load Configuration",
        "Bound Imports",
        "IAT",
        "Delay Imports",
        ".NET Metadata",
    };
    if (index >= 0 && index < static_cast<int64_t>(std::size(kNames)))
        return kNames[static_cast<size_t>(index)];
    return "<unknown " + std::to_string(index) + ">";
}

std::string clsPE_Info::Directory_Name(int64_t index) const {
    return DirectoryNameText(index);
}

int64_t clsPE_Info::DirectoryDataOffset(int64_t index) const {
    const DataDirectory& d = Directory(index);
    // The certificate table is addressed by file offset.
    if (index == pe::kSecurityDirectory) return d.va;
    return RvaToOffset(d.va);
}

int64_t clsPE_Info::Directory_FileOffset(int64_t index) const {
    return std::max<int64_t>(0, DirectoryDataOffset(index));
}

HexContent clsPE_Info::DirectoryRange(int64_t index) const {
    const int64_t offset = DirectoryDataOffset(index);
    if (offset < 0) return HexContent{};
    return FileRange(offset, Directory_Size(index));
}

int64_t clsPE_Info::DirectoryArrayCopy(int64_t index, std::vector<uint8_t>& out) const {
    const int64_t offset = DirectoryDataOffset(index);
    if (offset < 0) {
        out.clear();
        return Directory_Size(index);
    }
    return CopyRange(offset, Directory_Size(index), out);
}

// ---- Sections --------------------------------------------------------------------

std::string SectionNameText(const uint8_t (&name)[pe::kSectionNameSize]) {
    size_t length = 0;
    while (length < pe::kSectionNameSize && name[length] != 0)
        ++length;
    return TrimBlanks(ByteCharsText(std::string_view(reinterpret_cast<const char*>(name), length)));
}

void clsPE_Info::EnumSections() {
    sections_.clear();
    // Every header of the count is read; the bytes of a table that runs off the end
    // of the file read as zero, as the loader sees them (such sections span nothing).
    sections_.reserve(number_of_sections_);
    std::vector<MappedSection> mapped;
    mapped.reserve(number_of_sections_);
    for (int64_t i = 0; i < number_of_sections_; ++i) {
        SectionRecord s;
        ctx_.file.CopyZeroFilled(section_table_offset_ + pe::kSectionHeaderSize * i, s.raw);
        uint8_t name[pe::kSectionNameSize];
        std::copy_n(s.raw.begin(), pe::kSectionNameSize, name);
        s.name = SectionNameText(name);
        s.virtual_size = Le32(s.raw, pe::kSectionVirtualSize);
        s.virtual_address = Le32(s.raw, pe::kSectionVirtualAddress);
        s.size_of_raw_data = Le32(s.raw, pe::kSectionSizeOfRawData);
        s.pointer_to_raw_data = Le32(s.raw, pe::kSectionPointerToRawData);
        s.characteristics = Le32(s.raw, pe::kSectionCharacteristics);
        mapped.push_back(
            {s.virtual_address, s.virtual_size, s.size_of_raw_data, s.pointer_to_raw_data});
        sections_.push_back(std::move(s));
    }
    rva_map_ = RvaMap(std::move(mapped), size_of_headers_, section_alignment_, file_alignment_);
}

int64_t clsPE_Info::FindRvaOffset(uint64_t rva) const {
    return rva_map_.Map(rva);
}

int64_t clsPE_Info::RvaToOffset(uint64_t rva) const {
    const int64_t offset = rva_map_.Map(rva);
    if (offset < 0 && sections_.empty() && !no_sections_shown_) {
        // Said once per reading and once per view, not once per conversion: a
        // damaged file converts thousands of addresses. It answers the view asked
        // for, so it comes with every view, not once per load.
        no_sections_shown_ = true;
        ctx_.diagnostics.Add(Diagnostic::Message(DiagnosticKind::Damage, "No Sections Loaded",
                                                 kDefaultTitle, MsgIcon::Information)
                                 .EachTime());
    }
    return offset;
}

const SectionRecord* clsPE_Info::Section(int position) const {
    if (position < 1 || static_cast<size_t>(position) > sections_.size()) return nullptr;
    return &sections_[static_cast<size_t>(position) - 1];
}

std::string clsPE_Info::SectionName(int position) const {
    const SectionRecord* s = Section(position);
    return s ? s->name : "<NN>";
}

int64_t clsPE_Info::SectionOffset(int position) const {
    const SectionRecord* s = Section(position);
    return s ? int64_t{s->pointer_to_raw_data} : -1;
}

int64_t clsPE_Info::SectionSize(int position) const {
    const SectionRecord* s = Section(position);
    return s ? int64_t{s->size_of_raw_data} : -1;
}

std::string SectionFlagsText(uint32_t c) {
    std::string out;
    auto add = [&out](bool set, const char* text) {
        if (!set) return;
        out += text;
        out += " / ";
    };
    static constexpr std::pair<uint32_t, const char*> kLow[] = {
        {0x00000008, "Type no pad"},
        {0x00000020, "Contains executable code"},
        {0x00000040, "Contains Initialized Data"},
        {0x00000080, "Contains Uninitialized Data"},
        {0x00000100, "Contains other data"},
        {0x00000200, "Contains info data"},
        {0x00000800, "Contains remove data"},
        {0x00001000, "Contains COMDAT data"},
        {0x00002000, "Purgeable"},
        {0x00008000, "Fardata"},
        {0x00020000, "16 Bit"},
        {0x00040000, "Locked"},
        {0x00080000, "Preload"},
    };
    for (const auto& [bit, text] : kLow)
        add((c & bit) != 0, text);
    static constexpr const char* kAlign[] = {"Align 1 byte",  "Align 2 bytes",  "Align 4 bytes",
                                             "Align 8 bytes", "Align 16 bytes", "Align 32 bytes",
                                             "Align 64 bytes"};
    const uint32_t align = (c >> 20) & 0xF;
    add(align >= 1 && align <= 7, align >= 1 && align <= 7 ? kAlign[align - 1] : "");
    static constexpr std::pair<uint32_t, const char*> kHigh[] = {
        {0x01000000, "Extended relocations"},
        {0x02000000, "Discardable"},
        {0x04000000, "Not cached"},
        {0x08000000, "Not paged"},
        {0x10000000, "Shared"},
        {0x20000000, "Can execute"},
        {0x40000000, "Can be read"},
        {0x80000000, "Can be written"},
    };
    for (const auto& [bit, text] : kHigh)
        add((c & bit) != 0, text);
    if (!out.empty()) out.resize(out.size() - 3);
    return out;
}

std::string clsPE_Info::SectionFlags(int position) const {
    const SectionRecord* s = Section(position);
    return s ? SectionFlagsText(s->characteristics) : std::string();
}

HexContent clsPE_Info::SectionRange(int position) const {
    const SectionRecord* s = Section(position);
    if (!s) return HexContent{};
    return FileRange(s->pointer_to_raw_data, s->size_of_raw_data);
}

int64_t clsPE_Info::SectionArrayCopy(int position, std::vector<uint8_t>& out) const {
    const SectionRecord* s = Section(position);
    if (!s) {
        out.clear();
        return 0;
    }
    return CopyRange(s->pointer_to_raw_data, s->size_of_raw_data, out);
}

}  // namespace ostrel
