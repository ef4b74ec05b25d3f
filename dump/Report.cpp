#include "Report.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "Digest.h"
#include "DumpHost.h"
#include "JsonText.h"
#include "app/Context.h"
#include "app/NodeViews.h"
#include "core/Helpers.h"
#include "core/Text.h"
#include "resources/HexDump.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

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

const char* PaneName(ResourcePane pane) {
    switch (pane) {
        case ResourcePane::Picture:
            return "picture";
        case ResourcePane::Text:
            return "text";
        case ResourcePane::Group:
            return "group";
        case ResourcePane::Hex:
            return "hex";
        default:
            return "none";
    }
}

// What the resource viewer shows for the leaf just clicked, language by language.
Json ResourceJson(Context& ctx) {
    const ResourceViewModel& model = *ctx.resource_view;
    Json languages = Json::array();
    for (size_t i = 0; i < model.languages.size(); ++i) {
        if (static_cast<int>(i) != model.selected) SelectResourceLanguage(ctx, static_cast<int>(i));
        Json pictures = Json::array();
        for (const PlacedPicture& p : model.pictures)
            pictures.push_back({{"id", p.id},
                                {"x", p.x},
                                {"y", p.y},
                                {"width", p.image.width},
                                {"height", p.image.height}});
        Json language = {{"item", model.languages[i].text},
                         {"itemData", model.languages[i].item_data},
                         {"language", model.languages[i].language},
                         {"info", model.info},
                         {"type", model.type},
                         {"pane", PaneName(model.pane)}};
        // The description of a resource shown as hex is not shown.
        if (model.pane != ResourcePane::Hex) language["description"] = model.description;
        language["pictures"] = std::move(pictures);
        if (model.hex_visible)
            language["hex"] = {{"size", model.hex.size()}, {"sha256", Sha256Hex(model.hex)}};
        if (!model.errors.empty()) language["errors"] = model.errors;
        languages.push_back(std::move(language));
    }
    return {{"tag", model.tag},
            {"languageCaption", model.language_caption},
            {"languages", std::move(languages)}};
}

// Members of a node's view besides the list and the hex bytes.
Json ViewExtras(Context& ctx, const NodeViewResult& view) {
    Json extras = Json::object();
    if (view.resource) extras["resource"] = ResourceJson(ctx);
    return extras;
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
    // Large ranges of the loaded file (a big section, the main stream) are hashed on
    // a second thread; their digests fill the gaps left for them at the end.
    constexpr size_t kHashAside = size_t{256} << 10;
    constexpr size_t kDigestLength = 64;
    const auto image = ctx.file.Image();
    DigestQueue digests;
    std::vector<std::pair<size_t, size_t>> gaps;  // position in `views`, job
    // Several nodes often show the same bytes of the file (a section and the directory
    // it holds, the main stream): each range is hashed once.
    struct Known {
        std::optional<size_t> job;
        std::string digest;
    };
    std::map<std::pair<size_t, size_t>, Known> known;  // offset and size in the image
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
        if (v.hex) {
            const std::span<const uint8_t> bytes = *v.hex;
            views += ",\"hex\":{\"size\":" + std::to_string(bytes.size()) + ",\"sha256\":\"";
            const auto first = reinterpret_cast<uintptr_t>(image.data());
            const auto at = reinterpret_cast<uintptr_t>(bytes.data());
            const bool in_image = !image.empty() && at >= first &&
                                  at - first <= image.size() - bytes.size() &&
                                  bytes.size() <= image.size();
            if (in_image) {
                auto [it, fresh] = known.try_emplace({at - first, bytes.size()});
                if (fresh && bytes.size() >= kHashAside)
                    it->second.job = digests.Submit(bytes);
                else if (fresh)
                    it->second.digest = Sha256Hex(bytes);
                if (it->second.job) {
                    gaps.emplace_back(views.size(), *it->second.job);
                    views.append(kDigestLength, '0');
                } else {
                    views += it->second.digest;
                }
            } else {
                views += Sha256Hex(bytes);
            }
            views += "\"}";
        }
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
    for (const auto& [at, job] : gaps)
        views.replace(at, kDigestLength, digests.Result(job));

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

namespace {

// A node key as part of a file name: letters, digits, "-", "_" and "." stay.
std::string FileNamePart(std::string_view key) {
    std::string out;
    for (const char c : key) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        out += plain ? c : '_';
    }
    return out;
}

bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int ExtractResources(Context& ctx, const std::string& dir, std::ostream& out) {
    const std::filesystem::path folder(dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) return -1;
    std::vector<int> leaves;
    ctx.tree.Walk([&](int h, int) {
        if (ctx.tree.Node(h).tag == "1") leaves.push_back(h);
    });
    int written = 0;
    auto write = [&](const std::string& name, std::span<const uint8_t> bytes) {
        if (!WriteFile(folder / name, bytes)) return false;
        out << (folder / name).string() << "\n";
        ++written;
        return true;
    };
    for (const int h : leaves) {
        ViewOfNode(ctx, h);
        const ResourceViewModel& model = *ctx.resource_view;
        const std::string key = FileNamePart(model.key);
        for (size_t i = 0; i < model.languages.size(); ++i) {
            if (static_cast<int>(i) != model.selected)
                SelectResourceLanguage(ctx, static_cast<int>(i));
            const std::string base = key + "-" + std::to_string(i + 1);
            // The bytes the file holds of the resource (a resource that reaches
            // past the end of the file gives what is there, not zeros).
            const clsResource& resource = *ctx.resource;
            if (resource.BufferOverflow()) {
                const auto bytes = ctx.file.Bytes(resource.Res_Offset(), resource.ResSize());
                if (!write(base + ".bin", bytes)) return -1;
            } else if (!write(base + ".bin", resource.Buffer())) {
                return -1;
            }
            for (const PlacedPicture& picture : model.pictures) {
                std::vector<uint8_t> png;
                if (!EncodePng(picture.image, png)) continue;
                const std::string name = picture.id == 0
                                             ? base + ".png"
                                             : base + "-" + std::to_string(picture.id) + ".png";
                if (!write(name, png)) return -1;
            }
        }
    }
    return written;
}

}  // namespace ostrel::dump
