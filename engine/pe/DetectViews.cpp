// The Rich header, decoded debug data, detection and indicator nodes of PE files.
#include "pe/DetectViews.h"

#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/DebugInfo.h"
#include "pe/Detection.h"
#include "pe/Indicators.h"
#include "pe/PeInfo.h"
#include "pe/RichHeader.h"

namespace ostrel {

namespace {

// The debug types the reader decodes, by name (the older types keep their names).
std::string DecodedTypeText(uint32_t type) {
    switch (type) {
        case kDebugTypeVcFeature:
            return "VC Feature";
        case kDebugTypePogo:
            return "POGO";
        case kDebugTypeRepro:
            return "Repro";
        case kDebugTypeExDllCharacteristics:
            return "Ex DLL Characteristics";
        default:
            return DebugTypeText(type);
    }
}

int64_t PeHeaderOffset(const clsPE_Info& pe) {
    return pe.OptionalHeaderOffset() - pe::kFileHeaderSize - pe::kSignatureSize;
}

RichHeader RichOf(ViewContext& ctx, const clsPE_Info& pe) {
    return ReadRichHeader(ctx.file.View(), PeHeaderOffset(pe));
}

}  // namespace

bool HasRichHeader(ViewContext& ctx, const clsPE_Info& pe) {
    const RichHeader rich = RichOf(ctx, pe);
    if (rich.Present() && !rich.Decoded())
        ctx.diagnostics.Add(
            Diagnostic::Note(DiagnosticKind::Damage,
                             "Rich header: a \"Rich\" marker at 0x" + Hex(rich.marker) +
                                 " without its \"DanS\" start; the entries cannot be decoded",
                             rich.marker));
    return rich.Present();
}

bool HasDebugInfo(ViewContext& ctx, const clsPE_Info& pe) {
    // At most ten entries, each read up to its first record.
    for (const DebugDirectoryRecord& d : pe.DebugDirectories())
        if (!DecodeDebugEntry(ctx.file.View(), d, 1).empty()) return true;
    return false;
}

void AddRichTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "rich", "Rich Header", 3, 7);
}

void AddDebugInfoTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "debuginfo", "Debug Information", 3, 7);
}

void AddDetectionTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "detection", "Detection", 3, 7);
}

void AddIndicatorsTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "indicators", "Indicators", 3, 7);
}

void FillRichView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const RichHeader rich = RichOf(ctx, pe);
    DetailList& list = out.list;
    list.ColumnAdd(0, "Entry", 120);
    list.ColumnAdd(1, "Product ID", 100);
    list.ColumnAdd(2, "Build", 80);
    list.ColumnAdd(3, "Count", 80);
    list.ColumnAdd(4, "Tool", 160);
    list.ColumnAdd(5, "Kind", 220);
    list.ColumnAdd(6, "Visual Studio", 220);
    if (!rich.Present()) return;
    list.AddRow({"Key", Hex0x(rich.key)}, {{rich.marker + 4, 4}});
    if (!rich.Decoded()) {
        list.AddRow({"Checksum", "\"DanS\" not found: the entries cannot be decoded"});
        return;
    }
    list.AddRow({"Checksum", Hex0x(rich.checksum) + (rich.Matches() ? " (matches)" : " (differs)")},
                {{rich.start, rich.marker + 8 - rich.start}});
    for (size_t i = 0; i < rich.entries.size(); ++i) {
        const RichEntry& e = rich.entries[i];
        const RichProduct* p = RichProductOf(e.product);
        list.AddRow({std::to_string(i + 1), Hex0x(e.product), std::to_string(e.build),
                     std::to_string(e.count), p ? p->name : "Unknown", p ? p->kind : "",
                     RichVersionText(e.product, e.build)},
                    {{e.offset, 8}});
    }
}

