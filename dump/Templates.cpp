#include "Templates.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <vector>

#include "app/Context.h"
#include "app/NodeViews.h"
#include "core/Text.h"
#include "resources/ResourceView.h"
#include "resources/Templates32.h"

namespace ostrel::dump {

namespace {

using Json = nlohmann::ordered_json;

std::string Hex32(uint32_t value) {
    return "0x" + HexPadded(value, 8);
}

// Texts go into tab-separated lines: tabs and line ends are written as escapes.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string ControlText(const DialogControl& c) {
    return c.text_id ? "#" + std::to_string(*c.text_id) : Escaped(c.text);
}

void PrintDialog(const DialogTemplate& d, std::ostream& out) {
    out << "Template\tdialog, " << TemplateLayoutName(d.layout) << "\n";
    out << "Style\t" << Hex32(d.style) << "\n";
    if (d.layout != TemplateLayout::Narrow) out << "Extended style\t" << Hex32(d.ex_style) << "\n";
    if (d.layout == TemplateLayout::Extended) out << "Help ID\t" << d.help_id << "\n";
    out << "Position\t" << d.x << ", " << d.y << "\n";
    out << "Size\t" << d.cx << " x " << d.cy << "\n";
    out << "Menu\t" << Escaped(d.menu) << "\n";
    out << "Class\t" << Escaped(d.class_name) << "\n";
    out << "Caption\t" << Escaped(d.caption) << "\n";
    if (d.has_font) {
        out << "Font\t" << d.point_size << " pt \"" << Escaped(d.font) << "\"";
        if (d.layout == TemplateLayout::Extended) {
            out << ", weight " << d.weight;
            if (d.italic) out << ", italic";
            out << ", charset " << int{d.charset};
        }
        out << "\n";
    }
    out << "Controls\t" << d.controls.size() << " of " << d.declared << "\n";
    if (!d.controls.empty())
        out << "#\tKind\tClass\tText\tID\tPosition\tSize\tStyle\tExtended style\tHelp ID\tState\n";
    int n = 0;
    for (const DialogControl& c : d.controls) {
        std::string state = c.Visible() ? "visible" : "hidden";
        if (c.Disabled()) state += ", disabled";
        out << ++n << "\t" << ControlKindName(c.Kind()) << "\t" << Escaped(c.class_name) << "\t"
            << ControlText(c) << "\t" << c.id << "\t" << c.x << ", " << c.y << "\t" << c.cx << " x "
            << c.cy << "\t" << Hex32(c.style) << "\t" << Hex32(c.ex_style) << "\t" << c.help_id
            << "\t" << state << "\n";
    }
    if (!d.complete) out << "Problem\t" << d.problem << "\n";
}

void PrintMenu(const MenuTemplate& m, std::ostream& out) {
    out << "Template\tmenu, " << TemplateLayoutName(m.layout) << "\n";
    out << "Version\t" << m.version << "\n";
    out << (m.layout == TemplateLayout::Extended ? "Offset\t" : "Header size\t") << m.header_size
        << "\n";
    if (m.layout == TemplateLayout::Extended) out << "Help ID\t" << m.help_id << "\n";
    out << "Items\t" << m.items.size() << "\n";
    if (!m.items.empty()) out << "Item\tID\tFlags\tHelp ID\n";
    for (const MenuItem& item : m.items) {
        // The text indented by its level.
        out << std::string(static_cast<size_t>(item.depth) * 4, ' ')
            << (item.Separator() ? "(separator)" : Escaped(item.text)) << "\t";
        if (!(item.popup && item.id == 0)) out << item.id;
        out << "\t" << MenuItemFlagsText(item, m.layout) << "\t";
        if (item.popup && m.layout == TemplateLayout::Extended) out << item.help_id;
        out << "\n";
    }
    if (!m.complete) out << "Problem\t" << m.problem << "\n";
}

Json DialogJson(const DialogTemplate& d) {
    Json controls = Json::array();
    for (const DialogControl& c : d.controls) {
        Json control = {{"kind", std::string(ControlKindName(c.Kind()))},
                        {"class", c.class_name},
                        {"classAtom", c.class_atom},
                        {"text", c.text},
                        {"textId", c.text_id ? Json(*c.text_id) : Json(nullptr)},
                        {"id", c.id},
                        {"x", c.x},
                        {"y", c.y},
                        {"cx", c.cx},
                        {"cy", c.cy},
                        {"style", c.style},
                        {"exStyle", c.ex_style},
                        {"helpId", c.help_id},
                        {"visible", c.Visible()},
                        {"disabled", c.Disabled()},
                        {"extraSize", c.extra_size},
                        {"offset", c.offset},
                        {"length", c.length}};
        controls.push_back(std::move(control));
    }
    Json font = nullptr;
    if (d.has_font)
        font = {{"pointSize", d.point_size},
                {"face", d.font},
                {"weight", d.weight},
                {"italic", d.italic},
                {"charset", d.charset}};
    Json out = {{"layout", std::string(TemplateLayoutName(d.layout))},
                {"style", d.style},
                {"exStyle", d.ex_style},
                {"helpId", d.help_id},
                {"x", d.x},
                {"y", d.y},
                {"cx", d.cx},
                {"cy", d.cy},
                {"menu", d.menu},
                {"class", d.class_name},
                {"caption", d.caption},
                {"font", std::move(font)},
                {"declared", d.declared},
                {"controls", std::move(controls)},
                {"complete", d.complete}};
    if (!d.complete) out["problem"] = d.problem;
    return out;
}

Json MenuJson(const MenuTemplate& m) {
    // Items nest in their popups: each open popup's "items" array on a stack.
    Json items = Json::array();
    std::vector<Json*> levels{&items};
    for (const MenuItem& item : m.items) {
        const size_t depth =
            std::min(static_cast<size_t>(std::max(item.depth, 0)), levels.size() - 1);
        levels.resize(depth + 1);
        Json entry = {{"text", item.text},
                      {"id", item.id},
                      {"flags", item.flags},
                      {"state", item.state},
                      {"flagNames", MenuItemFlagsText(item, m.layout)},
                      {"popup", item.popup},
                      {"separator", item.Separator()},
                      {"offset", item.offset},
                      {"length", item.length}};
        if (item.popup) {
            if (m.layout == TemplateLayout::Extended) entry["helpId"] = item.help_id;
            entry["items"] = Json::array();
        }
        Json& level = *levels.back();
        level.push_back(std::move(entry));
        if (item.popup) levels.push_back(&level.back()["items"]);
    }
    Json out = {{"layout", std::string(TemplateLayoutName(m.layout))},
                {"version", m.version},
                {"headerSize", m.header_size},
                {"helpId", m.help_id},
                {"items", std::move(items)},
                {"complete", m.complete}};
    if (!m.complete) out["problem"] = m.problem;
    return out;
}

}  // namespace

