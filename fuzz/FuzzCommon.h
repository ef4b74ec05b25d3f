// What every load-flow fuzz target shares: one session for the whole run, the
// load of the bytes, a click on every node of the tree (with every language of
// each resource the viewer shows), and the images that steer an input into one
// reader family.
//
// Each target does one job, so that each runs thousands of inputs a second: the
// load target loads and builds the tree; the family targets view every node but
// the facts about the whole file; fuzz-digests takes those (the hashes, the
// entropy and the Authenticode verdict), fuzz-scans the whole-file passes
// (strings, entropy blocks, finds) and fuzz-disasm the disassembler.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

namespace fuzz {

// One session for the whole run, as the window keeps one from file to file: what
// a reader leaves behind meets the next file.
inline ostrel::Context& Session() {
    static ostrel::SilentHost host;
    static ostrel::MemorySettings settings;
    static ostrel::Context ctx(host, settings);
    return ctx;
}

// A session of its own for one input, so that every finding reproduces from its
// input alone (and the run frees all it took, which keeps libFuzzer's leak
// check quiet and fast).
struct FreshSession {
    ostrel::SilentHost host;
    ostrel::MemorySettings settings;
    ostrel::Context ctx{host, settings};
};

// A resource name may hold any number of languages; past this many the
// selections only repeat the same decoding.
inline constexpr size_t kMaxLanguages = 64;
// A user looks at one resource at a time, and each view costs what the
// resource's own bytes hold. Thousands of leaves whose data overlap would make
// one input cost leaves x file size, which is no fault of any one view (but see
// ostrel-dump, which shows them all): the views of one input stop at this many,
// or once the bytes shown reach four times the file (a sound file shows each
// byte once) and a megabyte.
inline constexpr size_t kMaxResourceViews = 4096;

// The nodes whose views digest, measure or scan the whole file: their cost follows
// the file's size, not its structure. fuzz-digests takes the first three,
// fuzz-scans the toolchain detection.
inline bool IsWholeFileNode(const std::string& key) {
    return key == "hashes" || key == "entropy" || key == "authenticode" || key == "detection";
}

// The path an input is loaded under: `name` in a folder that does not exist. A PE
// file's imports are looked up beside it, and a folder that exists (the working
// folder of a bare name) would be listed anew for every input of a fresh session.
inline std::string InputPath(const std::string& name) {
    return "/nonexistent-ostrel-fuzz/" + name;
}

// Loads `bytes` as the file `name` into the session `ctx` and computes what a
// user clicking through the whole tree would see: every node's view (but those of
// IsWholeFileNode) and, for resource leaves, the viewer's pane for each language
// of the drop-down.
inline void LoadAndViewAll(ostrel::Context& ctx, const std::string& name,
                           std::vector<uint8_t> bytes) {
    const size_t byte_budget = 4 * bytes.size() + (1 << 20);
    ostrel::LoadBytes(ctx, InputPath(name), std::move(bytes));
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) {
        if (!IsWholeFileNode(ctx.tree.Node(h).key)) handles.push_back(h);
    });
    size_t views = 0, shown = 0;
    auto more = [&] { return views < kMaxResourceViews && shown < byte_budget; };
    auto count = [&] {
        ++views;
        shown += ctx.resource->Buffer().size();
    };
    for (int h : handles) {
        if (ctx.tree.IsResourceLeaf(h) && !more()) continue;
        const ostrel::NodeViewResult view = ostrel::ViewOfNode(ctx, h);
        if (!view.resource) continue;
        count();
        const size_t languages = std::min(ctx.resource_view->languages.size(), kMaxLanguages);
        // The click selected the first language already.
        for (size_t i = 1; i < languages && more(); ++i) {
            ostrel::SelectResourceLanguage(ctx, static_cast<int>(i));
            count();
        }
    }
}

// The DOS header put in front of a new-style executable: a plain 64-byte MZ
// header whose e_lfanew points behind it and a DOS stub of zeros up to there.
inline constexpr size_t kMzHeaderSize = 64;

// An image of `header_offset` bytes of MZ header and stub, the new header's
// `magic` and then `rest`. Offsets in `rest` keep their meaning when
// `header_offset` equals the e_lfanew of the file they were cut from.
inline std::vector<uint8_t> MzImage(uint32_t header_offset, const std::string& magic,
                                    const uint8_t* rest, size_t rest_size) {
    header_offset = std::max<uint32_t>(header_offset, kMzHeaderSize);
    std::vector<uint8_t> image(header_offset, 0);
    static constexpr uint16_t kHeader[] = {
        0x5A4D, 0x0090, 0x0003, 0x0000, 0x0004, 0x0000, 0xFFFF, 0x0000,  // MZ .. e_sp
        0x00B8, 0x0000, 0x0000, 0x0000, 0x0040, 0x0000,                  // .. e_ovno
    };
    for (size_t i = 0; i < std::size(kHeader); ++i) {
        image[i * 2] = static_cast<uint8_t>(kHeader[i]);
        image[i * 2 + 1] = static_cast<uint8_t>(kHeader[i] >> 8);
    }
    for (int i = 0; i < 4; ++i)
        image[0x3C + i] = static_cast<uint8_t>(header_offset >> (8 * i));
    image.insert(image.end(), magic.begin(), magic.end());
    image.insert(image.end(), rest, rest + rest_size);
    return image;
}

// The input form of the MZ families: two bytes (little endian, the low 12 bits
// count) give the new header's offset in steps of four from the end of the MZ
// header; the rest follows the header's magic. A file becomes a seed as the step
// count for its e_lfanew followed by its bytes behind the magic, so every file
// offset inside it keeps its meaning. `min_offset` lifts offsets the family's
// detection would not follow (NE and LE headers must lie behind the MZ header).
inline constexpr uint32_t kOffsetStep = 4;

inline bool MzFamilyImage(const uint8_t* data, size_t size, uint32_t min_offset,
                          const std::string& magic, std::vector<uint8_t>& image) {
    if (size < 2) return false;
    const uint32_t steps = static_cast<uint32_t>(data[0] | data[1] << 8) & 0x0FFF;
    const uint32_t offset =
        std::max<uint32_t>(min_offset, static_cast<uint32_t>(kMzHeaderSize) + steps * kOffsetStep);
    image = MzImage(offset, magic, data + 2, size - 2);
    return true;
}

// Loads `image` as `name` in a fresh session and views all of it.
inline void LoadAndViewAllFresh(const std::string& name, std::vector<uint8_t> image) {
    FreshSession session;
    LoadAndViewAll(session.ctx, name, std::move(image));
}

}  // namespace fuzz
