#include "app/Compare.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/Context.h"
#include "app/Locate.h"
#include "app/NodeViews.h"
#include "core/FileImage.h"
#include "core/Text.h"
#include "resources/Resource.h"

namespace ostrel {

const char* DiffChangeName(DiffChange change) {
    switch (change) {
        case DiffChange::Added:
            return "added";
        case DiffChange::Removed:
            return "removed";
        default:
            return "changed";
    }
}

namespace {

// A caption without the node's own number where it stands as a word of its own
// ("Block 2: Tracker" of the second block is "Block : Tracker"): the number is the
// node's place, which does not tell what it is.
std::string WithoutNumber(std::string_view caption, const std::string& number) {
    auto word_char = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::string out(caption);
    for (size_t at = out.find(number); at != std::string::npos; at = out.find(number, at + 1)) {
        const size_t end = at + number.size();
        if ((at == 0 || !word_char(out[at - 1])) && (end == out.size() || !word_char(out[end]))) {
            out.erase(at, number.size());
            break;
        }
    }
    // A caption that is little more than the number ("#14", a type by its number)
    // keeps it: there the number is what the node is.
    return std::any_of(out.begin(), out.end(), word_char) ? out : std::string(caption);
}

// What a node stands for among its siblings: a plain node its key (keys of plain
// nodes name what they hold), a node of a numbered list the list and its caption (a
// section's name, a module's name in any case, a directory's name), a resource leaf
// its name.
std::string Identity(const TreeNode& node) {
    switch (node.kind) {
        case NodeKind::Plain:
            return "k:" + node.key;
        case NodeKind::Numbered: {
            const std::string number = std::to_string(node.position);
            std::string_view prefix = node.key;
            if (prefix.size() > number.size() && prefix.ends_with(number))
                prefix.remove_suffix(number.size());
            return "n:" + std::string(prefix) + ":" +
                   AsciiLower(WithoutNumber(CaptionWithoutCount(node.caption), number));
        }
        case NodeKind::ResourceLeaf:
            return "r:" + node.caption;
    }
    return {};
}

// The file system's record of the file (its times, attributes and links) tells
// nothing of what the file holds.
bool IsFileSystemNode(const TreeNode& node) {
    return node.parent == 0 && node.key == "file";
}

// Texts made unique by the number of their occurrence: the second ".text" section is
// ".text#2".
class Occurrences {
  public:
    std::string Of(std::string text) {
        const int n = ++seen_[text];
        if (n > 1) text += "#" + std::to_string(n);
        return text;
    }

  private:
    std::unordered_map<std::string, int> seen_;
};

// The children of a node by identity, in tree order.
std::vector<std::pair<std::string, int>> ChildIdentities(const AnalysisTree& tree,
                                                         const std::vector<int>& children) {
    std::vector<std::pair<std::string, int>> out;
    out.reserve(children.size());
    Occurrences occurrences;
    for (const int h : children)
        out.emplace_back(occurrences.Of(Identity(tree.Node(h))), h);
    return out;
}

std::string Join(const std::vector<std::string>& fields, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += separator;
        out += fields[i];
    }
    return out;
}

std::string ByteCount(int64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// File ranges kept sorted and merged, asked whether they hold an offset.
class RangeSet {
  public:
    void Add(const ByteRange& r) {
        if (r.length > 0) ranges_.push_back(r);
    }
    void Seal() {
        std::sort(ranges_.begin(), ranges_.end(),
                  [](const ByteRange& x, const ByteRange& y) { return x.offset < y.offset; });
        std::vector<ByteRange> merged;
        for (const ByteRange& r : ranges_) {
            if (!merged.empty() && r.offset <= merged.back().offset + merged.back().length) {
                ByteRange& last = merged.back();
                last.length = std::max(last.length, r.offset + r.length - last.offset);
            } else {
                merged.push_back(r);
            }
        }
        ranges_ = std::move(merged);
    }
    bool Holds(int64_t offset) const {
        auto it = std::upper_bound(ranges_.begin(), ranges_.end(), offset,
                                   [](int64_t v, const ByteRange& r) { return v < r.offset; });
        if (it == ranges_.begin()) return false;
        --it;
        return offset < it->offset + it->length;
    }
    bool Empty() const { return ranges_.empty(); }

  private:
    std::vector<ByteRange> ranges_;
};

// The runs where two byte strings differ, as offsets from their starts, with what
// one has past the end of the other; the bytes `skip` says are left out.
template <typename Skip>
std::vector<ByteRange> DifferingRuns(std::span<const uint8_t> x, std::span<const uint8_t> y,
                                     Skip&& skip) {
    std::vector<ByteRange> runs;
    const size_t common = std::min(x.size(), y.size());
    // A run never reaches across the end of the shorter string.
    auto add = [&](int64_t at, int64_t length) {
        if (!runs.empty() && runs.back().offset + runs.back().length == at &&
            at != static_cast<int64_t>(common))
            runs.back().length += length;
        else
            runs.push_back({at, length});
    };
    for (size_t i = 0; i < common;) {
        if (x[i] == y[i] || skip(static_cast<int64_t>(i))) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < common && x[end] != y[end] && !skip(static_cast<int64_t>(end)))
            ++end;
        add(static_cast<int64_t>(i), static_cast<int64_t>(end - i));
        i = end;
    }
    if (x.size() != y.size()) {
        const size_t longer = std::max(x.size(), y.size());
        for (size_t i = common; i < longer;) {
            if (skip(static_cast<int64_t>(i))) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < longer && !skip(static_cast<int64_t>(end)))
                ++end;
            add(static_cast<int64_t>(i), static_cast<int64_t>(end - i));
            i = end;
        }
    }
    return runs;
}

