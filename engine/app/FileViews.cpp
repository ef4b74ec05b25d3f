// The views of the generic nodes every loaded file has: its properties, its
// data streams and its DOS header (whose rows the format views make).
#include "app/Context.h"
#include "app/NodeClick.h"
#include "core/Text.h"
#include "formats/FormatViews.h"

namespace ostrel {

namespace {

void FileProperties(Context& ctx, const TreeNode&, NodeView& out) {
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"Date Create", ctx.file.Time_Create()});
    list.AddRow({"Date Last Access", ctx.file.Time_LastAccess()});
    list.AddRow({"Date Last Write", ctx.file.Time_LastWrite()});
    list.AddRow({"Attributes", ctx.file.Attributes()});
    list.AddRow({"Number Of Links", std::to_string(ctx.file.NumberOfLinks())});
    list.AddRow({"Filesize", SizeText(ctx.file.FileSize(), ctx.numbers)});
    list.Sort(0);
}

void DataStream(Context& ctx, const TreeNode& node, NodeView& out) {
    const int position = node.position;
    if (position < 1 || static_cast<size_t>(position) > ctx.streams.size()) return;
    const StreamRecord& s = ctx.streams[static_cast<size_t>(position) - 1];
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    list.AddRow({"ID", s.id});
    list.AddRow({"Name", s.name});
    list.AddRow({"Attributes", s.attributes});
    list.AddRow({"Size", SizeText(s.size, ctx.numbers)});
    list.Sort(0);
    // The hex view shows the stream's own bytes: the loaded image for the main
    // stream, the attribute's value for a named one.
    HexContent hex;
    if (s.main_stream) {
        hex.from_file = true;
        hex.offset = 0;
        hex.size = ctx.file.HasImage() ? ctx.file.FileSize() : 0;
    } else {
        hex.from_file = false;
        hex.bytes = std::make_shared<const std::vector<uint8_t>>(s.value);
        hex.size = static_cast<int64_t>(s.value.size());
    }
    out.hex_content = std::move(hex);
}

// Every report of damage or a failure recorded since the load, in the order they
// came: what it says, the structure and the bytes it is about.
void DiagnosticsView(Context& ctx, const TreeNode&, NodeView& out) {
    DetailList& list = out.list;
    list.SetTag(std::string(kDiagnosticsKey));
    list.ColumnAdd(0, "Kind", 80);
    list.ColumnAdd(1, "Report", 400);
    list.ColumnAdd(2, "Structure", 300);
    list.ColumnAdd(3, "Offset", 100);
    list.ColumnAdd(4, "Size", 100);
    for (const Diagnostic& d : ctx.diagnostics.Entries()) {
        if (d.kind == DiagnosticKind::Notice) continue;
        list.AddRow({DiagnosticKindName(d.kind), d.text, d.structure,
                     d.place >= 0 ? Hex0x(static_cast<uint64_t>(d.place)) : std::string(),
                     d.length > 0 ? SizeText(d.length, ctx.numbers) : std::string()});
    }
    if (const size_t dropped = ctx.diagnostics.Dropped())
        list.AddRow({"", std::to_string(dropped) + " more reports not kept", "", "", ""});
}

}  // namespace

int AddDiagnosticsNode(Context& ctx) {
    if (const int node = ctx.tree.GetKeyNode(kDiagnosticsKey)) return node;
    if (!ctx.diagnostics.HasReports() || ctx.tree.Roots().empty()) return 0;
    return ctx.tree.AddNode(0, 0, kDiagnosticsKey, "Diagnostics", 2, 2);
}

void RegisterFileViews(ViewRegistry& registry) {
    registry.AddTopLevel("file", FileProperties);
    registry.AddTopLevel(std::string(kDiagnosticsKey), DiagnosticsView);
    registry.AddTopLevel("dos", DosHeaderView);
    registry.AddTopLevelFields("dos", DosHeaderFields);
    registry.AddChildren("ads", HexMode::Shown, DataStream);
}

}  // namespace ostrel
