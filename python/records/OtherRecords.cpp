// The records every format shares (resources, the DOS header) and those of NE,
// LE/LX, shell links, .res and ELF files, read from what their views show.
#include <algorithm>

#include "Analysis.h"
#include "Records.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

namespace ostrel::python {

namespace {

// A resource name may hold any number of languages; a hostile file's thousands
// are cut here.
constexpr size_t kMaxLanguages = 64;

// "KERNEL (12)" -> "KERNEL": a node caption without its count.
std::string WithoutCount(const std::string& caption) {
    const size_t open = caption.rfind(" (");
    return open != std::string::npos && caption.back() == ')' ? caption.substr(0, open) : caption;
}

// Each child of the node `key`: its key and caption, and its field view's fields.
Value ChildFieldRecords(Analysis& a, const std::string& key, const std::string& kind) {
    const AnalysisTree& tree = a.ctx().tree;
    const int parent = tree.GetKeyNode(key);
    if (!parent) return {};
    std::vector<Record> out;
    const std::vector<int> children = tree.Node(parent).children;
    for (const int child : children) {
        const TreeNode& node = tree.Node(child);
        const std::string child_key = node.key, caption = node.caption;
        Record r(kind);
        r.Set("key", child_key).Set("caption", caption);
        const Value fields = FieldRecord(a, child_key, kind);
        if (const auto* record = std::get_if<std::shared_ptr<const Record>>(&fields)) {
            for (const auto& field : (*record)->fields)
                if (field.first != "key" && field.first != "caption") r.fields.push_back(field);
            r.ranges = (*record)->ranges;
            r.field_ranges = (*record)->field_ranges;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Each child of `key`, named in `name_field` by its caption (without its count),
// with the rows of its list as records in `list_field`.
Value ChildRowRecords(Analysis& a, const std::string& key, const std::string& kind,
                      const std::string& row_kind, const std::string& name_field,
                      const std::string& list_field = "entries") {
    const AnalysisTree& tree = a.ctx().tree;
    const int parent = tree.GetKeyNode(key);
    if (!parent) return {};
    std::vector<Record> out;
    const std::vector<int> children = tree.Node(parent).children;
    for (const int child : children) {
        const std::string child_key = tree.Node(child).key;
        Record r(kind);
        r.Set(name_field, WithoutCount(tree.Node(child).caption)).Set("key", child_key);
        std::vector<Record> rows = RowRecords(a, child_key, row_kind);
        for (const Record& row : rows)
            r.ranges.insert(r.ranges.end(), row.ranges.begin(), row.ranges.end());
        r.Set(list_field, std::move(rows));
        out.push_back(std::move(r));
    }
    return out;
}

// The imports of NE and LE/LX files: each module's node and its functions.
Value ModuleImports(Analysis& a) {
    return ChildRowRecords(a, "imp", "ImportModule", "ImportFunction", "dll", "functions");
}

// Shows the resource leaf `key` with its language `index` selected; false when the
// tree has no such leaf or the leaf no such language.
bool ShowLanguage(Analysis& a, const std::string& key, int index) {
    Context& ctx = a.ctx();
    const int handle = ctx.tree.GetKeyNode(key);
    if (!handle || !ctx.tree.IsResourceLeaf(handle) || index < 0) return false;
    if (!ctx.resource_view || ctx.resource_view->key != key) ViewOfNode(ctx, handle);
    const ResourceViewModel& model = *ctx.resource_view;
    if (model.key != key || static_cast<size_t>(index) >= model.languages.size()) return false;
    return model.selected == index || SelectResourceLanguage(ctx, index);
}

Value Resources(Analysis& a) {
    Context& ctx = a.ctx();
    std::vector<std::pair<int, int>> leaves;  // leaf and its type node
    ctx.tree.Walk([&](int h, int) {
        if (ctx.tree.IsResourceLeaf(h)) leaves.emplace_back(h, ctx.tree.Node(h).parent);
    });
    std::vector<Record> out;
    if (!ctx.resource_view) return out;
    for (const auto& [leaf, type] : leaves) {
        const std::string key = ctx.tree.Node(leaf).key;
        const std::string name = ctx.tree.Node(leaf).caption;
        const std::string type_name =
            ctx.tree.IsValid(type) ? WithoutCount(ctx.tree.Node(type).caption) : std::string();
        ViewOfNode(ctx, leaf);
        const size_t languages = std::min(ctx.resource_view->languages.size(), kMaxLanguages);
        for (size_t i = 0; i < languages; ++i) {
            if (!ShowLanguage(a, key, static_cast<int>(i))) break;
            const ResourceViewModel& model = *ctx.resource_view;
            const ResourceLanguageItem& item = model.languages[i];
            Record r("Resource");
            r.Set("key", key)
                .Set("type", type_name)
                .Set("name", name)
                .Set("language", item.language < 0 ? Value{} : Int(item.language))
                .Set("language_name", item.text)
                .Set("language_index", Int(static_cast<int64_t>(i)))
                .Set("offset", Int(ctx.resource->Res_Offset()))
                .Set("size", Int(ctx.resource->ResSize()))
                .Set("kind", Int(model.type));
            const int64_t file_size = ctx.file.FileSize();
            const int64_t at = ctx.resource->Res_Offset();
            if (at >= 0 && at < file_size)
                r.AddRange(at, std::min(ctx.resource->ResSize(), file_size - at));
            out.push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> ResourceData(Analysis& a, const std::string& key, int index) {
    if (!ShowLanguage(a, key, index)) return std::nullopt;
    return StoredResourceBytes(a.ctx());
}

std::vector<ResourcePicture> ResourcePictures(Analysis& a, const std::string& key, int index) {
    std::vector<ResourcePicture> out;
    if (!ShowLanguage(a, key, index)) return out;
    for (const PlacedPicture& p : a.ctx().resource_view->pictures)
        out.push_back({p.id, p.image});
    return out;
}

void AddOtherGroups(std::map<std::string, RecordBuilder>& groups) {
    groups["resources"] = Resources;
    groups["dos.header"] = [](Analysis& a) { return FieldRecord(a, "dos", "DosHeader"); };
    groups["ne.header"] = [](Analysis& a) { return FieldRecord(a, "ne", "NeHeader"); };
    groups["ne.segments"] = [](Analysis& a) { return ChildFieldRecords(a, "seg", "Segment"); };
    groups["ne.imports"] = ModuleImports;
    groups["ne.entries"] = [](Analysis& a) { return RowRecords(a, "neentries", "Entry"); };
    groups["ne.resident_names"] = [](Analysis& a) {
        return RowRecords(a, "neresnames", "ResidentName");
    };
    groups["ne.nonresident_names"] = [](Analysis& a) {
        return RowRecords(a, "nenonresnames", "NonResidentName");
    };
    groups["ne.relocations"] = [](Analysis& a) {
        return ChildRowRecords(a, "nerelocs", "SegmentRelocations", "Relocation", "segment");
    };
    groups["le.header"] = [](Analysis& a) { return FieldRecord(a, "le", "LeHeader"); };
    groups["le.objects"] = [](Analysis& a) { return ChildFieldRecords(a, "objects", "Object"); };
    groups["le.imports"] = ModuleImports;
    groups["le.entries"] = [](Analysis& a) { return RowRecords(a, "leentries", "Entry"); };
    groups["le.pages"] = [](Analysis& a) { return RowRecords(a, "lepages", "Page"); };
    groups["le.fixups"] = [](Analysis& a) {
        return ChildRowRecords(a, "lefixups", "ObjectFixups", "Fixup", "object");
    };
    groups["lnk.header"] = [](Analysis& a) { return FieldRecord(a, "lnkheader", "LinkHeader"); };
    groups["lnk.link_info"] = [](Analysis& a) { return FieldRecord(a, "lnkinfo", "LinkInfo"); };
    groups["lnk.strings"] = [](Analysis& a) { return FieldRecord(a, "lnkstrings", "LinkStrings"); };
    groups["lnk.id_list"] = [](Analysis& a) {
        return ChildFieldRecords(a, "lnkidlist", "ShellItem");
    };
    groups["lnk.extra"] = [](Analysis& a) {
        return ChildFieldRecords(a, "lnkextra", "ExtraBlock");
    };
    groups["res.header"] = [](Analysis& a) { return InfoRecord(a, "rfile", "ResHeader"); };
    groups["elf.header"] = [](Analysis& a) { return InfoRecord(a, "elf", "ElfHeader"); };
}

}  // namespace ostrel::python
