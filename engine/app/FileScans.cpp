#include "app/FileScans.h"

#include <algorithm>

#include "app/Addresses.h"
#include "core/ViewContext.h"
#include "pe/Overlay.h"
#include "pe/PeInfo.h"

namespace ostrel {

std::vector<NamedRange> FileParts(const ViewContext& ctx) {
    std::vector<NamedRange> parts;
    if (!HasVirtualAddresses(ctx)) return parts;
    const int64_t size = ctx.file.FileSize();
    const clsPE_Info& pe = *ctx.pe;
    for (int position = 1; position <= pe.SectionsRead(); ++position) {
        const SectionRecord* s = pe.Section(position);
        if (!s) continue;
        const int64_t start = s->pointer_to_raw_data;
        if (start >= size || s->size_of_raw_data == 0) continue;
        parts.push_back({s->name, {start, std::min<int64_t>(s->size_of_raw_data, size - start)}});
    }
    for (const ByteRange& r : OverlayOf(pe, size).parts)
        parts.push_back({"Overlay", r});
    return parts;
}

StringScan FileStrings(const ViewContext& ctx, size_t min_length) {
    return FindStrings(ctx.file.Image(), FileParts(ctx), min_length);
}

EntropyBlocks FileEntropy(const ViewContext& ctx, size_t blocks) {
    return BlockEntropy(ctx.file.Image(), FileParts(ctx), blocks);
}

}  // namespace ostrel
