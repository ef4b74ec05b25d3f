// The COFF symbol table and its string table, which the file header points to in
// object-like images (MinGW keeps them); section names "/n" name a string there.
#include <algorithm>
#include <memory>

#include "core/Diagnostics.h"
#include "core/ReadOnce.h"
#include "core/Text.h"
#include "pe/ImageDirectories.h"

namespace ostrel {

namespace {

constexpr int64_t kMaxNameLength = 512;

int64_t CoffHeader(const clsPE_Info& pe) {
    return pe.OptionalHeaderOffset() - pe::kFileHeaderSize;
}

}  // namespace

std::string StoredName(ByteView file, int64_t offset, int64_t limit, int64_t* stored) {
    int64_t size = 0;
    std::string out;
    for (const uint8_t b : file.Sub(offset, limit).Bytes()) {
        ++size;
        if (b == 0) break;
        // A TAB would split the row where it is written as TAB-separated text.
        AppendUtf8(out, b == '\t' ? ' ' : b);
    }
    if (stored) *stored = size;
    return out;
}

std::optional<uint64_t> CoffStringTableOffset(const clsPE_Info& pe, ByteView file) {
    const int64_t coff = CoffHeader(pe);
    const uint64_t symbols = file.ReadOrZero<uint32_t>(coff + pe::kPointerToSymbolTable);
    if (symbols == 0) return std::nullopt;
    return symbols +
           uint64_t{file.ReadOrZero<uint32_t>(coff + pe::kNumberOfSymbols)} * pe::kSymbolSize;
}

int64_t LongNameIndex(const uint8_t* name, int64_t size) {
    if (size < 2 || name[0] != '/') return -1;
    int64_t index = 0;
    int digits = 0;
    for (int64_t i = 1; i < size && name[i] != 0; ++i, ++digits) {
        if (name[i] < '0' || name[i] > '9') return -1;
        index = index * 10 + (name[i] - '0');
    }
    return digits == 0 ? -1 : index;
}

std::optional<int64_t> LongSectionNameOffset(const clsPE_Info& pe, ByteView file,
                                             const SectionRecord& section) {
    const int64_t index = LongNameIndex(section.raw.data(), pe::kSectionNameSize);
    if (index < 0) return std::nullopt;
    const std::optional<uint64_t> strings = CoffStringTableOffset(pe, file);
    if (!strings) return std::nullopt;
    const uint64_t at = *strings + static_cast<uint64_t>(index);
    if (at >= static_cast<uint64_t>(file.Size())) return std::nullopt;
    return static_cast<int64_t>(at);
}

std::optional<LongSectionName> ReadLongSectionName(const clsPE_Info& pe, ByteView file,
                                                   const SectionRecord& section) {
    const std::optional<int64_t> at = LongSectionNameOffset(pe, file, section);
    if (!at) return std::nullopt;
    LongSectionName out;
    out.offset = *at;
    out.name = StoredName(file, *at, kMaxLongSectionName, &out.length);
    if (out.name.empty()) return std::nullopt;
    return out;
}

std::string StorageClassText(uint8_t storage_class) {
    switch (storage_class) {
        case 0:
            return "NULL";
        case 1:
            return "AUTOMATIC";
        case 2:
            return "EXTERNAL";
        case 3:
            return "STATIC";
        case 4:
            return "REGISTER";
        case 5:
            return "EXTERNAL_DEF";
        case 6:
            return "LABEL";
        case 7:
            return "UNDEFINED_LABEL";
        case 8:
            return "MEMBER_OF_STRUCT";
        case 9:
            return "ARGUMENT";
        case 10:
            return "STRUCT_TAG";
        case 11:
            return "MEMBER_OF_UNION";
        case 12:
            return "UNION_TAG";
        case 13:
            return "TYPE_DEFINITION";
        case 14:
            return "UNDEFINED_STATIC";
        case 15:
            return "ENUM_TAG";
        case 16:
            return "MEMBER_OF_ENUM";
        case 17:
            return "REGISTER_PARAM";
        case 18:
            return "BIT_FIELD";
        case 100:
            return "BLOCK";
        case 101:
            return "FUNCTION";
        case 102:
            return "END_OF_STRUCT";
        case 103:
            return "FILE";
        case 104:
            return "SECTION";
        case 105:
            return "WEAK_EXTERNAL";
        case 107:
            return "CLR_TOKEN";
        case 255:
            return "END_OF_FUNCTION";
        default:
            return "class " + std::to_string(storage_class);
    }
}

std::string SymbolSectionText(int16_t section) {
    switch (section) {
        case 0:
            return "UNDEFINED";
        case -1:
            return "ABSOLUTE";
        case -2:
            return "DEBUG";
        default:
            return std::to_string(section);
    }
}

static ReaderRuns coff_symbol_runs("COFF symbols");

std::vector<CoffSymbol> ReadCoffSymbols(const clsPE_Info& pe, ByteView file,
                                        Diagnostics* diagnostics) {
    coff_symbol_runs.Count();
    std::vector<CoffSymbol> symbols;
    const int64_t coff = CoffHeader(pe);
    const int64_t table = file.ReadOrZero<uint32_t>(coff + pe::kPointerToSymbolTable);
    const int64_t stored = file.ReadOrZero<uint32_t>(coff + pe::kNumberOfSymbols);
    if (table == 0 || stored == 0) return symbols;
    // No more records than lie in the file.
    const int64_t fit = table < file.Size() ? (file.Size() - table) / pe::kSymbolSize : 0;
    const int64_t count = std::min(stored, fit);
    if (count < stored && diagnostics)
        diagnostics->Add(Diagnostic::Note(DiagnosticKind::Damage,
                                          "COFF symbol table: " + std::to_string(stored) +
                                              " symbols, " + std::to_string(count) +
                                              " of them in the file",
                                          table));
    const int64_t strings = table + stored * pe::kSymbolSize;
    const int64_t strings_size = file.ReadOrZero<uint32_t>(strings);
    int64_t text_left = (int64_t{1} << 20) + 2 * file.Size();
    symbols.reserve(static_cast<size_t>(count));
    int aux_left = 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t at = table + i * pe::kSymbolSize;
        CoffSymbol s;
        s.offset = at;
        s.index = static_cast<uint32_t>(i);
        if (aux_left > 0) {
            --aux_left;
            s.aux = true;
            symbols.push_back(std::move(s));
            continue;
        }
        if (file.ReadOrZero<uint32_t>(at) == 0) {
            // A long name: an offset into the string table (which counts its own
            // 4-byte size field).
            const int64_t offset = file.ReadOrZero<uint32_t>(at + 4);
            if (offset >= 4 && (strings_size == 0 || offset < strings_size)) {
                s.name_offset = strings + offset;
                s.name = StoredName(file, s.name_offset, std::min(kMaxNameLength, text_left),
                                    &s.name_length);
                text_left -= s.name_length;
            }
        } else {
            s.name = StoredName(file, at, 8, nullptr);
        }
        s.value = file.ReadOrZero<uint32_t>(at + 8);
        s.section = static_cast<int16_t>(file.ReadOrZero<uint16_t>(at + 12));
        s.type = file.ReadOrZero<uint16_t>(at + 14);
        s.storage_class = file.ReadOrZero<uint8_t>(at + 16);
        s.aux_count = file.ReadOrZero<uint8_t>(at + 17);
        aux_left = s.aux_count;
        symbols.push_back(std::move(s));
    }
    return symbols;
}

static ReaderRuns forwarder_runs("export forwarders");

std::vector<ExportForwarder> ReadExportForwarders(const clsPE_Info& pe, ByteView file) {
    forwarder_runs.Count();
    std::vector<ExportForwarder> forwarders;
    const uint64_t start = pe.Directory_VA(pe::kExportDirectory);
    const uint64_t end = start + pe.Directory_Size(pe::kExportDirectory);
    if (start == 0 || end == start) return forwarders;
    int64_t text_left = (int64_t{1} << 20) + 2 * file.Size();
    const std::vector<uint32_t>& rvas = pe.ExportAddresses();
    for (size_t i = 0; i < rvas.size(); ++i) {
        // An address inside the export directory is the text of a forwarder.
        if (rvas[i] < start || rvas[i] >= end) continue;
        ExportForwarder f;
        f.slot = static_cast<uint32_t>(i);
        f.ordinal = pe.ExportBase() + f.slot;
        f.offset = pe.FindRvaOffset(rvas[i]);
        f.forwarder = StoredName(file, f.offset, std::min(kMaxNameLength, text_left), &f.length);
        text_left -= f.length;
        forwarders.push_back(std::move(f));
    }
    return forwarders;
}

}  // namespace ostrel
