// LE/LX entry table, object page table and fixups.
#include "formats/LeTables.h"

#include <algorithm>
#include <optional>

#include "core/AnsiText.h"
#include "core/Diagnostics.h"
#include "core/Text.h"
#include "formats/LeInfo.h"
#include "formats/ModuleTables.h"

namespace ostrel {

namespace {

// Without a diagnostics sink this does nothing; every note it adds is of the damage kind.
void Note(Diagnostics* diagnostics, std::string text, int64_t place) {
    if (diagnostics)
        diagnostics->Add(Diagnostic::Note(DiagnosticKind::Damage, std::move(text), place));
}

// Reads fields one after another up to `end`; `ok` turns false at the first that
// does not lie before it.
struct Fields {
    ByteView file;
    int64_t pos = 0;
    // The end is exclusive: a field must end at or before it.
    int64_t end = 0;
    // Once false, ok stays false.
    bool ok = true;

    template <typename T>
    T Next() {
        // After the first failure every later call returns 0 without moving, so a caller can read
        // a whole record and test ok once.
        if (!ok || pos + static_cast<int64_t>(sizeof(T)) > end) {
            ok = false;
            return T{0};
        }
        const auto value = file.Read<T>(pos);
        // The end may lie past the file, so the read itself can still fail.
        if (!value) {
            ok = false;
            return T{0};
        }
        pos += sizeof(T);
        return *value;
    }
};

// Where the loader section (object table to the end of the entry and
// resident-name tables) ends; the file's end where the header declares none.
int64_t LoaderEnd(ByteView file, int64_t header) {
    // With the object table at header + 0xC4 and a size of 0x200, the section ends at header +
    // 0x2C4, clipped to the file's size.
    const uint32_t size = file.ReadOrZero<uint32_t>(header + le::kLoaderSectionSize);
    const int64_t start = header + file.ReadOrZero<uint32_t>(header + le::kObjectTable);
    if (size == 0) return file.Size();
    return std::min(file.Size(), start + size);
}

}  // namespace

// ---- Entry table ----

LeEntryTable ReadLeEntryTable(ByteView file, int64_t header, Diagnostics* diagnostics) {
    LeEntryTable table;
    const uint32_t at = file.ReadOrZero<uint32_t>(header + le::kEntryTable);
    // An entry table offset of 0 means there is no table, and the result is empty.
    if (at == 0) return table;
    Fields f{file, header + at, LoaderEnd(file, header)};
    // A table outside the loader section is read up to the end of the file.
    if (f.pos >= f.end) f.end = file.Size();
    // Ordinals start at 1 and advance by one per entry; an unused bundle skips count ordinals at
    // once.
    uint32_t ordinal = 1;
    while (ordinal <= 0xFFFF) {
        const int64_t bundle_at = f.pos;
        const uint8_t count = f.Next<uint8_t>();
        // A bundle count of 0 ends the table.
        if (!f.ok || count == 0) break;
        // Only the low seven bits of the type byte select the type.
        const uint8_t type = f.Next<uint8_t>() & 0x7F;
        if (!f.ok) break;
        // Bundles are numbered from 1 before the type is checked, so notes name the bundle that
        // failed.
        ++table.bundles;
        if (type == le::kEntryUnused) {
            LeEntry run;
            run.ordinal = static_cast<uint16_t>(ordinal);
            run.count = count;
            run.bundle = table.bundles;
            run.record_offset = bundle_at;
            // An unused bundle is just its count and type bytes, with no object field.
            run.record_length = 2;
            table.entries.push_back(run);
            // From ordinal 1, an unused run of 4 makes the next bundle start at ordinal 5.
            ordinal += count;
            continue;
        }
        // The size of an unknown type's entries is unknown, so the rest of the table cannot be
        // walked.
        if (type > le::kEntryForwarder) {
            Note(diagnostics,
                 "LE entry table: bundle " + std::to_string(table.bundles) +
                     " has the unknown type " + std::to_string(type),
                 bundle_at);
            break;
        }
        // The object field is read once per bundle. If it fails, the first entry fails too and is
        // reported as 0 entries held.
        const uint16_t object = f.Next<uint16_t>();
        for (int i = 0; i < count && ordinal <= 0xFFFF; ++i, ++ordinal) {
            LeEntry e;
            e.ordinal = static_cast<uint16_t>(ordinal);
            e.type = type;
            e.object = object;
            e.bundle = table.bundles;
            e.record_offset = f.pos;
            // Each entry is a flag byte plus 2 bytes for 16-bit, 4 for a call gate or a 32-bit
            // entry, and 6 for a forwarder, giving lengths of 3, 5, 5 and 7.
            e.flags = f.Next<uint8_t>();
            switch (type) {
                case le::kEntry16:
                    e.offset = f.Next<uint16_t>();
                    break;
                case le::kEntryCallGate:
                    e.offset = f.Next<uint16_t>();
                    e.selector = f.Next<uint16_t>();
                    break;
                case le::kEntry32:
                    e.offset = f.Next<uint32_t>();
                    break;
                default:  // forwarder: module ordinal, then ordinal or name offset
                    e.selector = f.Next<uint16_t>();
                    e.offset = f.Next<uint32_t>();
                    break;
            }
            // A cut entry is not kept, and i counts only the complete entries before it.
            if (!f.ok) {
                Note(diagnostics,
                     "LE entry table: bundle " + std::to_string(table.bundles) + " declares " +
                         std::to_string(count) + " entries, the table holds " + std::to_string(i),
                     e.record_offset);
                return table;
            }
            e.record_length = f.pos - e.record_offset;
            table.entries.push_back(e);
        }
    }
    return table;
}

std::string LeEntryTypeText(uint8_t type) {
    switch (type) {
        case le::kEntryUnused:
            return "unused";
        case le::kEntry16:
            return "16-bit";
        case le::kEntryCallGate:
            return "286 call gate";
        case le::kEntry32:
            return "32-bit";
        case le::kEntryForwarder:
            return "forwarder";
        default:
            return "type " + std::to_string(type);
    }
}

std::string LeEntryFlagsText(const LeEntry& e) {
    // For a forwarder, bit 0 chooses by ordinal or by name. Otherwise bit 0 is exported, bit 1 is
    // shared data and bits 3 to 7 count parameter words, so 0x0B gives "exported / shared data / 1
    // parameter words".
    if (e.type == le::kEntryForwarder) return e.flags & 1 ? "by ordinal" : "by name";
    std::string out;
    if (e.flags & 1) out = "exported";
    if (e.flags & 2) out += out.empty() ? "shared data" : " / shared data";
    if (e.flags >> 3) {
        if (!out.empty()) out += " / ";
        out += std::to_string(e.flags >> 3) + " parameter words";
    }
    return out;
}

// ---- Object page table ----

std::vector<LePage> ReadLePages(ByteView file, int64_t header, bool lx, uint32_t first,
                                uint32_t count, Diagnostics* diagnostics) {
    std::vector<LePage> pages;
    const uint32_t module_pages = file.ReadOrZero<uint32_t>(header + le::kModulePages);
    const uint32_t page_size = file.ReadOrZero<uint32_t>(header + le::kPageSize);
    // For LE this field is the size of the last page; for LX it is the shift passed to
    // ShiftedUnits.
    const uint32_t last_or_shift = file.ReadOrZero<uint32_t>(header + le::kPageShift);
    const int64_t table = header + file.ReadOrZero<uint32_t>(header + le::kObjectPageTable);
    const int64_t data = file.ReadOrZero<uint32_t>(header + le::kDataPages);
    // LX table entries are 8 bytes (offset, size, flags); LE entries are 4.
    const int64_t entry = lx ? 8 : 4;
    // The count is added in 64 bits, so first + count cannot wrap.
    for (uint64_t n = first; n < uint64_t{first} + count; ++n) {
        if (pages.size() >= kMaxTableEntries) break;
        // The table holds as many entries as the module has pages.
        if (n == 0 || n > module_pages) {
            Note(diagnostics,
                 "LE object page table: page " + std::to_string(n) + " is outside the " +
                     std::to_string(module_pages) + " pages of the module",
                 -1);
            break;
        }
        const int64_t at = table + static_cast<int64_t>(n - 1) * entry;
        if (!file.Contains(at, entry)) {
            Note(diagnostics,
                 "LE object page table: page " + std::to_string(n) +
                     " lies past the end of the file",
                 at);
            break;
        }
        LePage p;
        p.number = static_cast<uint32_t>(n);
        p.record_offset = at;
        p.record_length = entry;
        if (lx) {
            p.stored = file.ReadOrZero<uint32_t>(at);
            p.size = file.ReadOrZero<uint16_t>(at + 4);
            p.flags = file.ReadOrZero<uint16_t>(at + 6);
            // Invalid and zero-filled pages have no bytes in the file.
            if (p.flags != 2 && p.flags != 3)
                p.file_offset = data + ShiftedUnits(p.stored, last_or_shift);
        } else {
            // A 3-byte page number, most significant byte first, and a flag byte.
            const auto b = file.Sub(at, 4).Bytes();
            // The bytes 00 01 02 give page number 0x000102 = 258.
            p.stored = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
            p.flags = b[3];
            // Only the module's last page takes its size from the header's last-page field.
            p.size = p.number == module_pages ? last_or_shift : page_size;
            // Stored page k lies at data + (k - 1) * page_size; with 0x1000-byte pages, page 3
            // starts at data + 0x2000. A stored 0 has no bytes in the file.
            if (p.stored != 0 && p.flags != 2 && p.flags != 3)
                p.file_offset = data + (int64_t{p.stored} - 1) * page_size;
        }
        pages.push_back(p);
    }
    return pages;
}

std::string LePageFlagsText(uint16_t flags) {
    switch (flags) {
        case 0:
            return "legal";
        case 1:
            return "iterated";
        case 2:
            return "invalid";
        case 3:
            return "zeroed";
        case 4:
            return "range";
        case 5:
            return "compressed";
        default:
            return "flags " + std::to_string(flags);
    }
}

// ---- Fixups ----

namespace {
// Objects may share their pages and pages their records: one read takes at most
// this many records and visits at most this many pages.
constexpr size_t kMaxFixups = size_t{1} << 20;
constexpr uint64_t kMaxFixupPages = uint64_t{1} << 20;
}  // namespace

LeObjectFixups ReadLeFixups(ByteView file, int64_t header, int object, uint32_t first,
                            uint32_t count, Diagnostics* diagnostics) {
    LeObjectFixups out;
    out.object = object;
    const uint32_t module_pages = file.ReadOrZero<uint32_t>(header + le::kModulePages);
    const uint32_t page_table = file.ReadOrZero<uint32_t>(header + le::kFixupPageTable);
    const uint32_t records = file.ReadOrZero<uint32_t>(header + le::kFixupRecordTable);
    // Without a fixup page table or record table the result is empty, and it is not marked
    // truncated.
    if (page_table == 0 || records == 0) return out;
    // The fixup section starts with the page table; its size bounds the records.
    const uint32_t section = file.ReadOrZero<uint32_t>(header + le::kFixupSectionSize);
    // A section size of 0 leaves the records bounded only by the file.
    const int64_t section_end =
        section == 0 ? file.Size() : std::min(file.Size(), header + page_table + int64_t{section});
    const int64_t base = header + records;
    // Every note also marks the object's fixups as incomplete.
    auto note = [&](std::string text, int64_t place) {
        out.truncated = true;
        Note(diagnostics, "LE fixups of object " + std::to_string(object) + ": " + text, place);
    };
    // A first page of 0 reads nothing, and a page past the module's last ends the loop without a
    // note.
    for (uint64_t n = first; n < uint64_t{first} + count && n >= 1 && n <= module_pages; ++n) {
        if (n - first >= kMaxFixupPages) {
            note("more than " + std::to_string(kMaxFixupPages) + " pages; the rest are not read",
                 -1);
            break;
        }
        // Entry n - 1 gives where page n's records start, entry n where they end.
        const int64_t slot = header + page_table + static_cast<int64_t>(n - 1) * 4;
        const auto start = file.Read<uint32_t>(slot);
        const auto stop = file.Read<uint32_t>(slot + 4);
        if (!start || !stop) {
            note("the fixup page table entry of page " + std::to_string(n) +
                     " lies past the end of the file",
                 slot);
            break;
        }
        // An inverted range skips only that page; the next page is still read.
        if (*stop < *start) {
            note("page " + std::to_string(n) + " ends its records before they start", slot);
            continue;
        }
        // Only the read limit is clipped to the section. The loop runs to the declared end, so a
        // page whose records pass the section is detected and noted.
        Fields f{file, base + *start, std::min(base + int64_t{*stop}, section_end)};
        const int64_t declared_end = base + int64_t{*stop};
        while (f.pos < declared_end) {
            if (out.records.size() >= kMaxFixups) {
                note("more than " + std::to_string(kMaxFixups) + " records; the rest are not read",
                     f.pos);
                return out;
            }
            if (f.pos >= f.end) {
                note("the records of page " + std::to_string(n) +
                         " pass the end of the fixup section or the file",
                     f.pos);
                break;
            }
            LeFixup r;
            r.page = static_cast<uint32_t>(n);
            r.record_offset = f.pos;
            r.source = f.Next<uint8_t>();
            r.flags = f.Next<uint8_t>();
            // Source bit 0x20 means a count byte and a list of source offsets after the target;
            // otherwise one source offset follows here.
            const bool list = (r.source & 0x20) != 0;
            uint8_t sources = 0;
            if (list)
                sources = f.Next<uint8_t>();
            else
                r.sources.push_back(static_cast<int16_t>(f.Next<uint16_t>()));
            // Flag 0x40 widens the object or module number from 8 to 16 bits.
            auto number = [&]() -> uint16_t {
                return r.flags & 0x40 ? f.Next<uint16_t>() : f.Next<uint8_t>();
            };
            // Flag 0x10 widens an offset or name offset from 16 to 32 bits.
            auto wide = [&]() -> uint32_t {
                return r.flags & 0x10 ? f.Next<uint32_t>() : f.Next<uint16_t>();
            };
            // A record of source 0x07 and flags 0x00 with one source offset takes 2 + 2 + 1 + 2 =
            // 7 bytes.
            r.target_object = number();
            // As LeFixupTargetText prints them, kind 0 is object and offset, kind 1 is module and
            // ordinal, and kind 2 is module and name offset. Any other kind carries only the
            // number.
            switch (r.Kind()) {
                case 0:
                    // A selector fixup points at the object alone.
                    if ((r.source & 0x0F) != 2) r.target_value = wide();
                    break;
                case 1:
                    // Flag 0x80 shrinks the ordinal to one byte.
                    r.target_value = r.flags & 0x80 ? f.Next<uint8_t>() : wide();
                    break;
                case 2:
                    r.target_value = wide();
                    break;
                default:
                    break;
            }
            // Flag 4 adds an additive value, and flag 0x20 widens it from 16 to 32 bits.
            if (r.flags & 4) {
                r.has_additive = true;
                r.additive = r.flags & 0x20 ? f.Next<uint32_t>() : f.Next<uint16_t>();
            }
            // List offsets come after the target and the additive.
            for (int i = 0; i < sources && f.ok; ++i)
                r.sources.push_back(static_cast<int16_t>(f.Next<uint16_t>()));
            // A cut record is not kept, and the rest of that page's records are given up; the next
            // page is still read.
            if (!f.ok) {
                note("the record at 0x" + Hex(static_cast<uint64_t>(r.record_offset)) +
                         " passes the end of page " + std::to_string(n) + "'s records",
                     r.record_offset);
                break;
            }
            r.record_length = f.pos - r.record_offset;
            out.records.push_back(std::move(r));
        }
    }
    return out;
}

std::string LeFixupSourceText(uint8_t source) {
    std::string out;
    // The low nibble gives the source type; bits 0x10 and 0x20 add alias and list.
    switch (source & 0x0F) {
        case 0:
            out = "byte";
            break;
        case 2:
            out = "16-bit selector";
            break;
        case 3:
            out = "16:16 pointer";
            break;
        case 5:
            out = "16-bit offset";
            break;
        case 6:
            out = "16:32 pointer";
            break;
        case 7:
            out = "32-bit offset";
            break;
        case 8:
            out = "32-bit self-relative";
            break;
        default:
            out = "type " + std::to_string(source & 0x0F);
    }
    if (source & 0x10) out += " / alias";
    if (source & 0x20) out += " / list";
    return out;
}

std::string LeFixupFlagsText(uint8_t flags) {
    static constexpr const char* kKinds[] = {"internal", "imported ordinal", "imported name",
                                             "entry table"};
    // flags & 3 always lies in 0 to 3, so it indexes the four kinds.
    std::string out = kKinds[flags & 3];
    if (flags & 4) out += " / additive";
    if (flags & 8) out += " / chained";
    if (flags & 0x10) out += " / 32-bit target";
    if (flags & 0x20) out += " / 32-bit additive";
    if (flags & 0x40) out += " / 16-bit number";
    if (flags & 0x80) out += " / 8-bit ordinal";
    return out;
}

std::string LeFixupTargetText(const LeFixup& f, ByteView file, int64_t header,
                              const std::vector<std::string>& modules, const AnsiCodec& ansi) {
    auto module = [&]() -> std::string {
        const uint16_t m = f.target_object;
        // Module numbers are 1-based into the import module names; a number out of range or an
        // empty name prints as "module m".
        if (m >= 1 && m <= modules.size() && !modules[m - 1].empty()) return modules[m - 1];
        return "module " + std::to_string(m);
    };
    switch (f.Kind()) {
        case 0:
            if ((f.source & 0x0F) == 2) return std::to_string(f.target_object);
            return std::to_string(f.target_object) + ":0x" + HexPadded(f.target_value, 8);
        case 1:
            return module() + "." + std::to_string(f.target_value);
        case 2: {
            // For kind 2 the target value is an offset into the import procedure name table, where
            // each name is preceded by its length byte. A name that cannot be read prints as "?".
            const int64_t names =
                header + file.ReadOrZero<uint32_t>(header + le::kImportProcedures);
            const int64_t at = names + f.target_value;
            const auto length = file.Read<uint8_t>(at);
            std::string name = "?";
            if (length && file.Contains(at + 1, *length))
                name = ansi.Decode(file.Sub(at + 1, *length).Bytes());
            return module() + "." + name;
        }
        default:
            // Any other kind prints the target number as an entry.
            return "entry " + std::to_string(f.target_object);
    }
}

}  // namespace ostrel
