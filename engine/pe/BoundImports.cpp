// The bound import directory: the modules whose addresses the linker bound into
// the import address tables, with their time stamps and the modules they forward
// to. Names are offsets from the directory's start.
#include <algorithm>

#include "core/Diagnostics.h"
#include "core/ReadOnce.h"
#include "core/Text.h"
#include "pe/ImageDirectories.h"

namespace ostrel {

namespace {

constexpr int64_t kMaxNameLength = 512;

BoundImportRecord ReadRecord(ByteView file, int64_t at, int64_t directory) {
    BoundImportRecord r;
    r.offset = at;
    r.time_date_stamp = file.ReadOrZero<uint32_t>(at);
    r.name_offset = file.ReadOrZero<uint16_t>(at + 4);
    r.forwarder_refs = file.ReadOrZero<uint16_t>(at + 6);
    r.name_file_offset = directory + r.name_offset;
    return r;
}

}  // namespace

static ReaderRuns bound_import_runs("bound imports");

std::vector<BoundImportModule> ReadBoundImports(const clsPE_Info& pe, ByteView file,
                                                Diagnostics* diagnostics) {
    bound_import_runs.Count();
    std::vector<BoundImportModule> modules;
    const auto place = DirectoryPlaceOf(pe, pe::kBoundImportDirectory);
    if (!place) return modules;
    const uint32_t address = place->address, size = place->size;
    auto note = [&](std::string text, int64_t place) {
        if (diagnostics)
            diagnostics->Add(Diagnostic::Note(DiagnosticKind::Damage, std::move(text), place));
    };
    const int64_t start = pe.FindRvaOffset(address);
    if (start < 0) {
        note("Bound import directory: its address 0x" + Hex(address) + " is not in the file", -1);
        return modules;
    }
    // The records lie within the directory as far as the file holds it.
    const int64_t end = std::min<int64_t>(start + size, file.Size());
    int64_t text_left = (int64_t{1} << 20) + 2 * file.Size();
    size_t records = 0;
    auto name = [&](BoundImportRecord& r) {
        r.name = StoredName(file, r.name_file_offset, std::min(kMaxNameLength, text_left),
                            &r.name_length);
        text_left -= r.name_length;
    };
    int64_t at = start;
    while (records < kMaxBoundRecords) {
        if (at + pe::kBoundDescriptorSize > end) {
            note("Bound import directory: descriptors run past its end", at);
            break;
        }
        BoundImportModule module;
        module.descriptor = ReadRecord(file, at, start);
        ++records;
        const BoundImportRecord& d = module.descriptor;
        if (d.time_date_stamp == 0 && d.name_offset == 0 && d.forwarder_refs == 0) break;
        at += pe::kBoundDescriptorSize;
        name(module.descriptor);
        // The forwarder references follow their descriptor; a count that runs past
        // the directory ends the walk (the next descriptor would lie nowhere).
        const int64_t refs_end = at + int64_t{d.forwarder_refs} * pe::kBoundDescriptorSize;
        const bool cut = refs_end > end;
        while (at + pe::kBoundDescriptorSize <= std::min(refs_end, end) &&
               records < kMaxBoundRecords) {
            module.forwarders.push_back(ReadRecord(file, at, start));
            module.forwarders.back().forwarder_refs = 0;
            name(module.forwarders.back());
            ++records;
            at += pe::kBoundDescriptorSize;
        }
        modules.push_back(std::move(module));
        if (cut) {
            note("Bound import directory: the forwarder references of " +
                     modules.back().descriptor.name + " run past its end",
                 modules.back().descriptor.offset);
            break;
        }
    }
    return modules;
}

}  // namespace ostrel
