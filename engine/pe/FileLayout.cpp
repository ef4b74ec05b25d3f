#include "pe/FileLayout.h"

#include <algorithm>
#include <limits>

#include "core/Text.h"
#include "core/ViewContext.h"
#include "core/ViewState.h"
#include "pe/Overlay.h"
#include "pe/PeInfo.h"
#include "pe/RichHeader.h"

namespace ostrel {

namespace {

// Where the gaps lie: what each one is named by.
struct Landmarks {
    int64_t pe_offset = 0;  // the PE signature
    int64_t rich_end = -1;  // behind the Rich header; -1 without one
    int64_t table_end = 0;  // behind the section table
    int64_t first_section = std::numeric_limits<int64_t>::max();  // raw data, in file order
    int64_t last_section_end = -1;
};

std::string GapName(ByteRange gap, const Landmarks& at) {
    const int64_t end = gap.offset + gap.length;
    if (end <= at.pe_offset)
        return at.rich_end >= 0 && gap.offset >= at.rich_end ? "Padding before the PE Header"
                                                             : "DOS Stub";
    if (gap.offset >= at.table_end && end <= at.first_section)
        return "Padding after the Section Table";
    if (gap.offset >= at.first_section && end <= at.last_section_end) return "Gap between Sections";
    return "Gap";
}

}  // namespace

std::vector<LayoutRegion> FileLayout(const clsPE_Info& pe, ByteView file) {
    const int64_t size = file.Size();
    std::vector<LayoutRegion> structures;
    auto add = [&](std::string name, int64_t offset, int64_t length) {
        if (offset < 0 || length <= 0 || offset >= size) return;
        structures.push_back({std::move(name), {offset, std::min(length, size - offset)}});
    };
    Landmarks at;
    at.pe_offset = pe.OptionalHeaderOffset() - pe::kFileHeaderSize - pe::kSignatureSize;
    add("DOS Header", 0, dos::kHeaderSize);
    const RichHeader rich = ReadRichHeader(file, at.pe_offset);
    if (rich.Present()) {
        at.rich_end = rich.marker + 8;
        const int64_t start = rich.Decoded() ? rich.start : rich.marker;
        add("Rich Header", start, at.rich_end - start);
    }
    add("PE Header", at.pe_offset, pe.SectionTableOffset() - at.pe_offset);
    at.table_end = pe.SectionTableOffset() + pe::kSectionHeaderSize * pe.SectionsRead();
    add("Section Table", pe.SectionTableOffset(), at.table_end - pe.SectionTableOffset());
    for (int position = 1; position <= pe.SectionsRead(); ++position) {
        const SectionRecord* s = pe.Section(position);
        if (!s || s->size_of_raw_data == 0 || s->pointer_to_raw_data >= size) continue;
        const int64_t start = s->pointer_to_raw_data;
        const int64_t end = std::min<int64_t>(start + s->size_of_raw_data, size);
        if (start >= at.table_end) at.first_section = std::min(at.first_section, start);
        at.last_section_end = std::max(at.last_section_end, end);
        add("Section " + (s->name.empty() ? std::to_string(position) : s->name), start,
            end - start);
    }
    const int64_t certificates = pe.Directory_VA(pe::kSecurityDirectory);
    if (pe.Directory_Size(pe::kSecurityDirectory) > 0 && certificates > 0)
        add("Certificate Table", certificates, pe.Directory_Size(pe::kSecurityDirectory));
    for (const ByteRange& part : OverlayOf(pe, size).parts)
        add("Overlay", part.offset, part.length);

    std::stable_sort(structures.begin(), structures.end(),
                     [](const LayoutRegion& a, const LayoutRegion& b) {
                         return a.range.offset < b.range.offset;
                     });
    // The structures in file order, and before each one the gap no structure holds.
    std::vector<LayoutRegion> out;
    out.reserve(structures.size() * 2 + 1);
    int64_t covered = 0;
    auto gap_to = [&](int64_t end) {
        if (end <= covered) return;
        const ByteRange gap{covered, end - covered};
        out.push_back({GapName(gap, at), gap});
        covered = end;
    };
    for (LayoutRegion& s : structures) {
        gap_to(s.range.offset);
        covered = std::max(covered, s.range.offset + s.range.length);
        out.push_back(std::move(s));
    }
    gap_to(size);
    return out;
}

void AddLayoutTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "layout", "File Layout", 6, 6);
}

void FillLayoutView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.ColumnAdd(0, "Region", 250);
    list.ColumnAdd(1, "Offset", 100);
    list.ColumnAdd(2, "Size", 100);
    for (const LayoutRegion& region : FileLayout(pe, ByteView(ctx.file.Image())))
        list.AddRow(
            {region.name, "0x" + Hex32(region.range.offset), std::to_string(region.range.length)},
            {region.range});
}

}  // namespace ostrel
