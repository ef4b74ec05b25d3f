#include "resources/ResourceView.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/Errors.h"
#include "core/ResourceLocation.h"
#include "core/ViewContext.h"
#include "resources/Resource.h"

namespace ostrel {

namespace {

constexpr std::string_view kPane = "ResourceControl";

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return lines;
}

void Report(ViewContext& ctx, ResourceViewModel& model, int number, std::string_view description) {
    std::string text = ErrorText(number, description, "cmbLang_Click", kKindPane, kPane);
    ctx.resource->Report(text);
    model.errors.push_back(std::move(text));
}

// Where the picture area's drawing and the panes' visibility start for every selection.
void ResetSelection(ResourceViewModel& model) {
    model.info.clear();
    model.type = 0;
    model.pane = ResourcePane::None;
    model.hex_visible = false;
    model.description.clear();
    model.picture_lines.clear();
    model.text.clear();
    model.text_width = 0;
    model.picture_left = resview::kLeft;
    model.pictures.clear();
    model.separators.clear();
    model.labels.clear();
    model.hex = {};
    model.overflow = false;
    model.menu.reset();
    model.dialog.reset();
    model.errors.clear();
}

void ShowGroup(ViewContext& ctx, ResourceViewModel& model) {
    clsResource& resource = *ctx.resource;
    model.pane = ResourcePane::Group;
    model.picture_visible = true;
    model.text_visible = true;
    model.text_width = resview::kGroupTextWidth;
    model.picture_left = resview::kLeft + resview::kGroupTextWidth;
    model.text = model.description;
    int32_t count = 0;
    std::vector<int32_t> ids;
    resource.GetIconCoursorGroup(count, ids);
    // Members that share an ID show the same picture: it is looked up and decoded once.
    std::unordered_map<int32_t, std::shared_ptr<const RgbaImage>> drawn;
    int y = 0;
    for (const int32_t id : ids) {
        model.separators.push_back(y);
        model.labels.push_back({0, y, "Icon " + std::to_string(id)});
        int row = resource.GetIconHeight(id);
        auto [picture, fresh] = drawn.try_emplace(id);
        if (fresh)
            if (auto image = resource.DrawIconByID(id, model.type))
                picture->second = std::make_shared<const RgbaImage>(std::move(*image));
        if (picture->second) {
            // A 256-pixel member has the height byte 0: its row is as high as
            // its picture, so the next row does not cover it.
            row = std::max(row, picture->second->height);
            model.pictures.push_back({resview::kPictureX, y, id, picture->second});
        }
        y += row + resview::kGroupRowGap;
    }
}

// Menus and dialogs are decoded beside what the pane shows of them: the 32-bit
// templates where string tables are UTF-16 (PE and compiled resource files), the
// 16-bit ones of NE files. Data past the end of the file are not decoded.
void DecodeTemplate(ViewContext& ctx, ResourceViewModel& model) {
    if (model.type != restype::kMenu && model.type != restype::kDialog) return;
    const clsResource& resource = *ctx.resource;
    const ResourceLocator* locator = ResourceLocatorOf(ctx);
    if (!locator || !locator->LocatesData() || resource.BufferOverflow()) return;
    const std::span<const uint8_t> bytes = resource.Buffer();
    if (bytes.empty()) return;
    const bool wide = locator->Conventions().strings == StringLayout::Wide;
    if (model.type == restype::kMenu)
        model.menu = std::make_shared<const MenuTemplate>(
            wide ? DecodeMenu32(bytes) : WidenMenu(DecodeMenu16(bytes, ctx.ansi)));
    else
        model.dialog = std::make_shared<const DialogTemplate>(
            wide ? DecodeDialog32(bytes) : WidenDialog(DecodeDialog16(bytes, ctx.ansi)));
}

void ShowSelection(ViewContext& ctx, ResourceViewModel& model) {
    ResetSelection(model);
    if (model.selected < 0 || static_cast<size_t>(model.selected) >= model.languages.size()) return;
    clsResource& resource = *ctx.resource;
    int32_t type = 0;
    model.description = resource.GetResourceInfoString(
        model.languages[static_cast<size_t>(model.selected)].item_data, model.info, type,
        model.tag);
    model.type = type;
    model.overflow = resource.BufferOverflow();
    auto show_picture = [&] {
        model.pane = ResourcePane::Picture;
        model.picture_visible = true;
        model.text_visible = false;
        model.picture_lines = Lines(model.description);
    };
    switch (type) {
        case restype::kCursor:
        case restype::kIcon:
            show_picture();
            if (auto picture = resource.DrawIcon())
                model.pictures.push_back({resview::kPictureX, 0, 0,
                                          std::make_shared<const RgbaImage>(std::move(*picture))});
            else
                Report(ctx, model, 481, "Invalid picture");
            break;
        case restype::kBitmap: {
            show_picture();
            bool failed = false;
            if (auto picture = resource.GetPicture(model.tag, failed))
                model.pictures.push_back({resview::kPictureX, 0, 0,
                                          std::make_shared<const RgbaImage>(std::move(*picture))});
            else if (failed)
                Report(ctx, model, static_cast<int>(0x8004041Bu),
                       "Application-defined or object-defined error");
            break;
        }
        case restype::kMenu:
        case restype::kString:
        case restype::kAccelerator:
        case restype::kMessageTable:
        case restype::kVersion:
        case restype::kHtml:
        case restype::kManifest:
            model.pane = ResourcePane::Text;
            model.picture_visible = false;
            model.text_visible = true;
            model.text = model.description;
            break;
        case restype::kGroupCursor:
        case restype::kGroupIcon:
            ShowGroup(ctx, model);
            break;
        case kPngMarkerType:
            show_picture();
            if (resource.PngPicture())
                model.pictures.push_back(
                    {resview::kPictureX, 0, 0,
                     std::make_shared<const RgbaImage>(*resource.PngPicture())});
            break;
        default:
            model.pane = ResourcePane::Hex;
            model.picture_visible = false;
            model.text_visible = false;
            model.hex_visible = true;
            model.hex = resource.Buffer();
            break;
    }
    DecodeTemplate(ctx, model);
}

// The drop-down's click handler: its failures are its own.
void RunSelection(ViewContext& ctx, ResourceViewModel& model) {
    try {
        ShowSelection(ctx, model);
    } catch (const std::exception& e) {
        ctx.resource->Report(ErrorReportText(e, "cmbLang_Click", kKindPane, kPane));
    }
}

}  // namespace

