#include "app/LoadFlow.h"

#include <algorithm>
#include <new>

#include "app/Addresses.h"
#include "app/Context.h"
#include "app/Locate.h"
#include "app/NodeClick.h"
#include "formats/NeInfo.h"
#include "pe/PeInfo.h"
#include "resources/ResFile.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

namespace ostrel {

namespace {

// Every step is attempted even when an earlier one failed: a failing step is
// skipped, and noted in the diagnostics.
template <typename F>
void Step(Context& ctx, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ctx.diagnostics.Add(Diagnostic::Note(DiagnosticKind::Failure,
                                             std::string("a load step failed: ") + e.what()));
    }
}

constexpr std::string_view kFileTitle = "Quarn Ostrel";

// Loads the file image, asking the question of a large file and telling why a
// load failed; the DOS header follows the image.
bool MapFile(Context& ctx, const std::string& path) {
    const int64_t limit = LoadLimit(ctx.settings);
    const bool loaded = ctx.file.MapFile(
        path,
        [&ctx, limit] {
            return ctx.host.MessageBox(LargeFileQuestion(limit), "Ostrel", MsgIcon::Question,
                                       MsgButtons::YesNo) == MsgAnswer::Yes;
        },
        limit);
    switch (ctx.file.LastFailure()) {
        case LoadFailure::NotFound:
            ctx.host.MessageBox("File not found!", kFileTitle, MsgIcon::Warning, MsgButtons::Ok);
            break;
        case LoadFailure::Empty:
            ctx.host.MessageBox("Filesize = 0 Bytes!", kFileTitle, MsgIcon::Warning,
                                MsgButtons::Ok);
            break;
        case LoadFailure::NoMemory:
            ctx.host.MessageBox("Not enough memory to load the file.", kFileTitle, MsgIcon::Error,
                                MsgButtons::Ok);
            break;
        default:
            break;
    }
    if (loaded) ctx.ImageLoaded();
    return loaded;
}

// Nothing of the previous file stays in view, whether or not the new one loads:
// its tree, list rows, resource and hex bytes all go.
void ResetViews(Context& ctx) {
    ctx.diagnostics.Clear();
    ctx.view.resource_visible = false;
    ctx.view.resource_key.clear();
    ClearResourceView(ctx);
    ctx.view.hex_visible = false;
    ctx.view.hex = HexContent{};
    ++ctx.view.hex_shows;
    ctx.view.whole_file = false;
    ctx.view.node_key.clear();
    ctx.list.Reset();
    ctx.fields.Reset();
    ctx.view.list_visible = true;
    ctx.tree.Clear();
    ctx.locations.reset();
    ctx.history.Clear();
}

void AddStreamNodes(Context& ctx) {
    if (ctx.streams.empty()) return;
    ctx.tree.AddNode(0, 0, "ads", "ADS Streams", 3, 7);
    for (size_t i = 0; i < ctx.streams.size(); ++i) {
        const StreamRecord& s = ctx.streams[i];
        ctx.tree.AddNumberedNode("ads", "ads", static_cast<int>(i + 1), s.id + " " + s.name);
    }
    ctx.tree.ExpandEx("ads");
}

// Steps 7 to 11: the generic nodes, the format's own tree, the file properties.
void BuildTree(Context& ctx, bool enumerate_streams) {
    const int32_t code = ctx.file.GetFileType();
    Step(ctx, [&] { ctx.tree.AddNode(0, 0, "file", "Fileproperties", 3, 7); });
    Step(ctx, [&] {
        if (enumerate_streams) ctx.streams = EnumerateStreams(ctx.current_file);
        AddStreamNodes(ctx);
    });
    Step(ctx, [&] {
        if (code != fmt::kELF && code != fmt::kRes) ctx.tree.AddNode(0, 0, "dos", "Header", 17, 17);
    });
    Step(ctx, [&] {
        if (code == fmt::kShellLink) ctx.file.Clear();
        const FormatEntry* format = ctx.views.Format(code);
        if (!format) return;
        if (!format->key.empty())
            ctx.tree.AddNode(0, 0, format->key, "Header", format->image, format->image);
        if (format->build) format->build(ctx);
    });
    // What the reading records from now on is about the node shown.
    ctx.diagnostics.SetScope({});
    Step(ctx, [&] { NodeClickKey(ctx, "file"); });
}

}  // namespace

int64_t LoadLimit(const SettingsStore& settings) {
    const auto value = ParseAddress(settings.Get(kSettingLoadLimit));
    if (!value) return kMaxImageSize;
    return static_cast<int64_t>(
        std::clamp<uint64_t>(*value, kMaxImageSize, static_cast<uint64_t>(kMaxLoadLimit)));
}

std::string LargeFileQuestion(int64_t limit) {
    // Whole megabytes (of 1,000,000 bytes, as 40MB is) by their number, else bytes.
    const std::string size = limit % 1'000'000 == 0 ? std::to_string(limit / 1'000'000) + "MB"
                                                    : std::to_string(limit) + " bytes";
    return "File ist bigger then " + size + "!\r\nLoad first " + size + "?";
}

bool LoadData(Context& ctx, const std::string& filename, bool menu_update) {
    Step(ctx, [&] { ctx.host.ShowLoadInfo(true); });
    // The indicator starts afresh: a reader that reports no reads of its own still
    // ends it full, not at its share of the file loaded before.
    Step(ctx, [&] {
        ctx.progress.SetRange(100);
        ctx.progress.SetPosition(0);
    });
    Step(ctx, [&] { ResetViews(ctx); });
    Step(ctx, [&] { ctx.current_file = filename; });
    Step(ctx, [&] {
        if (menu_update) ctx.recent.Add(ctx.settings, filename);
    });
    Step(ctx, [&] { ctx.host.CurrentFileChanged(filename); });
    bool loaded = false;
    Step(ctx, [&] { loaded = MapFile(ctx, filename); });
    if (loaded) BuildTree(ctx, true);
    Step(ctx, [&] {
        ctx.host.ShowLoadInfo(false);
        ctx.progress.SetToMaximum();
    });
    return loaded;
}

bool LoadBytes(Context& ctx, const std::string& name, std::vector<uint8_t> bytes) {
    ResetViews(ctx);
    ctx.current_file = name;
    ctx.streams.clear();
    bool loaded = false;
    Step(ctx, [&] {
        loaded = ctx.file.MapBytes(name, std::move(bytes));
        if (loaded) ctx.ImageLoaded();
    });
    if (loaded) BuildTree(ctx, false);
    return loaded;
}

std::optional<RgbaImage> FirstIconOfFile(const std::string& path, int size) {
    try {
        SilentHost host;
        MemorySettings settings;
        Context ctx(host, settings);
        if (!MapFile(ctx, path)) return std::nullopt;
        switch (ctx.file.GetFileType()) {
            case fmt::kPE:
                if (!ctx.pe->ReadInfo()) return std::nullopt;
                break;
            case fmt::kNE:
                ctx.ne->ReadInfo(ctx);
                break;
            case fmt::kRes:
                ctx.res->GetFileInfo(ctx);
                break;
            default:
                return std::nullopt;
        }
        return FirstIcon(ctx, size);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace ostrel
