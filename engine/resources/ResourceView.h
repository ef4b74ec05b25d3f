// The resource viewer pane as a model: what the pane shows for a resource leaf
// of the tree. Clicking a leaf fills the session's model (ViewContext::resource_view)
// through the view registry; choosing another language fills it again. A window
// draws the model as it stands: the language drop-down, the info line, and one
// of the picture area, the text pane, both side by side (icon and cursor
// groups) or the hex view.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/RgbaImage.h"
#include "resources/Templates32.h"

namespace ostrel {

class ViewContext;

// Layout in pixels of the pane's parts (the window scales them for its screen).
namespace resview {
inline constexpr int kLeft = 4;              // left edge of the text pane and picture area
inline constexpr int kTop = 64;              // top edge of the three content panes
inline constexpr int kPictureX = 200;        // x of a picture inside the picture area
inline constexpr int kGroupTextWidth = 200;  // text pane width beside a group's pictures
inline constexpr int kGroupRowGap = 5;       // pixels between the rows of a group
}  // namespace resview

enum class ResourcePane {
    None,     // nothing selected (a PE name without languages)
    Picture,  // picture area: description lines at (0, 0), the picture at (200, 0)
    Text,     // text pane with the description
    Group,    // text pane (200 wide) with the description, picture area beside it with rows
    Hex,      // hex view of the resource's bytes
};

struct ResourceLanguageItem {
    std::string text;       // language name ("Standard" for NE, LE and LX files)
    int32_t item_data = 0;  // position handed to the resource access: language position (PE)
                            // or resource position
    int32_t language = -1;  // the language identifier; -1 where the format stores none
};

struct PlacedPicture {
    int x = resview::kPictureX;  // top-left corner inside the picture area
    int y = 0;
    int32_t id = 0;  // the group member's ID; 0 for the picture of a single resource
    // Never null. Group members that share an ID share their picture.
    std::shared_ptr<const RgbaImage> image;
};

struct PlacedText {
    int x = 0;  // top-left corner inside the picture area
    int y = 0;
    std::string text;
};

struct ResourceViewModel {
    // ---- Set by showing a key ----------------------------------------------------
    std::string key;
    int32_t tag = 0;  // the position in the key: name position (PE) or resource position
    std::vector<ResourceLanguageItem> languages;
    int selected = -1;  // index into `languages`; -1: nothing selected, the panes are empty
    // Caption above the drop-down; changes only for PE files and keeps its text
    // from one resource to the next.
    std::string language_caption = "Language (1):";

    // ---- Set by the selection of a language ------------------------------------------
    std::string info;  // "Size: 744 Bytes, Offset 0x5A30"
    int32_t type = 0;  // type number reported (0x100001 for PNG data)
    ResourcePane pane = ResourcePane::None;
    bool picture_visible = false;
    bool text_visible = false;
    bool hex_visible = false;
    std::string description;  // the description text (CR LF line ends)
    // Lines printed into the picture area from its top-left corner downwards.
    std::vector<std::string> picture_lines;
    std::string text;  // the text pane's content
    // Text pane: left kLeft; width 0 means "to the right edge of the pane".
    int text_width = 0;
    // Picture area: its left edge; it reaches to the right edge of the pane.
    int picture_left = resview::kLeft;
    std::vector<PlacedPicture> pictures;
    std::vector<int> separators;     // y of black lines across the picture area (groups)
    std::vector<PlacedText> labels;  // "Icon <id>" at the left of each group row
    // The bytes of the hex view: the resource access's buffer, valid until the
    // next selection or load.
    std::span<const uint8_t> hex;
    bool overflow = false;  // the data reach past the end of the file (zeros shown)
    // A menu or dialog resource decoded, for the menu tree and the dialog preview
    // shown beside the text pane or the hex view; null for other resources and
    // for data that are not in the file.
    std::shared_ptr<const MenuTemplate> menu;
    std::shared_ptr<const DialogTemplate> dialog;
    // The errors this selection ran into; a message box shows them only the first
    // time a resource is shown after the file was loaded.
    std::vector<std::string> errors;
};

// Shows the resource leaf keyed `key`, the resource at `position` (the name position
// of PE files, the resource position of the others), and selects its first language.
void ShowResource(ViewContext& ctx, std::string_view key, int32_t position);
// Selects the language at `index` of the resource shown; false when there is
// no such item.
bool SelectResourceLanguage(ViewContext& ctx, int index);
// The bytes the file holds of the resource shown (the selected language): a
// resource that reaches past the end of the file gives what is there, not the
// zeros the viewer shows beyond. Empty when no resource is shown.
std::vector<uint8_t> StoredResourceBytes(ViewContext& ctx);
// Empties the panes and the language list (a new file is loading); the panes'
// visibility and the language caption stay.
void ClearResourceView(ViewContext& ctx);
// What of `model` stays from one file to the next: the panes' visibility and the
// language caption, the rest empty.
ResourceViewModel KeptResourceView(const ResourceViewModel& model);

}  // namespace ostrel