void ShowResource(ViewContext& ctx, std::string_view key, int32_t position) {
    ResourceViewModel& model = *ctx.resource_view;
    ClearResourceView(ctx);
    model.key = std::string(key);
    model.tag = position;

    const ResourceLocator* locator = ResourceLocatorOf(ctx);
    if (!locator) return;
    for (const ResourceLocation& language : locator->Languages(position))
        model.languages.push_back(
            {language.language_text, language.item, language.language ? *language.language : -1});
    // The caption counts the languages of a format with a language level of its own.
    if (locator->NumbersLanguages() && !model.languages.empty())
        model.language_caption = "Language (" + std::to_string(model.languages.size()) + "):";
    if (model.languages.empty()) return;
    model.selected = 0;
    RunSelection(ctx, model);
}

bool SelectResourceLanguage(ViewContext& ctx, int index) {
    ResourceViewModel& model = *ctx.resource_view;
    if (index < 0 || static_cast<size_t>(index) >= model.languages.size()) return false;
    model.selected = index;
    RunSelection(ctx, model);
    return true;
}

ResourceViewModel KeptResourceView(const ResourceViewModel& model) {
    ResourceViewModel kept;
    kept.language_caption = model.language_caption;
    kept.picture_visible = model.picture_visible;
    kept.text_visible = model.text_visible;
    kept.hex_visible = model.hex_visible;
    return kept;
}

void ClearResourceView(ViewContext& ctx) {
    *ctx.resource_view = KeptResourceView(*ctx.resource_view);
}

std::vector<uint8_t> StoredResourceBytes(ViewContext& ctx) {
    if (!ctx.resource) return {};
    const clsResource& resource = *ctx.resource;
    if (resource.BufferOverflow()) return ctx.file.Bytes(resource.Res_Offset(), resource.ResSize());
    const auto bytes = resource.Buffer();
    return {bytes.begin(), bytes.end()};
}

}  // namespace ostrel