int PrintTemplate(Context& ctx, const std::string& key, bool json, std::ostream& out,
                  std::string& error) {
    const int handle = ctx.tree.GetKeyNode(key);
    if (!handle) {
        error = "the tree has no node with the key \"" + key + "\"";
        return 2;
    }
    if (!ctx.tree.IsResourceLeaf(handle)) {
        error = "the node \"" + key + "\" is not a resource";
        return 1;
    }
    ViewOfNode(ctx, handle);
    const ResourceViewModel& model = *ctx.resource_view;
    Json languages = Json::array();
    std::string text;
    bool any = false;
    for (size_t i = 0; i < model.languages.size(); ++i) {
        if (static_cast<int>(i) != model.selected) SelectResourceLanguage(ctx, static_cast<int>(i));
        if (!model.menu && !model.dialog) continue;
        any = true;
        const std::string& language = model.languages[i].text;
        if (json) {
            Json entry = {{"language", language}};
            if (model.dialog) entry["dialog"] = DialogJson(*model.dialog);
            if (model.menu) entry["menu"] = MenuJson(*model.menu);
            languages.push_back(std::move(entry));
            continue;
        }
        std::ostringstream part;
        if (i > 0) part << "\n";
        part << "Language\t" << language << "\n";
        if (model.dialog) PrintDialog(*model.dialog, part);
        if (model.menu) PrintMenu(*model.menu, part);
        text += part.str();
    }
    if (!any) {
        error = "the resource \"" + key + "\" is neither a menu nor a dialog held in the file";
        return 1;
    }
    if (json)
        out << Json{{"key", key}, {"languages", std::move(languages)}}.dump(
                   -1, ' ', false, Json::error_handler_t::replace)
            << "\n";
    else
        out << text;
    return 0;
}

}  // namespace ostrel::dump
