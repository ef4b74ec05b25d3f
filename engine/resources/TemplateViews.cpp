/*
 * Builds the Info/Value detail lists for the menu and dialog templates of NE files.
 * NeTemplateListView walks the NE resources, keeps the menus and dialogs, decodes each one and
 * lists its item or control count and whether decoding finished. NeTemplateView decodes the one
 * resource a tree node names and turns it into rows through FillMenu or FillDialog. Each row that
 * comes from stored bytes carries the file range it was read from: the template's file offset plus
 * the field's offset inside the template. Both views decode only resources whose size is positive
 * and whose bytes lie wholly in the file.
 */
#include "resources/TemplateViews.h"

#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/NeInfo.h"
#include "resources/Templates16.h"

namespace ostrel {

namespace {

// Resource type numbers the list view keeps; the single view decodes type kMenuType as a menu and
// every other type as a dialog.
constexpr int32_t kMenuType = 4, kDialogType = 5;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Rows are tab-separated where they are written out: a menu text's tab (before its
// accelerator) is shown as a blank.
std::string Untabbed(std::string text) {
    for (char& c : text)
        if (c == '\t') c = ' ';
    return text;
}

std::string StyleText(uint32_t style) {
    return "0x" + HexPadded(style, 8);
}

void FillMenu(const MenuTemplate16& menu, int64_t base, DetailList& list) {
    // Turns a range inside the template into one file range by adding `base`, the template's file
    // offset; base 0x5A30 with offset 2 and length 2 gives {0x5A32, 2}.
    auto at = [base](size_t offset, size_t length) {
        return std::vector<ByteRange>{
            {base + static_cast<int64_t>(offset), static_cast<int64_t>(length)}};
    };
    // Offsets 0 and 2 follow the decoder's header: two 16-bit words, the version and then the
    // header size.
    list.AddRow({"Version", std::to_string(menu.version)}, at(0, 2));
    list.AddRow({"Header Size", std::to_string(menu.header_size)}, at(2, 2));
    for (const MenuItem16& item : menu.items) {
        // The caption indented by its level; a plain item without text or flags
        // is a separator.
        const bool separator = !item.Popup() && item.text.empty() && item.id == 0;
        // Four blanks per level, so an item at depth 2 starts with eight blanks.
        std::string caption(static_cast<size_t>(item.depth) * 4, ' ');
        caption += separator ? "(separator)" : Untabbed(item.text);
        std::string value = item.Popup() ? "popup" : "ID " + std::to_string(item.id);
        // The popup bit is dropped from the flags because the value already says "popup"; flags
        // 0x0011 give "popup (GRAYED)".
        const std::string flags = MenuFlagsText16(item.flags & ~menu16::kPopup);
        if (!flags.empty()) value += " (" + flags + ")";
        list.AddRow({caption, value}, at(item.offset, item.length));
    }
    // The problem row has no byte range; the rows above it are the items read before reading
    // stopped.
    if (!menu.complete) list.AddRow({"Problem", menu.problem});
}

void FillDialog(const DialogTemplate16& dialog, int64_t base, DetailList& list) {
    auto at = [base](size_t offset, size_t length) {
        return std::vector<ByteRange>{
            {base + static_cast<int64_t>(offset), static_cast<int64_t>(length)}};
    };
    // These offsets follow the order DecodeDialog16 reads: a 32-bit style, a one-byte control
    // count, then x, y, cx and cy as 16-bit words, so the position spans bytes 5 to 8 and the size
    // bytes 9 to 12.
    list.AddRow({"Style", StyleText(dialog.style)}, at(0, 4));
    list.AddRow({"Controls", std::to_string(dialog.declared)}, at(4, 1));
    list.AddRow({"Position", std::to_string(dialog.x) + ", " + std::to_string(dialog.y)}, at(5, 4));
    list.AddRow({"Size", std::to_string(dialog.cx) + " x " + std::to_string(dialog.cy)}, at(9, 4));
    // A problem with header_length 0 means the header itself ran past the data and no control was
    // read, so only the four rows above are shown, with 0 for fields the decoder could not read.
    if (!dialog.problem.empty() && dialog.header_length == 0) {
        list.AddRow({"Problem", dialog.problem});
        return;
    }
    list.AddRow({"Menu", dialog.menu});
    list.AddRow({"Class", dialog.class_name});
    list.AddRow({"Caption", Quoted(Untabbed(dialog.caption))});
    if (dialog.has_font)
        list.AddRow({"Font", std::to_string(dialog.point_size) + " pt " + dialog.font});
    // Controls are numbered from 1 in stored order; a damaged dialog lists the controls read in
    // full, then the problem row.
    int n = 0;
    for (const DialogControl16& c : dialog.controls) {
        std::string value = c.class_name + " ";
        // A text given as a resource number shows as "#" and the number, such as "#12"; otherwise
        // the text appears in quotes.
        value += c.text_id ? "#" + std::to_string(*c.text_id) : Quoted(Untabbed(c.text));
        value += ", ID " + std::to_string(c.id) + ", at " + std::to_string(c.x) + ", " +
                 std::to_string(c.y) + ", size " + std::to_string(c.cx) + " x " +
                 std::to_string(c.cy) + ", style " + StyleText(c.style);
        if (!c.extra.empty()) value += ", " + std::to_string(c.extra.size()) + " bytes of data";
        list.AddRow({"Control " + std::to_string(++n), value}, at(c.offset, c.length));
    }
    if (!dialog.complete) list.AddRow({"Problem", dialog.problem});
}

}  // namespace

void NeTemplateListView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsNE_Info& ne = *ctx.ne;
    const ByteView file = ctx.file.View();
    DetailList& list = out.list;
    list.ColumnAdd(0, "Resource", 200);
    list.ColumnAdd(1, "Items", 100);
    list.ColumnAdd(2, "Complete", 100);
    // Resource positions run from 1 through ResourceCount(); positions that do not locate are
    // skipped.
    for (int i = 1; i <= ne.ResourceCount(); ++i) {
        const auto location = ne.LocateResource(i);
        if (!location || (location->type != kMenuType && location->type != kDialogType)) continue;
        const bool menu = location->type == kMenuType;
        const std::string name = (menu ? "Menu " : "Dialog ") + ne.ResourceName(i);
        // A template whose size is not positive or whose bytes reach outside the file is listed as
        // incomplete, with no count and no byte range, and is not decoded.
        if (location->size <= 0 || !file.Contains(location->offset, location->size)) {
            list.AddRow({name, "", "no"});
            continue;
        }
        const auto data = file.Sub(location->offset, location->size).Bytes();
        const std::vector<ByteRange> range{{location->offset, location->size}};
        // Each template is decoded in full only to count its items or controls; a damaged one
        // counts what was read before reading stopped.
        if (menu) {
            const MenuTemplate16 m = DecodeMenu16(data, ctx.ansi);
            list.AddRow({name, std::to_string(m.items.size()), m.complete ? "yes" : "no"}, range);
        } else {
            const DialogTemplate16 d = DecodeDialog16(data, ctx.ansi);
            list.AddRow({name, std::to_string(d.controls.size()), d.complete ? "yes" : "no"},
                        range);
        }
    }
}

void NeTemplateView(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    const clsNE_Info& ne = *ctx.ne;
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    // node.position is the resource position; one that does not locate leaves the list with its
    // Info/Value columns and no rows.
    const auto location = ne.LocateResource(node.position);
    if (!location) return;
    const ByteView file = ctx.file.View();
    if (location->size <= 0 || !file.Contains(location->offset, location->size)) {
        list.AddRow({"Problem", "the data do not lie in the file"});
        return;
    }
    const auto data = file.Sub(location->offset, location->size).Bytes();
    // Any type other than the menu type goes to the dialog decoder.
    if (location->type == kMenuType)
        FillMenu(DecodeMenu16(data, ctx.ansi), location->offset, list);
    else
        FillDialog(DecodeDialog16(data, ctx.ansi), location->offset, list);
    // The hex content covers the whole template at its file offset.
    out.hex_content = HexContent{true, location->offset, location->size, {}};
}

}  // namespace ostrel
