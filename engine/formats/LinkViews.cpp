#include "formats/LinkViews.h"

#include <algorithm>
#include <string>

#include "core/Diagnostics.h"
#include "core/FieldList.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/ShellLink.h"

namespace ostrel {

namespace {

// A page for the structures, a folder for the lists of items and blocks.
constexpr int kPageImage = 2, kFolderImage = 3, kOpenFolderImage = 7;

void FillPart(const ViewContext& ctx, const LinkPart* part, DetailList& list) {
    list.SetInfoValueColumns();
    if (!part) return;
    const int64_t file_size = ctx.file.FileSize();
    for (const LinkRow& row : part->rows) {
        std::vector<ByteRange> ranges;
        if (row.offset >= 0 && row.length > 0 && row.offset <= file_size &&
            row.length <= file_size - row.offset)
            ranges.push_back({row.offset, row.length});
        // A TAB would split the row where it is written as TAB-separated text.
        std::string value = row.value;
        std::replace(value.begin(), value.end(), '\t', ' ');
        list.AddRow({row.name, value}, std::move(ranges));
    }
}

// The stored field behind each row that was read from the link's bytes.
void FillFields(const LinkModel* m, const LinkPart* part, DetailList& fields) {
    if (!m || !part) return;
    FieldRows rows(fields, ByteView(m->bytes));
    constexpr int64_t kShownBytes = 16;
    for (const LinkRow& row : part->rows) {
        if (row.offset < 0 || row.length <= 0 || row.name == "Damaged" ||
            !rows.Has(row.offset, row.length))
            continue;
        const int64_t n = row.length;
        std::string stored;
        if (n == 1 || n == 2 || n == 4 || n == 8) {
            stored = FieldHexText(rows.Read(row.offset, n), n);
        } else {
            stored = FieldBytesText(rows.File().Sub(row.offset, std::min(n, kShownBytes)).Bytes());
            if (n > kShownBytes) stored += " ...";
        }
        std::string meaning = row.value;
        std::replace(meaning.begin(), meaning.end(), '\t', ' ');
        rows.Text(row.name, row.offset, n, std::move(stored), std::move(meaning));
    }
}

const LinkPart* Numbered(const std::vector<ShellItem>& items, int position) {
    return position >= 1 && static_cast<size_t>(position) <= items.size()
               ? &items[static_cast<size_t>(position) - 1].part
               : nullptr;
}
const LinkPart* Numbered(const std::vector<ExtraBlock>& blocks, int position) {
    return position >= 1 && static_cast<size_t>(position) <= blocks.size()
               ? &blocks[static_cast<size_t>(position) - 1].part
               : nullptr;
}

const LinkModel* Model(const ViewContext& ctx) {
    return ctx.lnk ? &ctx.lnk->Detail() : nullptr;
}

}  // namespace

void BuildLinkTree(ViewContext& ctx) {
    ShowLinkTarget(ctx);
    AddLinkNodes(ctx);
}

void AddLinkNodes(ViewContext& ctx) {
    const LinkModel* m = Model(ctx);
    if (!m || !m->read) return;
    for (const LinkProblem& problem : m->problems)
        ctx.diagnostics.Add(Diagnostic::Note(DiagnosticKind::Damage, problem.text, problem.place));
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "lnkheader", m->header.caption, kPageImage, kPageImage);
    if (m->has_id_list) {
        tree.AddNode(0, 0, "lnkidlist", m->id_list.caption, kFolderImage, kOpenFolderImage);
        const int n = std::min<int>(static_cast<int>(m->items.size()), kMaxLinkChildNodes);
        for (int i = 0; i < n; ++i) {
            const ShellItem& item = m->items[static_cast<size_t>(i)];
            tree.AddNumberedNode("lnkidlist", "lnkitem", i + 1,
                                 item.part.caption + ": " + item.summary);
        }
        tree.ExpandEx("lnkidlist");
    }
    if (m->has_info) tree.AddNode(0, 0, "lnkinfo", m->info.caption, kPageImage, kPageImage);
    if (m->has_strings)
        tree.AddNode(0, 0, "lnkstrings", m->strings.caption, kPageImage, kPageImage);
    if (m->has_extra) {
        tree.AddNode(0, 0, "lnkextra", m->extra.caption, kFolderImage, kOpenFolderImage);
        const int n = std::min<int>(static_cast<int>(m->blocks.size()), kMaxLinkChildNodes);
        for (int i = 0; i < n; ++i)
            tree.AddNumberedNode("lnkextra", "lnkblock", i + 1,
                                 m->blocks[static_cast<size_t>(i)].part.caption);
        tree.ExpandEx("lnkextra");
    }
}

void LinkHeaderView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillPart(ctx, m ? &m->header : nullptr, out.list);
}

void LinkIdListView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillPart(ctx, m ? &m->id_list : nullptr, out.list);
}

void LinkItemView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillPart(ctx, m ? Numbered(m->items, node.position) : nullptr, out.list);
}

void LinkInfoView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillPart(ctx, m ? &m->info : nullptr, out.list);
}

void LinkStringsView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillPart(ctx, m ? &m->strings : nullptr, out.list);
}

void LinkExtraView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillPart(ctx, m ? &m->extra : nullptr, out.list);
}

void LinkBlockView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillPart(ctx, m ? Numbered(m->blocks, node.position) : nullptr, out.list);
}

void LinkHeaderFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillFields(m, m ? &m->header : nullptr, out.fields);
}

void LinkInfoFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillFields(m, m ? &m->info : nullptr, out.fields);
}

void LinkStringsFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillFields(m, m ? &m->strings : nullptr, out.fields);
}

void LinkItemFields(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillFields(m, m ? Numbered(m->items, node.position) : nullptr, out.fields);
}

void LinkBlockFields(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const LinkModel* m = Model(ctx);
    FillFields(m, m ? Numbered(m->blocks, node.position) : nullptr, out.fields);
}

}  // namespace ostrel