void FillRichFields(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const RichHeader rich = RichOf(ctx, pe);
    if (!rich.Present()) return;
    FieldRows rows(out.fields, ctx.file.View());
    const uint32_t key = rich.key;
    auto unmasked = [key](uint64_t v) {
        return "unmasked " + Hex0x(static_cast<uint32_t>(v) ^ key);
    };
    if (rich.Decoded()) {
        rows.Number("\"DanS\" (masked)", rich.start, 4, unmasked);
        for (int i = 1; i <= 3; ++i)
            rows.Number("Padding " + std::to_string(i), rich.start + 4 * i, 4, unmasked);
        for (size_t i = 0; i < rich.entries.size(); ++i) {
            const RichEntry& e = rich.entries[i];
            const RichProduct* p = RichProductOf(e.product);
            const std::string n = "Entry " + std::to_string(i + 1);
            rows.Number(
                n + " Comp ID", e.offset, 4,
                (p ? std::string(p->name) : "Unknown") + ", build " + std::to_string(e.build));
            rows.Number(n + " Count", e.offset + 4, 4, std::to_string(e.count));
        }
    }
    rows.Text("\"Rich\"", rich.marker, 4, "Rich");
    rows.Number("Key", rich.marker + 4, 4,
                rich.Decoded() ? (rich.Matches() ? "checksum matches" : "checksum differs")
                               : std::string{});
}

void FillDebugInfoView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.ColumnAdd(0, "Entry", 60);
    list.ColumnAdd(1, "Type", 160);
    list.ColumnAdd(2, "Field", 200);
    list.ColumnAdd(3, "Value", 500);
    const std::vector<DebugDirectoryRecord>& entries = pe.DebugDirectories();
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string type = DecodedTypeText(entries[i].type);
        for (const DebugInfoItem& item : DecodeDebugEntry(ctx.file.View(), entries[i])) {
            std::vector<ByteRange> ranges;
            if (item.length > 0) ranges.push_back({item.offset, item.length});
            list.AddRow({std::to_string(i + 1), type, item.field, item.value}, std::move(ranges));
        }
    }
}

namespace {

// The strings of a matched rule named in its evidence; its ranges name them all.
constexpr size_t kYaraEvidenceStrings = 8;

// One row per YARA rule that matched in the last scan of the file: its tags, and its
// strings with where they matched.
void AddYaraRows(const ViewContext& ctx, DetailList& list) {
    for (const YaraMatch& m : ctx.yara_matches) {
        std::string evidence;
        for (const std::string& tag : m.tags)
            evidence += (evidence.empty() ? "tags: " : ", ") + tag;
        std::vector<ByteRange> ranges;
        for (size_t i = 0; i < m.strings.size(); ++i) {
            const YaraStringMatch& s = m.strings[i];
            ranges.push_back({s.offset, s.length});
            if (i < kYaraEvidenceStrings)
                evidence += (evidence.empty() ? "" : "; ") + s.identifier + " at " +
                            Hex0x(static_cast<uint64_t>(s.offset));
        }
        if (m.strings.size() > kYaraEvidenceStrings)
            evidence += "; " + std::to_string(m.strings.size() - kYaraEvidenceStrings) + " more";
        if (evidence.empty()) evidence = "its condition holds";
        list.AddRow({"YARA rule", m.rule, "", evidence}, std::move(ranges));
    }
}

}  // namespace

void FillDetectionView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.ColumnAdd(0, "Kind", 100);
    list.ColumnAdd(1, "Name", 200);
    list.ColumnAdd(2, "Version", 200);
    list.ColumnAdd(3, "Evidence", 600);
    for (Detection& d : DetectToolchain(pe, ctx.file.View()))
        list.AddRow({d.kind, d.name, d.version, d.evidence}, std::move(d.ranges));
    AddYaraRows(ctx, list);
}

void FillIndicatorsView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.ColumnAdd(0, "Indicator", 260);
    list.ColumnAdd(1, "Severity", 70);
    list.ColumnAdd(2, "Value", 200);
    list.ColumnAdd(3, "Evidence", 600);
    for (Indicator& i : FindIndicators(pe, ctx.file.Image()))
        list.AddRow({i.indicator, IndicatorSeverityText(i.severity), i.value, i.evidence},
                    std::move(i.ranges));
}

}  // namespace ostrel
