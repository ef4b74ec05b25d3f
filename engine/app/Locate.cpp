#include "app/Locate.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string_view>
#include <utility>

#include "app/Context.h"
#include "app/NodeClick.h"
#include "app/NodeViews.h"
#include "core/FileImage.h"
#include "resources/Resource.h"

namespace ostrel {

int64_t RowBudget(int64_t file_size) {
    return 1'000'000 + std::max<int64_t>(file_size, 0) / 8;
}

namespace {

// The caption a node goes by in a path: the top-level header nodes, all captioned
// "Header", are told apart by their format.
std::string PathCaption(const Context& ctx, int handle) {
    const TreeNode& node = ctx.tree.Node(handle);
    if (node.parent != 0 || node.caption != "Header") return node.caption;
    std::string format;
    if (node.key == "le" && ctx.file.GetFileType() == fmt::kLX) {
        format = "LX";
    } else {
        for (const char c : node.key)
            format += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return format + " " + node.caption;
}

}  // namespace

std::string_view CaptionWithoutCount(std::string_view caption) {
    if (caption.size() < 4 || caption.back() != ')') return caption;
    const size_t open = caption.rfind(" (");
    if (open == std::string_view::npos || open + 3 > caption.size()) return caption;
    for (size_t i = open + 2; i + 1 < caption.size(); ++i)
        if (caption[i] < '0' || caption[i] > '9') return caption;
    return caption.substr(0, open);
}

std::string NodePath(const Context& ctx, int handle, bool counts) {
    std::vector<int> chain;
    for (int h = handle; ctx.tree.IsValid(h); h = ctx.tree.Node(h).parent)
        chain.push_back(h);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += kPathSeparator;
        const std::string caption = PathCaption(ctx, *it);
        path += counts ? caption : std::string(CaptionWithoutCount(caption));
    }
    return path;
}

namespace {

bool IsWholeFileFact(const std::string& key) {
    return key == "hashes" || key == "entropy" || key == "detection";
}

}  // namespace

LocationIndex::LocationIndex(Context& ctx)
    : file_size_(ctx.file.HasImage() ? static_cast<int64_t>(ctx.file.Image().size()) : 0),
      generation_(ctx.tree.Generation()) {
    if (file_size_ <= 0) return;
    QuietViews views(ctx);
    const ResourceLocator* resources = ResourceLocatorOf(ctx);
    int64_t budget = RowBudget(file_size_);
    ctx.tree.Walk([&](int handle, int depth) {
        if (budget <= 0) {
            partial_ = true;
            return;
        }
        const TreeNode& node = ctx.tree.Node(handle);
        if (node.kind == NodeKind::ResourceLeaf) {
            // Its view shows the resource viewer; its bytes are its resource's data,
            // one range per language.
            if (!resources || !resources->LocatesData()) return;
            for (const ResourceLocation& language : resources->Languages(node.position)) {
                if (language.offset > 0) Add({language.offset, language.size}, handle, -1, depth);
                --budget;
            }
            return;
        }
        // Views that work out facts of the whole file (digests, entropy, the
        // toolchain) read every byte and name no structure: not worth their time here.
        if (IsWholeFileFact(node.key)) return;
        const NodeView view = views.Of(handle);
        if (view.hex == HexMode::Shown && view.hex_content.from_file)
            Add({view.hex_content.offset, view.hex_content.size}, handle, -1, depth);
        budget -= static_cast<int64_t>(view.list.Count() + view.fields.Count());
        AddRows(view.list, handle, depth, false);
        AddRows(view.fields, handle, depth, true);
    });
    BuildPieces();
}

void LocationIndex::AddRows(const DetailList& list, int node, int depth, bool fields) {
    for (size_t row = 0; row < list.Count(); ++row)
        for (const ByteRange& range : list.RangesView(row))
            Add(range, node, static_cast<int>(row), depth, list.FieldView(row, 0), fields);
}

void LocationIndex::Add(ByteRange range, int node, int row, int depth, std::string_view name,
                        bool field) {
    if (range.length <= 0 || range.offset < 0 || range.offset >= file_size_) return;
    range.length = std::min(range.length, file_size_ - range.offset);
    // The whole file is no structure of its own.
    if (range.offset == 0 && range.length == file_size_) return;
    Entry entry{range, node, row, depth};
    entry.field = field;
    // A row of several ranges keeps its name once.
    const bool same_row = !entries_.empty() && entries_.back().node == node &&
                          entries_.back().row == row && entries_.back().field == field && row >= 0;
    if (same_row) {
        entry.name_at = entries_.back().name_at;
        entry.name_size = entries_.back().name_size;
    } else if (!name.empty()) {
        entry.name_at = names_.size();
        entry.name_size = static_cast<uint32_t>(std::min<size_t>(name.size(), UINT32_MAX));
        names_.append(name.substr(0, entry.name_size));
    }
    entries_.push_back(entry);
}

void LocationIndex::BuildPieces() {
    // Cut the file at every range boundary and note, for each piece, the innermost
    // entry spanning it; a look-up is then one binary search.
    struct Event {
        int64_t at;
        bool start;
        uint32_t entry;
    };
    std::vector<Event> events;
    events.reserve(entries_.size() * 2);
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        const ByteRange& r = entries_[i].range;
        events.push_back({r.offset, true, i});
        events.push_back({r.offset + r.length, false, i});
    }
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.at < b.at; });
    auto inner = [this](uint32_t a, uint32_t b) {
        const Entry& x = entries_[a];
        const Entry& y = entries_[b];
        if (x.range.length != y.range.length) return x.range.length < y.range.length;
        if (x.depth != y.depth) return x.depth > y.depth;
        if ((x.row < 0) != (y.row < 0)) return x.row >= 0;
        if (x.field != y.field) return !x.field;
        return a < b;
    };
    std::set<uint32_t, decltype(inner)> active(inner);
    pieces_.clear();
    for (size_t i = 0; i < events.size();) {
        const int64_t at = events[i].at;
        for (; i < events.size() && events[i].at == at; ++i) {
            if (events[i].start)
                active.insert(events[i].entry);
            else
                active.erase(events[i].entry);
        }
        if (active.empty() || i == events.size()) continue;
        const uint32_t innermost = *active.begin();
        const int64_t end = events[i].at;
        if (!pieces_.empty() && pieces_.back().end == at && pieces_.back().entry == innermost)
            pieces_.back().end = end;
        else
            pieces_.push_back({at, end, innermost});
    }
}

