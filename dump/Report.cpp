#include "Report.h"

#include <nlohmann/json.hpp>

#include <openssl/evp.h>

#include "DumpHost.h"
#include "JsonText.h"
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

void WriteTree(std::string& out, const AnalysisTree& tree, const std::vector<int>& handles) {
    out += '[';
    for (size_t i = 0; i < handles.size(); ++i) {
        const TreeNode& n = tree.Node(handles[i]);
        if (i) out += ',';
        out += "{\"key\":";
        AppendJsonString(out, n.key);
        out += ",\"caption\":";
        AppendJsonString(out, n.caption);
        out += ",\"image\":" + std::to_string(n.image);
        out += ",\"selectedImage\":" + std::to_string(n.selected_image);
        out += ",\"tag\":";
        AppendJsonString(out, n.tag);
        out += n.expanded ? ",\"expanded\":true" : ",\"expanded\":false";
        out += ",\"children\":";
        WriteTree(out, tree, n.children);
        out += '}';
    }
    out += ']';
}

void WriteList(std::string& out, const DetailList& list) {
    out += "{\"tag\":";
    AppendJsonString(out, list.Tag());
    out += ",\"columns\":[";
    for (size_t i = 0; i < list.Columns().size(); ++i) {
        const ListColumn& c = list.Columns()[i];
        if (i) out += ',';
        out += "{\"caption\":";
        AppendJsonString(out, c.caption);
        out += ",\"width\":" + std::to_string(c.width) + "}";
    }
    out += "],\"rows\":[";
    for (size_t r = 0; r < list.Count(); ++r) {
        if (r) out += ',';
        out += '[';
        const auto& fields = list.Row(r);
        for (size_t f = 0; f < fields.size(); ++f) {
            if (f) out += ',';
            AppendJsonString(out, fields[f]);
        }
        out += ']';
    }
    out += "]}";
}

// Members of a node's view besides the list and the hex bytes.
Json ViewExtras(Context& /*ctx*/, const NodeViewResult& /*view*/) {
    return Json::object();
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

void PrintHexDump(std::span<const uint8_t> bytes, std::ostream& out) {
    const int64_t rows = HexRowCount(static_cast<int64_t>(bytes.size()));
    for (int64_t r = 0; r < rows; ++r)
        out << HexRowText(bytes, r) << '\n';
}

void WriteJsonReport(Context& ctx, DumpHost& host, std::string& out) {
    // Views first: clicking nodes may raise messages that belong to the report.
    std::string views = "{";
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
    for (size_t i = 0; i < handles.size(); ++i) {
        const NodeViewResult v = ViewOfNode(ctx, handles[i]);
        if (i) views += ',';
        AppendJsonString(views, v.key);
        views += ":{\"list\":";
        if (v.list)
            WriteList(views, *v.list);
        else
            views += "null";
        if (v.hex)
            views += ",\"hex\":{\"size\":" + std::to_string(v.hex->size()) + ",\"sha256\":\"" +
                     Sha256Hex(*v.hex) + "\"}";
        const Json extras = ViewExtras(ctx, v);
        for (const auto& [name, value] : extras.items()) {
            views += ',';
            AppendJsonString(views, name);
            views += ':';
            views += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        views += '}';
    }
    views += '}';

    const int32_t code = ctx.file.GetFileType();
    out += "{\"file\":";
    AppendJsonString(out, ctx.current_file);
    out += ",\"format\":{\"code\":" + std::to_string(code) + ",\"name\":";
    AppendJsonString(out, FormatName(code));
    out += "},\"messages\":[";
    bool first = true;
    for (const auto& m : host.Messages()) {
        if (!first) out += ',';
        first = false;
        out += "{\"title\":";
        AppendJsonString(out, m.title);
        out += ",\"text\":";
        AppendJsonString(out, m.text);
        out += ",\"icon\":\"";
        out += IconName(m.icon);
        out += "\",\"answer\":\"";
        out += AnswerName(m.answer);
        out += "\"}";
    }
    out += "],\"tree\":";
    WriteTree(out, ctx.tree, ctx.tree.Roots());
    out += ",\"views\":";
    out += views;
    out += '}';
}

}  // namespace ostrel::dump