// The runs as one side's file ranges: shifted to where its bytes start, cut at its
// end, at most kMaxDiffRuns of them (the last one then reaching to the end of the
// last run).
std::vector<ByteRange> SideRanges(const std::vector<ByteRange>& runs, int64_t start, int64_t size) {
    std::vector<ByteRange> out;
    for (const ByteRange& run : runs) {
        if (run.offset >= size) break;
        const ByteRange r{start + run.offset, std::min(run.length, size - run.offset)};
        if (out.size() == kMaxDiffRuns) {
            out.back().length = r.offset + r.length - out.back().offset;
            continue;
        }
        out.push_back(r);
    }
    return out;
}

std::span<const uint8_t> FileBytes(const Context& ctx, int64_t offset, int64_t size) {
    if (!ctx.file.HasImage() || offset < 0 || size <= 0) return {};
    const auto image = ctx.file.Image();
    if (static_cast<uint64_t>(offset) >= image.size()) return {};
    return image.subspan(
        static_cast<size_t>(offset),
        std::min(image.size() - static_cast<size_t>(offset), static_cast<size_t>(size)));
}

// What names a row of a list: its first cell, and its ordinal where the list has an
// "Ordinal" column (exports are told apart by ordinal and name).
std::vector<int> KeyColumns(const DetailList& list) {
    std::vector<int> keys{0};
    for (int c = 1; c < list.ColumnCount(); ++c)
        if (list.Columns()[static_cast<size_t>(c)].caption == "Ordinal") keys.push_back(c);
    return keys;
}

// A row "[N] Field" of a table's field view belongs to the N-th record of the table
// (a section header, an import descriptor, a thunk). The record goes by what its
// "Name" field names (the name itself, or the text a name's RVA points at), so
// that records match by name, not by place; a record without one keeps its number.
struct RecordRow {
    std::string_view number;  // "N"; empty for a row of no record
    std::string_view field;   // the rest
};

RecordRow SplitRecordRow(std::string_view name) {
    if (name.size() < 4 || name[0] != '[') return {};
    const size_t close = name.find("] ");
    if (close == std::string_view::npos || close < 2) return {};
    for (size_t i = 1; i < close; ++i)
        if (name[i] < '0' || name[i] > '9') return {};
    return {name.substr(1, close - 1), name.substr(close + 2)};
}