std::vector<ByteRange> LocationIndex::Gaps(ByteRange within) const {
    std::vector<ByteRange> gaps;
    int64_t at = within.offset;
    const int64_t end = within.offset + within.length;
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                               [](int64_t value, const Piece& p) { return value < p.start; });
    if (it != pieces_.begin() && std::prev(it)->end > at) at = std::prev(it)->end;
    for (; at < end; ++it) {
        const int64_t next = it == pieces_.end() ? end : std::min(it->start, end);
        if (next > at) gaps.push_back({at, next - at});
        if (it == pieces_.end()) break;
        at = std::max(at, it->end);
    }
    return gaps;
}

const LocationIndex::Entry* LocationIndex::Find(int64_t offset) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                               [](int64_t value, const Piece& p) { return value < p.start; });
    if (it == pieces_.begin()) return nullptr;
    --it;
    return offset < it->end ? &entries_[it->entry] : nullptr;
}

const LocationIndex& Locations(Context& ctx) {
    if (!ctx.locations || ctx.locations->TreeGeneration() != ctx.tree.Generation())
        ctx.locations = std::make_unique<LocationIndex>(ctx);
    return *ctx.locations;
}

std::optional<Location> Locate(Context& ctx, int64_t offset) {
    const LocationIndex::Entry* entry = Locations(ctx).Find(offset);
    if (!entry || !ctx.tree.IsValid(entry->node)) return std::nullopt;
    Location out;
    out.node = entry->node;
    out.row = entry->row;
    out.field = entry->field;
    out.range = entry->range;
    out.path = NodePath(ctx, entry->node);
    if (entry->row >= 0) {
        const std::string_view name = ctx.locations->RowName(*entry);
        out.path += kPathSeparator;
        out.path += name.empty() ? "row " + std::to_string(entry->row + 1) : std::string(name);
    }
    return out;
}

}  // namespace ostrel
