// NE entry table, name tables and segment relocations.
#include "formats/NeTables.h"

#include <unordered_set>

#include "core/AnsiText.h"
#include "core/Diagnostics.h"
#include "core/Text.h"
#include "formats/ModuleTables.h"
#include "formats/NeInfo.h"

namespace ostrel {

namespace {

void Note(Diagnostics* diagnostics, std::string text, int64_t place) {
    if (diagnostics)
        diagnostics->Add(Diagnostic::Note(DiagnosticKind::Damage, std::move(text), place));
}

// A counted name of the file: the length byte and that many characters.
std::optional<std::string> Counted(ByteView file, int64_t pos) {
    const auto length = file.Read<uint8_t>(pos);
    if (!length) return std::nullopt;
    const ByteView chars = file.Sub(pos + 1, *length);
    if (chars.Size() != *length) return std::nullopt;
    return std::string(chars.Bytes().begin(), chars.Bytes().end());
}

std::string SegOffset(uint8_t segment, uint16_t offset) {
    return std::to_string(segment) + ":0x" + HexPadded(offset, 4);
}

}  // namespace

// ---- Entry table ----

const NeEntry* NeEntryTable::Find(uint16_t ordinal) const {
    for (const NeEntry& e : entries) {
        if (e.Unused() || e.ordinal != ordinal) continue;
        return &e;
    }
    return nullptr;
}

std::string NeEntryTable::EntryPoint(uint16_t ordinal) const {
    const NeEntry* e = Find(ordinal);
    return e ? SegOffset(e->segment, e->offset) : std::string();
}

NeEntryTable ReadNeEntryTable(ByteView file, int64_t header, Diagnostics* diagnostics) {
    NeEntryTable table;
    table.offset = header + file.ReadOrZero<uint16_t>(header + ne::kEntryTable);
    table.size = file.ReadOrZero<uint16_t>(header + ne::kEntryTableSize);
    // The table ends where the header says, or at the end of the file.
    const int64_t end = std::min(table.offset + table.size, file.Size());
    int64_t pos = table.offset;
    uint32_t ordinal = 1;
    // Every bundle takes at least one byte and each ordinal is 16-bit: both bound
    // the walk.
    while (pos + 2 <= end && ordinal <= 0xFFFF) {
        const uint8_t count = file.ReadOrZero<uint8_t>(pos);
        if (count == 0) break;
        const uint8_t type = file.ReadOrZero<uint8_t>(pos + 1);
        table.bundles.push_back({count, type, pos});
        const int bundle = static_cast<int>(table.bundles.size());
        pos += 2;
        if (type == ne::kBundleUnused) {
            NeEntry run;
            run.ordinal = static_cast<uint16_t>(ordinal);
            run.count = count;
            run.bundle = bundle;
            run.record_offset = pos - 2;
            run.record_length = 2;
            table.entries.push_back(run);
            ordinal += count;
            continue;
        }
        const int64_t size = type == ne::kBundleMovable ? ne::kMovableEntry : ne::kFixedEntry;
        for (int i = 0; i < count; ++i, ++ordinal) {
            if (pos + size > end || ordinal > 0xFFFF) {
                Note(diagnostics,
                     "NE entry table: bundle " + std::to_string(bundle) + " declares " +
                         std::to_string(count) + " entries, the table holds " + std::to_string(i),
                     pos);
                return table;
            }
            NeEntry e;
            e.ordinal = static_cast<uint16_t>(ordinal);
            e.type = type;
            e.bundle = bundle;
            e.record_offset = pos;
            e.record_length = size;
            e.flags = file.ReadOrZero<uint8_t>(pos);
            if (type == ne::kBundleMovable) {
                e.int3f[0] = file.ReadOrZero<uint8_t>(pos + 1);
                e.int3f[1] = file.ReadOrZero<uint8_t>(pos + 2);
                e.segment = file.ReadOrZero<uint8_t>(pos + 3);
                e.offset = file.ReadOrZero<uint16_t>(pos + 4);
            } else {
                e.segment = type;
                e.offset = file.ReadOrZero<uint16_t>(pos + 1);
            }
            table.entries.push_back(e);
            pos += size;
        }
    }
    return table;
}

std::string NeEntryTypeText(const NeEntry& e) {
    if (e.Unused()) return "unused";
    if (e.Movable()) return "movable";
    return e.type == 0xFE ? "constant" : "fixed";
}

std::string NeEntryFlagsText(uint8_t flags) {
    std::string out;
    if (flags & 1) out = "exported";
    if (flags & 2) out += out.empty() ? "shared data" : " / shared data";
    if (flags >> 3) {
        if (!out.empty()) out += " / ";
        out += std::to_string(flags >> 3) + " parameter words";
    }
    return out;
}

// ---- Name tables ----

std::vector<NeName> ReadNeNames(ByteView file, int64_t header, bool resident, const AnsiCodec& ansi,
                                Diagnostics* diagnostics) {
    std::vector<NeName> names;
    int64_t pos = 0, end = file.Size();
    if (resident) {
        pos = header + file.ReadOrZero<uint16_t>(header + ne::kResidentNames);
    } else {
        // A file offset, with the size the header gives; 0 means no table.
        pos = file.ReadOrZero<uint32_t>(header + ne::kNonResidentNames);
        if (pos == 0) return names;
        end = std::min(end, pos + file.ReadOrZero<uint16_t>(header + ne::kNonResidentSize));
    }
    bool icon_library = false;
    while (pos < end && names.size() < kMaxTableEntries) {
        const auto name = Counted(file, pos);
        if (!name) {
            Note(diagnostics,
                 "NE name table: the name at 0x" + Hex(pos) + " passes the end of the file", pos);
            break;
        }
        if (name->empty()) break;
        if (names.empty() && resident) icon_library = AsciiLower(*name) == "icl";
        NeName n;
        n.name = ansi.Decode(*name);
        n.offset = pos;
        pos += 1 + static_cast<int64_t>(name->size());
        // An icon library's names, its module name's too, have no ordinal behind them.
        if (!icon_library) {
            n.ordinal = file.ReadOrZero<uint16_t>(pos);
            pos += 2;
        }
        n.length = pos - n.offset;
        names.push_back(std::move(n));
    }
    return names;
}

// ---- Relocations ----

namespace {

// The longest chain a 64 KB segment can hold: one 2-byte place per two bytes.
constexpr size_t kMaxChain = 0x8000;
// Segments may share their data and records: the records and chain places read in
// one walk are capped, so a file cannot make the walk cost segments x records.
constexpr size_t kMaxRecords = size_t{1} << 20;
constexpr size_t kMaxPlaces = size_t{1} << 22;

void FollowChain(ByteView data, NeRelocation& r, size_t& places) {
    // The place patched holds the offset of the next place; 0xFFFF ends the chain.
    std::unordered_set<uint16_t> seen;
    uint16_t at = r.offset;
    for (;;) {
        if (!data.Contains(at, 1)) {
            r.chain_leaves = true;
            return;
        }
        if (!seen.insert(at).second) {
            r.chain_loops = true;
            return;
        }
        r.chain.push_back(at);
        if (r.Additive()) return;
        const auto next = data.Read<uint16_t>(at);
        if (!next) {
            r.chain_leaves = true;
            return;
        }
        if (*next == 0xFFFF) return;
        if (r.chain.size() >= kMaxChain || ++places >= kMaxPlaces) {
            r.chain_capped = true;
            return;
        }
        at = *next;
    }
}

}  // namespace

std::vector<NeSegmentRelocations> ReadNeRelocations(ByteView file, int64_t header,
                                                    Diagnostics* diagnostics, int only) {
    std::vector<NeSegmentRelocations> all;
    size_t records = 0, places = 0;
    const uint16_t count = file.ReadOrZero<uint16_t>(header + ne::kSegmentCount);
    const int64_t table = header + file.ReadOrZero<uint16_t>(header + ne::kSegmentTable);
    const uint16_t shift = file.ReadOrZero<uint16_t>(header + ne::kAlignShift);
    for (int i = 1; i <= count; ++i) {
        const int64_t record = table + (i - 1) * ne::kSegmentRecord;
        if (!file.Contains(record, ne::kSegmentRecord)) break;
        const uint16_t sector = file.ReadOrZero<uint16_t>(record + ne::kSegmentSector);
        const uint16_t length = file.ReadOrZero<uint16_t>(record + ne::kSegmentLength);
        const uint16_t flags = file.ReadOrZero<uint16_t>(record + ne::kSegmentFlags);
        if ((only != 0 && i != only) || sector == 0 || !(flags & ne::kSegmentRelocInfo)) continue;
        const int64_t start = ShiftedUnits(sector, shift);
        // A stored length of 0 stands for 64 KB.
        const int64_t size = length == 0 ? 0x10000 : length;
        if (start > file.Size() || size > file.Size() - start) {
            Note(diagnostics,
                 "NE segment " + std::to_string(i) + ": the data pass the end of the file", start);
            continue;
        }
        NeSegmentRelocations seg;
        seg.segment = i;
        seg.count_offset = start + size;
        const auto declared = file.Read<uint16_t>(seg.count_offset);
        if (!declared) {
            Note(diagnostics,
                 "NE segment " + std::to_string(i) +
                     ": the relocation count lies past the end of the file",
                 seg.count_offset);
            continue;
        }
        seg.declared = *declared;
        const ByteView data = file.Sub(start, size);
        int64_t pos = seg.count_offset + 2;
        for (uint16_t k = 0; k < seg.declared; ++k, pos += ne::kRelocationRecord) {
            if (records++ >= kMaxRecords) {
                Note(diagnostics,
                     "NE relocations: more than " + std::to_string(kMaxRecords) +
                         " records; the rest are not read",
                     pos);
                all.push_back(std::move(seg));
                return all;
            }
            if (!file.Contains(pos, ne::kRelocationRecord)) {
                Note(diagnostics,
                     "NE segment " + std::to_string(i) + ": " + std::to_string(seg.declared) +
                         " relocations declared, " + std::to_string(k) + " lie in the file",
                     pos);
                break;
            }
            NeRelocation r;
            r.record_offset = pos;
            r.source = file.ReadOrZero<uint8_t>(pos);
            r.flags = file.ReadOrZero<uint8_t>(pos + 1);
            r.offset = file.ReadOrZero<uint16_t>(pos + 2);
            for (int b = 0; b < 4; ++b)
                r.target[b] = file.ReadOrZero<uint8_t>(pos + 4 + b);
            FollowChain(data, r, places);
            if (r.chain_loops)
                Note(diagnostics,
                     "NE segment " + std::to_string(i) + ": the relocation chain at 0x" +
                         Hex(r.offset) + " loops",
                     pos);
            seg.records.push_back(std::move(r));
        }
        all.push_back(std::move(seg));
    }
    return all;
}

std::string NeRelocationSourceText(uint8_t source) {
    switch (source & 0x0F) {
        case 0:
            return "LOBYTE";
        case 2:
            return "SEGMENT";
        case 3:
            return "FAR_ADDR";
        case 5:
            return "OFFSET";
        case 11:
            return "FAR_ADDR48";
        case 13:
            return "OFFSET32";
        default:
            return "type " + std::to_string(source);
    }
}

std::string NeRelocationFlagsText(uint8_t flags) {
    static constexpr const char* kKinds[] = {"internal ref", "imported ordinal", "imported name",
                                             "OS fixup"};
    std::string out = kKinds[flags & 3];
    if (flags & 4) out += " / additive";
    return out;
}

std::string NeRelocationTargetText(const NeRelocation& r, ByteView file, int64_t header,
                                   const std::vector<std::string>& modules,
                                   const NeEntryTable& entries, const AnsiCodec& ansi) {
    const uint16_t first = static_cast<uint16_t>(r.target[0] | r.target[1] << 8);
    const uint16_t second = static_cast<uint16_t>(r.target[2] | r.target[3] << 8);
    auto module = [&]() -> std::string {
        if (first >= 1 && first <= modules.size()) return modules[first - 1];
        return "module " + std::to_string(first);
    };
    switch (r.Kind()) {
        case 0:
            if (r.target[0] == 0xFF) {
                const std::string at = entries.EntryPoint(second);
                return "entry " + std::to_string(second) + (at.empty() ? "" : " (" + at + ")");
            }
            return SegOffset(r.target[0], second);
        case 1:
            return module() + "." + std::to_string(second);
        case 2: {
            const int64_t names = header + file.ReadOrZero<uint16_t>(header + ne::kImportedNames);
            const auto name = Counted(file, names + second);
            return module() + "." + (name ? ansi.Decode(*name) : "?");
        }
        default: {
            static constexpr const char* kFixups[] = {
                "",       "FIARQQ, FJARQQ", "FISRQQ, FJSRQQ", "FICRQQ, FJCRQQ",
                "FIERQQ", "FIDRQQ",         "FIWRQQ"};
            const std::string name = first < std::size(kFixups) ? kFixups[first] : "";
            return "OS fixup " + std::to_string(first) + (name.empty() ? "" : " (" + name + ")");
        }
    }
}

}  // namespace ostrel
