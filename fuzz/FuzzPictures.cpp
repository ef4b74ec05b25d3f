// Feeds arbitrary bytes to every picture decoder and text describer of resource
// data, as the resource viewer would hand them a resource's bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "resources/Pictures.h"
#include "resources/ResourceText.h"
#include "resources/Templates16.h"
#include "resources/Templates32.h"
#include "resources/VersionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    using namespace ostrel;
    DecodeIconImage(bytes, false);
    DecodeIconImage(bytes, true);
    int depth = 0;
    DecodeBitmapResource(bytes, &depth);
    PngFacts facts;
    if (DecodePng(bytes, &facts)) PngText(true, facts);
    BitmapHeaderText(ReadBitmapHeader(bytes));
    IconGroupText(ReadIconGroup(bytes));
    MenuText(bytes);
    StringTableText(bytes, StringLayout::Wide, size > 0 ? data[0] : 0);
    StringTableText(bytes, StringLayout::Narrow, 0);
    AcceleratorText(bytes);
    AcceleratorText(bytes, AcceleratorLayout::Narrow);
    MessageTableText(bytes);
    VersionText(ReadVersionStrings(bytes));
    PlainText(bytes);
    // The 16-bit menu and dialog templates of NE files; every offset they report
    // must lie inside the bytes.
    const MenuTemplate16 menu = DecodeMenu16(bytes);
    for (const MenuItem16& item : menu.items)
        if (item.offset + item.length > size) __builtin_trap();
    const DialogTemplate16 dialog = DecodeDialog16(bytes);
    for (const DialogControl16& control : dialog.controls)
        if (control.offset + control.length > size) __builtin_trap();
    // The 32-bit templates of PE and compiled resource files, and the 16-bit ones
    // widened into their shape; the kinds the preview draws are worked out too.
    for (const MenuTemplate& wide : {DecodeMenu32(bytes), WidenMenu(menu)}) {
        for (const MenuItem& item : wide.items) {
            if (item.offset + item.length > size) __builtin_trap();
            MenuItemFlagsText(item, wide.layout);
        }
    }
    for (const DialogTemplate& wide : {DecodeDialog32(bytes), WidenDialog(dialog)}) {
        for (const DialogControl& control : wide.controls) {
            if (control.offset + control.length > size) __builtin_trap();
            ControlKindName(control.Kind());
        }
    }
    return 0;
}
