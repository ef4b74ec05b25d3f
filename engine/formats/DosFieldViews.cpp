// The field view of the DOS (MZ) header.
#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"

namespace ostrel {

void DosHeaderFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    FieldRows rows(out.fields, ctx.file.View());
    auto decimal = [](uint64_t value) { return std::to_string(value); };
    // Counts of 16-byte paragraphs and 512-byte pages, as the loader reads them.
    auto paragraphs = [](uint64_t value) { return std::to_string(value * 16) + " bytes"; };
    rows.Number("e_magic", 0, 2, [](uint64_t value) {
        return value == 0x5A4D ? std::string("MZ") : value == 0x4D5A ? std::string("ZM") : "";
    });
    rows.Number("e_cblp", dos::kCblp, 2, decimal);
    rows.Number("e_cp", dos::kCp, 2, decimal);
    rows.Number("e_crlc", dos::kCrlc, 2, decimal);
    rows.Number("e_cparhdr", dos::kCparhdr, 2, paragraphs);
    rows.Number("e_minalloc", dos::kMinalloc, 2, paragraphs);
    rows.Number("e_maxalloc", dos::kMaxalloc, 2, paragraphs);
    rows.Number("e_ss", dos::kSs, 2);
    rows.Number("e_sp", dos::kSp, 2);
    rows.Number("e_csum", dos::kCsum, 2);
    rows.Number("e_ip", dos::kIp, 2);
    rows.Number("e_cs", dos::kCs, 2);
    rows.Number("e_lfarlc", dos::kLfarlc, 2,
                [](uint64_t value) { return "file offset " + Hex0x(value); });
    rows.Number("e_ovno", dos::kOvno, 2, decimal);
    rows.Bytes("e_res", dos::kRes, 2 * dos::kResWords);
    rows.Number("e_oemid", dos::kOemid, 2);
    rows.Number("e_oeminfo", dos::kOeminfo, 2);
    rows.Bytes("e_res2", dos::kRes2, 2 * dos::kRes2Words);
    rows.Number("e_lfanew", dos::kLfanew, 4,
                [](uint64_t value) { return "file offset " + Hex0x(value); });
}

}  // namespace ostrel
