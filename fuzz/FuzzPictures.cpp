// Feeds arbitrary bytes to every picture decoder and text describer of resource
// data, as the resource viewer would hand them a resource's bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "resources/Pictures.h"
#include "resources/ResourceText.h"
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
    return 0;
}
