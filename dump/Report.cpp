#include "Report.h"

#include <openssl/evp.h>

#include "DumpHost.h"
#include "app/Context.h"
#include "app/NodeViews.h"
#include "core/Helpers.h"
#include "core/Text.h"
#include "resources/HexDump.h"

namespace ostrel::dump {

using Json = nlohmann::ordered_json;

namespace {

const char* IconName(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Warning:
            return "warning";
        case MsgIcon::Question:
            return "question";
        case MsgIcon::Error:
            return "error";
        default:
            return "information";
    }
}

const char* AnswerName(MsgAnswer answer) {
    switch (answer) {
        case MsgAnswer::Yes:
            return "yes";
        case MsgAnswer::No:
            return "no";
        default:
            return "ok";
    }
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < len; ++i)
        out += AsciiLower(HexPadded(digest[i], 2));
    return out;
}

Json TreeJson(const AnalysisTree& tree, const std::vector<int>& handles) {
    Json out = Json::array();
    for (int h : handles) {
        const TreeNode& n = tree.Node(h);
        out.push_back({{"key", n.key},
                       {"caption", n.caption},
                       {"image", n.image},
                       {"selectedImage", n.selected_image},
                       {"tag", n.tag},
                       {"expanded", n.expanded},
                       {"children", TreeJson(tree, n.children)}});
    }
    return out;
}

Json ListJson(const DetailList& list) {
    Json columns = Json::array();
    for (const auto& c : list.Columns())
        columns.push_back({{"caption", c.caption}, {"width", c.width}});
    Json rows = Json::array();
    for (size_t r = 0; r < list.Count(); ++r)
        rows.push_back(list.Row(r));
    return {{"tag", list.Tag()}, {"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

}  // namespace

void PrintTree(const Context& ctx, std::ostream& out) {
    ctx.tree.Walk([&](int h, int depth) {
        const TreeNode& n = ctx.tree.Node(h);
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << n.key << '\t' << n.caption
            << '\n';
    });
}

void PrintListTsv(const DetailList& list, std::ostream& out) {
    for (size_t i = 0; i < list.Columns().size(); ++i)
        out << (i ? "\t" : "") << list.Columns()[i].caption;
    out << '\n';
    for (size_t r = 0; r < list.Count(); ++r)
        out << list.RowText(r) << '\n';
}

void PrintHexDump(const std::vector<uint8_t>& bytes, std::ostream& out) {
    const int64_t rows = HexRowCount(static_cast<int64_t>(bytes.size()));
    for (int64_t r = 0; r < rows; ++r)
        out << HexRowText(bytes, r) << '\n';
}

Json JsonReport(Context& ctx, DumpHost& host) {
    // Views first: clicking nodes may raise messages that belong to the report.
    Json views = Json::object();
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
    for (int h : handles) {
        NodeViewResult v = ViewOfNode(ctx, h);
        Json view = Json::object();
        view["list"] = v.list ? ListJson(*v.list) : Json(nullptr);
        if (v.hex) view["hex"] = {{"size", v.hex->size()}, {"sha256", Sha256Hex(*v.hex)}};
        views[v.key] = std::move(view);
    }
    Json messages = Json::array();
    for (const auto& m : host.Messages())
        messages.push_back({{"title", m.title},
                            {"text", m.text},
                            {"icon", IconName(m.icon)},
                            {"answer", AnswerName(m.answer)}});
    const int32_t code = ctx.file.GetFileType();
    Json report;
    report["file"] = ctx.current_file;
    report["format"] = {{"code", code}, {"name", FormatName(code)}};
    report["messages"] = std::move(messages);
    report["tree"] = TreeJson(ctx.tree, ctx.tree.Roots());
    report["views"] = std::move(views);
    return report;
}

}  // namespace ostrel::dump