// What names each row of a list: its key cells (KeyColumns) with records named as
// SplitRecordRow says, made unique by their occurrence.
std::vector<std::string> RowNames(const DetailList& list) {
    const std::vector<int> keys = KeyColumns(list);
    int value_column = -1, meaning_column = -1;
    for (int c = 0; c < list.ColumnCount(); ++c) {
        const std::string& caption = list.Columns()[static_cast<size_t>(c)].caption;
        if (caption == "Value") value_column = c;
        if (caption == "Meaning") meaning_column = c;
    }
    std::unordered_map<std::string_view, std::string> records;  // number -> name
    if (value_column >= 0) {
        Occurrences record_names;
        for (size_t r = 0; r < list.Count(); ++r) {
            const RecordRow row = SplitRecordRow(list.FieldView(r, 0));
            if (row.number.empty() || row.field != "Name") continue;
            const std::string& meaning = meaning_column >= 0 ? list.Field(r, meaning_column) : "";
            const std::string& value = list.Field(r, value_column);
            const std::string& name = !meaning.empty() ? meaning : value;
            if (!name.empty()) records.emplace(row.number, record_names.Of("[" + name + "]"));
        }
    }
    std::vector<std::string> out;
    out.reserve(list.Count());
    Occurrences occurrences;
    for (size_t r = 0; r < list.Count(); ++r) {
        std::vector<std::string> cells;
        for (const int c : keys)
            cells.push_back(list.Field(r, c));
        if (const RecordRow row = SplitRecordRow(cells[0]); !row.number.empty())
            if (const auto it = records.find(row.number); it != records.end())
                cells[0] = it->second + " " + std::string(row.field);
        out.push_back(occurrences.Of(Join(cells, " ")));
    }
    return out;
}

class Comparer {
  public:
    Comparer(Context& a, Context& b)
        : a_(a),
          b_(b),
          views_a_(a),
          views_b_(b),
          budget_(RowBudget(std::max(a.file.FileSize(), b.file.FileSize()))) {}

    FileDiff Run() {
        Children(0, 0);
        if (!out_.partial) Outside();
        return std::move(out_);
    }

  private:
    struct Pair {
        int a = 0, b = 0;
    };

    bool Spent() {
        if (budget_ > 0) return false;
        out_.partial = true;
        return true;
    }

    void Children(int ha, int hb) {
        const auto in_a = ChildIdentities(a_.tree, a_.tree.Children(ha));
        const auto in_b = ChildIdentities(b_.tree, b_.tree.Children(hb));
        std::unordered_map<std::string_view, int> b_by_identity;
        for (const auto& [identity, h] : in_b)
            b_by_identity.emplace(identity, h);
        std::unordered_map<int, bool> b_matched;
        for (const auto& [identity, h] : in_a) {
            if (Spent()) return;
            if (IsFileSystemNode(a_.tree.Node(h))) continue;
            const auto it = b_by_identity.find(identity);
            if (it == b_by_identity.end()) {
                Unmatched(DiffChange::Removed, a_, h);
                continue;
            }
            b_matched[it->second] = true;
            Node({h, it->second});
            Children(h, it->second);
        }
        for (const auto& [identity, h] : in_b) {
            if (Spent()) return;
            if (IsFileSystemNode(b_.tree.Node(h))) continue;
            if (!b_matched.count(h)) Unmatched(DiffChange::Added, b_, h);
        }
    }

    // A structure only one file has: its caption, and the bytes it shows.
    void Unmatched(DiffChange change, Context& ctx, int handle) {
        DiffEntry e;
        e.change = change;
        e.path = NodePath(ctx, handle, false);
        DiffSide& side = change == DiffChange::Added ? e.b : e.a;
        const TreeNode& node = ctx.tree.Node(handle);
        side.key = node.key;
        side.value = node.caption;
        if (node.kind == NodeKind::ResourceLeaf) {
            if (const ResourceLocator* locator = ResourceLocatorOf(ctx);
                locator && locator->LocatesData())
                for (const ResourceLocation& l : locator->Languages(node.position))
                    if (l.offset > 0 && l.size > 0) side.ranges.push_back({l.offset, l.size});
        } else {
            const NodeView view = (&ctx == &a_ ? views_a_ : views_b_).Of(handle);
            if (view.hex == HexMode::Shown && view.hex_content.from_file &&
                !view.hex_content.Empty())
                side.ranges.push_back({view.hex_content.offset, view.hex_content.size});
        }
        out_.entries.push_back(std::move(e));
    }

