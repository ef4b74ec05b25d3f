// The whole of a shell link as its structures: the header, the shell items of the
// target's ID list, the LinkInfo, the string data and the extra data blocks. Every
// size and offset is checked against the bytes; what cannot be read ends that
// structure's walk with a problem, and the rest of the link is still read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/LinkExtraBlocks.h"
#include "formats/LinkFields.h"
#include "formats/LinkShellItems.h"

namespace ostrel {

class AnsiCodec;

struct LinkModel {
    bool read = false;  // bytes were given (a link file that could not be read has none)
    // The link's bytes: the load flow lets go of the file image of a link, and the
    // field views show the stored fields from these.
    std::vector<uint8_t> bytes;
    uint32_t flags = 0;
    LinkPart header;
    bool has_id_list = false;
    LinkPart id_list;
    std::vector<ShellItem> items;
    bool has_info = false;
    LinkPart info;
    bool has_strings = false;
    LinkPart strings;
    bool has_extra = false;
    LinkPart extra;
    std::vector<ExtraBlock> blocks;
    std::vector<LinkProblem> problems;
};

// Names for the header's values.
std::string LinkFlagNames(uint32_t flags);
std::string FileAttributeNames(uint32_t attributes);
std::string ShowCommandName(uint32_t command);
// "Ctrl+Alt+F5" for the key in the low byte and the modifiers in the high byte;
// "(none)" for 0.
std::string HotKeyText(uint16_t hot_key);

LinkModel ReadLink(std::span<const uint8_t> bytes, const AnsiCodec& ansi);

}  // namespace ostrel
