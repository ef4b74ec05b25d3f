#include "app/SegmentedCode.h"

#include <algorithm>
#include <map>

#include "core/ByteView.h"
#include "core/FileImage.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/LeInfo.h"
#include "formats/LeTables.h"
#include "formats/NeInfo.h"
#include "formats/NeTables.h"

namespace ostrel {

namespace {

// A 16-bit segment spans 64 KB; a DOS address wraps at 1 MB.
constexpr int64_t kSegmentSpan = 0x10000;
constexpr int64_t kDosMemory = 0x100000;
constexpr int64_t kParagraph = 16, kDosPage = 512;
// Header fields of an NE file (CS:IP: the offset, then the segment number) and of
// an LE/LX file (the object of EIP, then EIP).
constexpr int64_t kNeIp = 0x14, kNeCs = 0x16;
constexpr int64_t kLeEipObject = 0x18, kLeEip = 0x1C;
// Segment and object flags: an NE data segment's type bits, 32-bit code; an
// executable LE/LX object, its 32-bit (big/default) bit.
constexpr uint16_t kNeSegmentType = 0x0007, kNe32Bit = 0x2000;
constexpr uint32_t kLeExecutable = 0x0004, kLeBig = 0x2000;
// The NE entry-table bundle of constants (no segment).
constexpr uint8_t kNeBundleConstant = 0xFE;
// Only a legal page holds its bytes as they are (not iterated, compressed or zero).
constexpr uint16_t kLegalPage = 0;
// Pages read for all objects together (objects may claim the same pages).
constexpr size_t kMaxPages = 65536;

void ReadDos(const ViewContext& ctx, SegmentedCode& code) {
    const ByteView file = ctx.file.View();
    const int64_t pages = file.ReadOrZero<uint16_t>(dos::kCp);
    const int64_t last = file.ReadOrZero<uint16_t>(dos::kCblp);
    // The load module runs from behind the header to the end of the last page,
    // which the last page's byte count (0: a full page) shortens.
    int64_t end = pages * kDosPage;
    if (pages > 0 && last > 0 && last < kDosPage) end -= kDosPage - last;
    code.load_begin = std::min(file.Size(), file.ReadOrZero<uint16_t>(dos::kCparhdr) * kParagraph);
    code.load_end = std::max(code.load_begin, std::min(end, file.Size()));
    const uint32_t cs = file.ReadOrZero<uint16_t>(dos::kCs);
    code.entry = SegmentedAddress{cs, file.ReadOrZero<uint16_t>(dos::kIp)};
    // A segment that would run past 1 MB wraps round to below the load module (the
    // FFF0h of a program that starts with its PSP).
    int64_t linear = int64_t{cs} * kParagraph;
    if (linear + kSegmentSpan > kDosMemory) linear -= kDosMemory;
    const int64_t base = code.load_begin + linear;
    const int64_t begin = std::max(base, code.load_begin);
    const int64_t run_end = std::min(base + kSegmentSpan, code.load_end);
    if (begin < run_end) code.runs.push_back({cs, base, begin, run_end, false, true});
}

void ReadNe(const ViewContext& ctx, SegmentedCode& code) {
    const clsNE_Info& ne = *ctx.ne;
    const ByteView file = ctx.file.View();
    const int64_t header = ne.HeaderOffset();
    for (int i = 1; i <= ne.SegmentsRead(); ++i) {
        const int64_t begin = ne.SectionOffset(i);
        // A segment without data (sector 0) has no bytes in the file; a length of 0
        // is 64 KB.
        if (begin <= 0 || begin >= file.Size()) continue;
        const int64_t length = ne.SectionSize(i) == 0 ? kSegmentSpan : ne.SectionSize(i);
        const uint16_t flags =
            file.ReadOrZero<uint16_t>(ne.SegmentRecordOffset(i) + ne::kSegmentFlags);
        code.runs.push_back({static_cast<uint32_t>(i), begin, begin,
                             std::min(begin + length, file.Size()), (flags & kNe32Bit) != 0,
                             (flags & kNeSegmentType) == 0});
    }
    const uint16_t cs = file.ReadOrZero<uint16_t>(header + kNeCs);
    if (cs != 0) code.entry = SegmentedAddress{cs, file.ReadOrZero<uint16_t>(header + kNeIp)};

    std::map<uint16_t, std::string> names;
    for (const bool resident : {true, false})
        for (NeName& n : ReadNeNames(file, header, resident, ctx.ansi, nullptr))
            if (n.ordinal != 0) names.emplace(n.ordinal, std::move(n.name));
    for (const NeEntry& e : ReadNeEntryTable(file, header, nullptr).entries) {
        if (e.Unused() || e.type == kNeBundleConstant) continue;
        const auto name = names.find(e.ordinal);
        if (!(e.flags & 1) && name == names.end()) continue;
        code.exports.push_back(
            {e.ordinal, name == names.end() ? std::string() : name->second, {e.segment, e.offset}});
    }
}

void ReadLinear(const ViewContext& ctx, SegmentedCode& code) {
    const clsLE_Info& le = *ctx.le;
    const ByteView file = ctx.file.View();
    const int64_t header = le.HeaderOffset();
    const bool lx = ctx.file.GetFileType() == fmt::kLX;
    const int64_t page_size = file.ReadOrZero<uint32_t>(header + le::kPageSize);
    size_t pages_read = 0;
    for (int i = 1; i <= le.ObjectCount() && page_size > 0 && pages_read < kMaxPages; ++i) {
        const uint32_t flags =
            file.ReadOrZero<uint32_t>(le.ObjectRecordOffset(i) + le::kObjectFlags);
        const uint32_t count = static_cast<uint32_t>(
            std::min<uint64_t>(le.ObjectPageCount(i), kMaxPages - pages_read));
        const std::vector<LePage> pages =
            ReadLePages(file, header, lx, le.ObjectPageIndex(i), count, nullptr);
        pages_read += pages.size();
        for (size_t j = 0; j < pages.size(); ++j) {
            const LePage& p = pages[j];
            if (p.file_offset < 0 || p.flags != kLegalPage || p.file_offset >= file.Size())
                continue;
            // The page holds the object's bytes from j pages on; what it stores
            // beyond a page, the object does not take.
            const int64_t base = p.file_offset - static_cast<int64_t>(j) * page_size;
            const int64_t end =
                std::min(p.file_offset + std::min<int64_t>(p.size, page_size), file.Size());
            if (end <= p.file_offset) continue;
            CodeRun* last = code.runs.empty() ? nullptr : &code.runs.back();
            if (last && last->segment == static_cast<uint32_t>(i) && last->base == base &&
                last->end == p.file_offset) {
                last->end = end;
                continue;
            }
            code.runs.push_back({static_cast<uint32_t>(i), base, p.file_offset, end,
                                 (flags & kLeBig) != 0, (flags & kLeExecutable) != 0});
        }
    }
    const uint32_t object = file.ReadOrZero<uint32_t>(header + kLeEipObject);
    if (object != 0)
        code.entry = SegmentedAddress{object, file.ReadOrZero<uint32_t>(header + kLeEip)};

    std::map<uint16_t, std::string> names;
    for (const ExportEntry& e : le.Exports())
        names.emplace(e.ordinal, e.name);
    for (const LeEntry& e : ReadLeEntryTable(file, header, nullptr).entries) {
        if (e.type != le::kEntry16 && e.type != le::kEntryCallGate && e.type != le::kEntry32)
            continue;
        const auto name = names.find(e.ordinal);
        if (!(e.flags & 1) && name == names.end()) continue;
        code.exports.push_back(
            {e.ordinal, name == names.end() ? std::string() : name->second, {e.object, e.offset}});
    }
}

}  // namespace

std::optional<CodeRun> SegmentedCode::RunAt(int64_t offset) const {
    for (const CodeRun& r : runs)
        if (offset >= r.begin && offset < r.end) return r;
    if (scheme != Scheme::Dos || offset < load_begin || offset >= load_end) return std::nullopt;
    const uint32_t paragraph = static_cast<uint32_t>((offset - load_begin) / kParagraph);
    const int64_t base = load_begin + int64_t{paragraph} * kParagraph;
    return CodeRun{paragraph, base, base, std::min(base + kSegmentSpan, load_end), false, true};
}

std::optional<int64_t> SegmentedCode::FileOffsetOf(SegmentedAddress address) const {
    if (scheme == Scheme::Dos) {
        const int64_t at = load_begin + ((int64_t{address.segment} * kParagraph + address.offset) &
                                         (kDosMemory - 1));
        if (at < load_begin || at >= load_end) return std::nullopt;
        return at;
    }
    for (const CodeRun& r : runs) {
        if (r.segment != address.segment) continue;
        const int64_t at = r.base + address.offset;
        if (at >= r.begin && at < r.end) return at;
    }
    return std::nullopt;
}

std::string SegmentedCode::Text(SegmentedAddress address) const {
    return HexPadded(address.segment, 4) + ":" +
           HexPadded(address.offset, scheme == Scheme::Linear ? 8 : 4);
}

SegmentedCode ReadSegmentedCode(const ViewContext& ctx) {
    SegmentedCode code;
    if (!ctx.file.HasImage()) return code;
    switch (ctx.file.GetFileType()) {
        case fmt::kDOS:
            code.scheme = SegmentedCode::Scheme::Dos;
            ReadDos(ctx, code);
            break;
        case fmt::kNE:
            if (!ctx.ne) break;
            code.scheme = SegmentedCode::Scheme::Ne;
            ReadNe(ctx, code);
            break;
        case fmt::kLE:
        case fmt::kLX:
            if (!ctx.le) break;
            code.scheme = SegmentedCode::Scheme::Linear;
            ReadLinear(ctx, code);
            break;
        default:
            break;
    }
    return code;
}

}  // namespace ostrel