    void Node(Pair p) {
        const TreeNode& na = a_.tree.Node(p.a);
        const TreeNode& nb = b_.tree.Node(p.b);
        const std::string path = NodePath(a_, p.a, false);
        if (na.kind == NodeKind::ResourceLeaf || nb.kind == NodeKind::ResourceLeaf) {
            if (na.kind == nb.kind) Languages(path, na, nb);
            return;
        }
        const NodeView va = views_a_.Of(p.a);
        const NodeView vb = views_b_.Of(p.b);
        budget_ -= static_cast<int64_t>(std::max(va.list.Count(), vb.list.Count()) +
                                        std::max(va.fields.Count(), vb.fields.Count()));
        const DetailList empty;
        const bool list_a = va.list_visible && va.list.ColumnCount() > 0;
        const bool list_b = vb.list_visible && vb.list.ColumnCount() > 0;
        if (list_a || list_b)
            Rows(path, {}, list_a ? va.list : empty, list_b ? vb.list : empty, na.key, nb.key);
        if (va.fields.ColumnCount() > 0 || vb.fields.ColumnCount() > 0)
            Rows(path, "Fields", va.fields, vb.fields, na.key, nb.key);
        Bytes(path, va, vb, na.key, nb.key);
    }

    // The rows of two lists matched by what names them; the cells of matched rows
    // compared by column caption (a column only one list has compares with empty
    // cells), one entry for each row whose cells differ.
    void Rows(const std::string& path, const std::string& prefix, const DetailList& la,
              const DetailList& lb, const std::string& key_a, const std::string& key_b) {
        const std::vector<std::string> names_a = RowNames(la), names_b = RowNames(lb);
        std::unordered_map<std::string_view, size_t> b_rows;
        for (size_t r = 0; r < names_b.size(); ++r)
            b_rows.emplace(names_b[r], r);
        std::vector<bool> b_matched(names_b.size());
        auto row_name = [&](const std::string& name) {
            return prefix.empty() ? name : prefix + std::string(kPathSeparator) + name;
        };
        auto whole_row = [&](DiffChange change, const DetailList& list, size_t r,
                             const std::string& name) {
            DiffEntry e;
            e.change = change;
            e.path = path;
            e.row = row_name(name);
            DiffSide& side = change == DiffChange::Added ? e.b : e.a;
            side.key = change == DiffChange::Added ? key_b : key_a;
            side.value = Join(list.Row(r), " | ");
            side.ranges = list.Ranges(r);
            out_.entries.push_back(std::move(e));
        };
        std::vector<std::string> order;
        std::map<std::string, std::pair<int, int>> columns;
        auto add_columns = [&](const DetailList& list, bool first) {
            for (int c = 0; c < list.ColumnCount(); ++c) {
                const std::string& caption = list.Columns()[static_cast<size_t>(c)].caption;
                auto [it, added] = columns.try_emplace(caption, -1, -1);
                if (added) order.push_back(caption);
                (first ? it->second.first : it->second.second) = c;
            }
        };
        add_columns(la, true);
        add_columns(lb, false);
        static const std::string kNone;
        for (size_t ra = 0; ra < names_a.size(); ++ra) {
            const auto it = b_rows.find(names_a[ra]);
            if (it == b_rows.end()) {
                whole_row(DiffChange::Removed, la, ra, names_a[ra]);
                continue;
            }
            const size_t rb = it->second;
            b_matched[rb] = true;
            std::vector<std::string> captions, cells_a, cells_b;
            for (const std::string& caption : order) {
                const auto [ca, cb] = columns[caption];
                const std::string& x = ca >= 0 ? la.Field(ra, ca) : kNone;
                const std::string& y = cb >= 0 ? lb.Field(rb, cb) : kNone;
                if (x == y) continue;
                captions.push_back(caption);
                cells_a.push_back(x);
                cells_b.push_back(y);
            }
            if (captions.empty()) continue;
            DiffEntry e;
            e.path = path;
            e.row = row_name(names_a[ra]);
            e.column = Join(captions, ", ");
            e.a = {key_a, Join(cells_a, " | "), la.Ranges(ra)};
            e.b = {key_b, Join(cells_b, " | "), lb.Ranges(rb)};
            out_.entries.push_back(std::move(e));
        }
        for (size_t rb = 0; rb < names_b.size(); ++rb)
            if (!b_matched[rb]) whole_row(DiffChange::Added, lb, rb, names_b[rb]);
    }

