#include "Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "Digest.h"
#include "DumpHost.h"
#include "JsonText.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/Helpers.h"
#include "core/Text.h"
#include "pe/FileHashes.h"
#include "pe/Metadata.h"
#include "pe/PeInfo.h"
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
        out += ",\"width\":";
        AppendDecimal(out, c.width);
        out += '}';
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
    // Beside each row, the file ranges its value was read from; null for none.
    out += "],\"ranges\":[";
    for (size_t r = 0; r < list.Count(); ++r) {
        if (r) out += ',';
        const auto& ranges = list.Ranges(r);
        if (ranges.empty()) {
            out += "null";
            continue;
        }
        out += '[';
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (i) out += ',';
            out += '[';
            AppendDecimal(out, ranges[i].offset);
            out += ',';
            AppendDecimal(out, ranges[i].length);
            out += ']';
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

// The digest of a resource's bytes; `zeros` tells that they are the zeros standing
// for data past the end of the file.
using DigestOf = std::function<std::string(std::span<const uint8_t>, bool zeros)>;

// What the resource viewer shows for the leaf just clicked, language by language.
Json ResourceJson(Context& ctx, const DigestOf& digest_of) {
    const ResourceViewModel& model = *ctx.resource_view;
    Json languages = Json::array();
    for (size_t i = 0; i < model.languages.size(); ++i) {
        if (static_cast<int>(i) != model.selected) SelectResourceLanguage(ctx, static_cast<int>(i));
        Json pictures = Json::array();
        for (const PlacedPicture& p : model.pictures)
            pictures.push_back({{"id", p.id},
                                {"x", p.x},
                                {"y", p.y},
                                {"width", p.image->width},
                                {"height", p.image->height}});
        Json language = {{"item", model.languages[i].text},
                         {"itemData", model.languages[i].item_data},
                         {"language", model.languages[i].language},
                         {"info", model.info},
                         {"type", model.type},
                         {"pane", PaneName(model.pane)}};
        // The description of a resource shown as hex is not shown.
        if (model.pane != ResourcePane::Hex) language["description"] = model.description;
        language["pictures"] = std::move(pictures);
        if (model.hex_visible) {
            const bool zeros = ctx.resource && ctx.resource->BufferOverflow() &&
                               model.hex.data() == ctx.resource->Buffer().data();
            language["hex"] = {{"size", model.hex.size()}, {"sha256", digest_of(model.hex, zeros)}};
        }
        if (!model.errors.empty()) language["errors"] = model.errors;
        languages.push_back(std::move(language));
    }
    return {{"tag", model.tag},
            {"languageCaption", model.language_caption},
            {"languages", std::move(languages)}};
}

// Members of a node's view besides the list and the hex bytes.
Json ViewExtras(Context& ctx, const NodeViewResult& view, const DigestOf& digest_of) {
    Json extras = Json::object();
    if (view.resource) extras["resource"] = ResourceJson(ctx, digest_of);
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

size_t ReportViewLimit(int64_t file_size) {
    return (size_t{8} << 20) + 8 * static_cast<size_t>(std::max<int64_t>(file_size, 0));
}

namespace {

std::atomic<bool> g_spill{false};

}  // namespace

void SpillLargeReports(bool on) {
    g_spill = on;
}

size_t JsonParts::Size() const {
    size_t size = spilled_size;
    for (const auto& part : parts)
        size += part.size();
    return size;
}

bool JsonParts::WriteTo(std::ostream& out) const {
    auto write = [&out](const std::string& part) {
        out.write(part.data(), static_cast<std::streamsize>(part.size()));
    };
    bool read = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        write(parts[i]);
        if (i != 0 || !spilled) continue;
        std::rewind(spilled.get());
        std::string block(size_t{1} << 16, '\0');
        size_t left = spilled_size;
        while (left > 0) {
            const size_t n =
                std::fread(block.data(), 1, std::min(left, block.size()), spilled.get());
            if (n == 0) break;
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        read = read && left == 0;
    }
    return read;
}

void JsonParts::Assign(std::string text) {
    parts.assign(1, std::move(text));
    spilled.reset();
    spilled_size = 0;
}

namespace {

// Where `bytes` lie in the file image, when they are part of it.
std::optional<size_t> OffsetInImage(std::span<const uint8_t> image,
                                    std::span<const uint8_t> bytes) {
    const auto first = reinterpret_cast<uintptr_t>(image.data());
    const auto at = reinterpret_cast<uintptr_t>(bytes.data());
    if (image.empty() || at < first || bytes.size() > image.size() ||
        at - first > image.size() - bytes.size())
        return std::nullopt;
    return at - first;
}

}  // namespace

size_t WriteJsonReport(Context& ctx, DumpHost& host, JsonParts& out, size_t view_limit) {
    // Views first: clicking nodes may raise messages that belong to the report. They
    // are kept in parts of about 1 MB, so a large report is never grown or copied
    // in one piece.
    constexpr size_t kPartSize = size_t{1} << 20;
    // The parts past this many bytes go to a temporary file as they are made, the
    // oldest first (their digests filled in before).
    const size_t held_limit = g_spill ? size_t{4} << 20 : SIZE_MAX;
    std::vector<std::string> parts;
    size_t first_held = 0;  // the parts before it are in the file
    size_t held = 0;        // bytes of the parts from first_held on
    std::string views = "{";
    size_t views_size = 0;  // in the parts done
    // Large ranges of the loaded file (a big section, the main stream) are hashed on
    // a second thread; their digests fill the gaps left for them at the end.
    constexpr size_t kHashAside = size_t{256} << 10;
    constexpr size_t kDigestLength = 64;
    const auto image = ctx.file.Image();
    DigestQueue digests;
    struct Gap {
        size_t part, at, job;
    };
    std::vector<Gap> gaps;  // in the order of their parts
    size_t next_gap = 0;    // the gaps before it are filled
    // Several nodes often show the same bytes of the file (a section and the directory
    // it holds, the main stream; thousands of resource leaves may share their data):
    // each range is hashed once. The zeros standing for resource data past the end of
    // the file are known by their size alone.
    struct Known {
        std::optional<size_t> job;
        std::string digest;
    };
    std::map<std::pair<size_t, size_t>, Known> known;  // offset (or SIZE_MAX) and size
    // The whole file's SHA-256 comes from the walk that makes every whole-file digest
    // once (a PE file's Hashes view asks for the rest of them).
    if (!image.empty()) {
        const bool pe = ctx.pe && ctx.file.GetFileType() == fmt::kPE;
        const unsigned wanted = pe ? digest::kAll : digest::kSha256;
        std::vector<ByteRange> signed_parts;
        if (pe) signed_parts = AuthentihashRanges(*ctx.pe, static_cast<int64_t>(image.size()));
        auto make = [&ctx, image, wanted, parts = std::move(signed_parts)] {
            return ctx.digests
                ->Get(wanted,
                      [&](unsigned missing, FileDigests& into) {
                          MakeFileDigests(image, parts, missing, into);
                      })
                .sha256;
        };
        Known& whole = known[{0, image.size()}];
        if (image.size() >= kHashAside)
            whole.job = digests.Submit(std::move(make));
        else
            whole.digest = make();
    }
    auto known_for = [&](std::span<const uint8_t> bytes, bool zeros) -> Known* {
        const auto offset = OffsetInImage(image, bytes);
        if (!offset && !zeros) return nullptr;
        auto [it, fresh] = known.try_emplace({zeros ? SIZE_MAX : *offset, bytes.size()});
        if (fresh && bytes.size() >= kHashAside)
            it->second.job = digests.Submit(bytes);
        else if (fresh)
            it->second.digest = Sha256Hex(bytes);
        return &it->second;
    };
    const DigestOf resource_digest = [&](std::span<const uint8_t> bytes, bool zeros) {
        const Known* entry = known_for(bytes, zeros);
        if (!entry) return Sha256Hex(bytes);
        return entry->job ? digests.Result(*entry->job) : entry->digest;
    };
    auto fill_gaps = [&](size_t part) {
        for (; next_gap < gaps.size() && gaps[next_gap].part == part; ++next_gap)
            parts[part].replace(gaps[next_gap].at, kDigestLength,
                                digests.Result(gaps[next_gap].job));
    };
    bool spill_failed = false;
    auto add_part = [&](std::string part) {
        held += part.size();
        parts.push_back(std::move(part));
        while (held > held_limit && first_held + 1 < parts.size() && !spill_failed) {
            if (!out.spilled) out.spilled.reset(std::tmpfile());
            if (!out.spilled) {
                spill_failed = true;  // kept in memory
                break;
            }
            std::string& oldest = parts[first_held];
            fill_gaps(first_held);
            if (std::fwrite(oldest.data(), 1, oldest.size(), out.spilled.get()) != oldest.size() ||
                std::fflush(out.spilled.get()) != 0) {
                // The file ends with the parts written before; this one stays here.
                spill_failed = true;
                std::fseek(out.spilled.get(), static_cast<long>(out.spilled_size), SEEK_SET);
                break;
            }
            out.spilled_size += oldest.size();
            held -= oldest.size();
            std::string().swap(oldest);
            ++first_held;
        }
    };
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
    size_t omitted = 0;
    std::string view;
    std::vector<std::pair<size_t, size_t>> view_gaps;  // position in `view`, job
    for (size_t i = 0; i < handles.size(); ++i) {
        // The rows of a view that cannot fit in the room left are not all made.
        const size_t used = views_size + views.size();
        ctx.view_budget = used < view_limit ? static_cast<int64_t>(view_limit - used) : 0;
        const NodeViewResult v = ViewOfNode(ctx, handles[i]);
        ctx.view_budget = INT64_MAX;
        if (v.over_budget) {
            omitted = handles.size() - i;
            break;
        }
        view.clear();
        view_gaps.clear();
        if (i) view += ',';
        AppendJsonString(view, v.key);
        view += ":{\"list\":";
        if (v.list)
            WriteList(view, *v.list);
        else
            view += "null";
        // The field view, in the list's shape; no member for a node without one.
        if (v.fields) {
            view += ",\"fields\":";
            WriteList(view, *v.fields);
        }
        if (v.hex) {
            const std::span<const uint8_t> bytes = *v.hex;
            view += ",\"hex\":{\"size\":" + std::to_string(bytes.size()) + ",\"sha256\":\"";
            if (const Known* entry = known_for(bytes, false)) {
                if (entry->job) {
                    view_gaps.emplace_back(view.size(), *entry->job);
                    view.append(kDigestLength, '0');
                } else {
                    view += entry->digest;
                }
            } else {
                view += Sha256Hex(bytes);
            }
            view += "\"}";
        }
        const Json extras = ViewExtras(ctx, v, resource_digest);
        for (const auto& [name, value] : extras.items()) {
            view += ',';
            AppendJsonString(view, name);
            view += ':';
            view += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        view += '}';
        // A view that would take the report past its limit is left out, with the
        // views after it.
        if (views_size + views.size() + view.size() > view_limit) {
            omitted = handles.size() - i;
            break;
        }
        if (views.size() + view.size() > kPartSize && views.size() > 1) {
            views_size += views.size();
            add_part(std::move(views));
            views.clear();
        }
        for (const auto& [at, job] : view_gaps)
            gaps.push_back({parts.size(), views.size() + at, job});
        if (views.empty() && view.size() >= kPartSize)
            views = std::move(view);  // a large view is a part of its own, not copied
        else
            views += view;
        if (i + 1 == handles.size()) {
            // The views may have found damage the load did not: the diagnostics
            // node comes last, its view after every other.
            const int node = AddDiagnosticsNode(ctx);
            if (node && std::find(handles.begin(), handles.end(), node) == handles.end())
                handles.push_back(node);
        }
    }
    if (omitted) {
        // A diagnostics node a view added is left out with the views after it.
        const int node = AddDiagnosticsNode(ctx);
        if (node && std::find(handles.begin(), handles.end(), node) == handles.end()) ++omitted;
    }
    views += '}';
    if (omitted) {
        views += ",\"truncated\":{\"viewLimit\":" + std::to_string(view_limit) +
                 ",\"omittedViews\":" + std::to_string(omitted) + "}";
    }
    views += '}';
    parts.push_back(std::move(views));
    for (size_t part = first_held; part < parts.size(); ++part)
        fill_gaps(part);

    const int32_t code = ctx.file.GetFileType();
    std::string head = "{\"file\":";
    AppendJsonString(head, ctx.current_file);
    head += ",\"format\":{\"code\":" + std::to_string(code) + ",\"name\":";
    AppendJsonString(head, FormatName(code));
    head += "},\"messages\":[";
    bool first = true;
    for (const auto& m : host.Messages()) {
        if (!first) head += ',';
        first = false;
        head += "{\"title\":";
        AppendJsonString(head, m.title);
        head += ",\"text\":";
        AppendJsonString(head, m.text);
        head += ",\"icon\":\"";
        head += IconName(m.icon);
        head += "\",\"answer\":\"";
        head += AnswerName(m.answer);
        head += "\"}";
    }
    head += "],\"tree\":";
    WriteTree(head, ctx.tree, ctx.tree.Roots());
    head += ",\"views\":";
    out.parts.push_back(std::move(head));
    for (size_t part = first_held; part < parts.size(); ++part)
        out.parts.push_back(std::move(parts[part]));
    return omitted;
}

JsonParts FileJsonReport(const std::string& file, DumpHost& host, Context& ctx, bool jsonl,
                         bool& loaded, std::string& errors) {
    host.ClearMessages();
    // Each file of a scan is reported as it would be on its own: what the resource
    // viewer keeps from one file to the next in the window starts afresh.
    *ctx.resource_view = ResourceViewModel{};
    loaded = false;
    JsonParts report;
    try {
        loaded = LoadData(ctx, file, false);
        const size_t limit = ReportViewLimit(ctx.file.FileSize());
        if (const size_t omitted = WriteJsonReport(ctx, host, report, limit))
            errors += "ostrel-dump: " + file + ": the report leaves out the views of " +
                      std::to_string(omitted) + " nodes: they would take more than " +
                      std::to_string(limit >> 20) + " MB\n";
        if (!loaded) {
            std::string member = "\"error\":";
            AppendJsonString(member, LoadError(host));
            report.parts.front().insert(1, member + ",");
            if (!jsonl)
                for (const auto& m : host.Messages())
                    errors += m.text + "\n";
        }
    } catch (const std::exception& e) {
        // Never expected; one file's failure must not end a scan.
        loaded = false;
        std::string line = "{\"file\":";
        AppendJsonString(line, file);
        line += ",\"error\":";
        AppendJsonString(line, std::string("internal error: ") + e.what());
        line += "}";
        report.Assign(std::move(line));
        errors = "ostrel-dump: " + file + ": internal error: " + e.what() + "\n";
    }
    report.parts.back() += '\n';
    return report;
}

std::string LoadError(const DumpHost& host) {
    std::string error;
    for (const auto& m : host.Messages())
        error += (error.empty() ? "" : "\n") + m.text;
    return error.empty() ? "cannot be loaded" : error;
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
        if (ctx.tree.IsResourceLeaf(h)) leaves.push_back(h);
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
            if (!write(base + ".bin", StoredResourceBytes(ctx))) return -1;
            // Members that share an ID share a file.
            std::set<int32_t> written_ids;
            for (const PlacedPicture& picture : model.pictures) {
                if (!written_ids.insert(picture.id).second) continue;
                std::vector<uint8_t> png;
                if (!EncodePng(*picture.image, png)) continue;
                const std::string name = picture.id == 0
                                             ? base + ".png"
                                             : base + "-" + std::to_string(picture.id) + ".png";
                if (!write(name, png)) return -1;
            }
        }
    }
    return written;
}

int ExtractManagedResources(Context& ctx, const std::string& dir, std::ostream& out) {
    const std::filesystem::path folder(dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) return -1;
    if (!ctx.pe || ctx.file.GetFileType() != fmt::kPE || !ctx.file.HasImage()) return 0;
    const ByteView file = ctx.file.View();
    const MetadataModel& md = CachedMetadataModel(*ctx.pe, file);
    int written = 0;
    for (const ManagedResource& m :
         ReadManagedResources(*ctx.pe, md, md.Rows(mdtable::kManifestResource))) {
        if (m.data_offset < 0) continue;
        const std::string name =
            "mres" + std::to_string(m.row) + "-" + FileNamePart(m.name.substr(0, 200));
        if (!WriteFile(folder / name, file.Sub(m.data_offset, m.available).Bytes())) return -1;
        out << (folder / name).string() << "\n";
        ++written;
    }
    return written;
}

}  // namespace ostrel::dump