    // The bytes two matched nodes show, except those a row of their lists was read
    // from (a changed row says so already).
    void Bytes(const std::string& path, const NodeView& va, const NodeView& vb,
               const std::string& key_a, const std::string& key_b) {
        if (va.hex != HexMode::Shown || vb.hex != HexMode::Shown) return;
        // A view of the whole file (the main data stream) is no structure of its own:
        // the bytes outside the structures are compared at the end.
        auto whole = [](const Context& ctx, const HexContent& hex) {
            return hex.from_file && hex.offset == 0 && hex.size == ctx.file.FileSize();
        };
        if (whole(a_, va.hex_content) || whole(b_, vb.hex_content)) return;
        const auto x = HexBytes(a_, va.hex_content);
        const auto y = HexBytes(b_, vb.hex_content);
        if (x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin())) return;
        RangeSet rows_a, rows_b;
        for (const DetailList* list : {&va.list, &va.fields})
            for (size_t r = 0; r < list->Count(); ++r)
                for (const ByteRange& range : list->Ranges(r))
                    rows_a.Add(range);
        for (const DetailList* list : {&vb.list, &vb.fields})
            for (size_t r = 0; r < list->Count(); ++r)
                for (const ByteRange& range : list->Ranges(r))
                    rows_b.Add(range);
        rows_a.Seal();
        rows_b.Seal();
        const bool file_a = va.hex_content.from_file, file_b = vb.hex_content.from_file;
        const int64_t start_a = va.hex_content.offset, start_b = vb.hex_content.offset;
        const auto runs = DifferingRuns(x, y, [&](int64_t at) {
            return (file_a && rows_a.Holds(start_a + at)) || (file_b && rows_b.Holds(start_b + at));
        });
        if (runs.empty()) return;
        DiffEntry e;
        e.path = path;
        e.column = "bytes";
        e.a = {key_a, ByteCount(static_cast<int64_t>(x.size())),
               file_a ? SideRanges(runs, start_a, static_cast<int64_t>(x.size()))
                      : std::vector<ByteRange>{}};
        e.b = {key_b, ByteCount(static_cast<int64_t>(y.size())),
               file_b ? SideRanges(runs, start_b, static_cast<int64_t>(y.size()))
                      : std::vector<ByteRange>{}};
        out_.entries.push_back(std::move(e));
    }

    // The languages of two matched resource leaves, by language, and their data.
    void Languages(const std::string& path, const TreeNode& na, const TreeNode& nb) {
        const ResourceLocator* la = ResourceLocatorOf(a_);
        const ResourceLocator* lb = ResourceLocatorOf(b_);
        if (!la || !lb) return;
        auto by_language = [](const ResourceLocator& locator, int position) {
            std::vector<std::pair<std::string, ResourceLocation>> out;
            Occurrences occurrences;
            for (ResourceLocation& l : locator.Languages(position))
                out.emplace_back(occurrences.Of(l.language_text), std::move(l));
            return out;
        };
        const auto in_a = by_language(*la, na.position);
        const auto in_b = by_language(*lb, nb.position);
        budget_ -= static_cast<int64_t>(std::max(in_a.size(), in_b.size()));
        auto data = [](const ResourceLocator& locator, const ResourceLocation& l) {
            return locator.LocatesData() && l.offset > 0 && l.size > 0
                       ? std::vector<ByteRange>{{l.offset, l.size}}
                       : std::vector<ByteRange>{};
        };
        std::vector<bool> b_matched(in_b.size());
        for (const auto& entry_a : in_a) {
            const std::string& language = entry_a.first;
            const ResourceLocation& x = entry_a.second;
            const auto it = std::find_if(in_b.begin(), in_b.end(), [&](const auto& entry) {
                return entry.first == language;
            });
            DiffEntry e;
            e.path = path;
            e.row = language;
            e.column = "data";
            if (it == in_b.end()) {
                e.change = DiffChange::Removed;
                e.a = {na.key, ByteCount(x.size), data(*la, x)};
                out_.entries.push_back(std::move(e));
                continue;
            }
            const ResourceLocation& y = it->second;
            b_matched[static_cast<size_t>(it - in_b.begin())] = true;
            const auto bytes_a =
                data(*la, x).empty() ? std::span<const uint8_t>{} : FileBytes(a_, x.offset, x.size);
            const auto bytes_b =
                data(*lb, y).empty() ? std::span<const uint8_t>{} : FileBytes(b_, y.offset, y.size);
            if (x.size == y.size &&
                std::equal(bytes_a.begin(), bytes_a.end(), bytes_b.begin(), bytes_b.end()))
                continue;
            e.a = {na.key, ByteCount(x.size), data(*la, x)};
            e.b = {nb.key, ByteCount(y.size), data(*lb, y)};
            out_.entries.push_back(std::move(e));
        }
        for (size_t i = 0; i < in_b.size(); ++i) {
            if (b_matched[i]) continue;
            DiffEntry e;
            e.change = DiffChange::Added;
            e.path = path;
            e.row = in_b[i].first;
            e.column = "data";
            e.b = {nb.key, ByteCount(in_b[i].second.size), data(*lb, in_b[i].second)};
            out_.entries.push_back(std::move(e));
        }
    }

    // The bytes that differ and no entry so far names: as ranges where neither file
    // has a structure, else under the innermost structure that holds them (a part of
    // the file layout, a row whose value does not show its bytes). Changed at the
    // same offsets, or past the end of the shorter file.
    void Outside() {
        const auto x = a_.file.HasImage() ? a_.file.Image() : std::span<const uint8_t>{};
        const auto y = b_.file.HasImage() ? b_.file.Image() : std::span<const uint8_t>{};
        if (x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin())) return;
        // A fact of the whole file (a digest) names no bytes of its own.
        const auto size_a = static_cast<int64_t>(x.size());
        const auto size_b = static_cast<int64_t>(y.size());
        RangeSet named_a, named_b;
        for (const DiffEntry& e : out_.entries) {
            for (const ByteRange& r : e.a.ranges)
                if (r.offset > 0 || r.length < size_a) named_a.Add(r);
            for (const ByteRange& r : e.b.ranges)
                if (r.offset > 0 || r.length < size_b) named_b.Add(r);
        }
        named_a.Seal();
        named_b.Seal();
        const LocationIndex& in_a = Locations(a_);
        const LocationIndex& in_b = Locations(b_);
        auto add = [&](ByteRange part, bool outside) {
            DiffEntry e;
            e.change = part.offset >= size_a   ? DiffChange::Added
                       : part.offset >= size_b ? DiffChange::Removed
                                               : DiffChange::Changed;
            e.path = kOutsideStructures;
            if (!outside) {
                const auto where = Locate(part.offset < size_a ? a_ : b_, part.offset);
                if (where) e.path = where->path;
            }
            e.column = "bytes";
            if (part.offset < size_a) e.a = {{}, ByteCount(part.length), {part}};
            if (part.offset < size_b) e.b = {{}, ByteCount(part.length), {part}};
            out_.entries.push_back(std::move(e));
        };
        const auto runs =
            DifferingRuns(x, y, [&](int64_t at) { return named_a.Holds(at) || named_b.Holds(at); });
        for (const ByteRange& run : runs) {
            // A byte is outside when both indexes leave it out.
            int64_t at = run.offset;
            for (const ByteRange& gap_a :
                 size_a > run.offset ? in_a.Gaps(run) : std::vector<ByteRange>{run}) {
                for (const ByteRange& gap :
                     size_b > gap_a.offset ? in_b.Gaps(gap_a) : std::vector<ByteRange>{gap_a}) {
                    if (gap.offset > at) add({at, gap.offset - at}, false);
                    add(gap, true);
                    at = gap.offset + gap.length;
                }
            }
            if (run.offset + run.length > at) add({at, run.offset + run.length - at}, false);
        }
    }

    Context& a_;
    Context& b_;
    QuietViews views_a_, views_b_;
    int64_t budget_;
    FileDiff out_;
};

}  // namespace

FileDiff CompareAnalyses(Context& a, Context& b) {
    return Comparer(a, b).Run();
}

}  // namespace ostrel
