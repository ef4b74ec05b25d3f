#include "formats/LinkShellItems.h"

#include "core/Text.h"

namespace ostrel {

namespace {

constexpr int64_t kItemHeader = 3;  // size (2) and class type (1)
constexpr int64_t kFileEntryName = 14, kExtensionHeader = 8;
constexpr uint32_t kFileEntryExtension = 0xBEEF0004;
constexpr int kMaxExtensions = 64;

const char* const kAttributeNames[] = {"READONLY",      "HIDDEN",
                                       "SYSTEM",        "",
                                       "DIRECTORY",     "ARCHIVE",
                                       "DEVICE",        "NORMAL",
                                       "TEMPORARY",     "SPARSE_FILE",
                                       "REPARSE_POINT", "COMPRESSED",
                                       "OFFLINE",       "NOT_CONTENT_INDEXED",
                                       "ENCRYPTED"};

std::string ClassName(uint8_t type) {
    if (type == 0x1F) return "Root folder";
    switch (type & 0x70) {
        case 0x20:
            return "Volume";
        case 0x30:
            return (type & 0x01) ? "File entry: Directory" : "File entry: File";
        case 0x40:
            return "Network location";
        case 0x70:
            return "Control panel";
        default:
            break;
    }
    if (type == 0x52) return "Compressed folder";
    if (type == 0x61) return "URI";
    return "Unknown";
}

std::string ExtensionName(uint32_t signature) {
    switch (signature) {
        case 0xBEEF0003:
            return " (GUID extension)";
        case kFileEntryExtension:
            return " (File entry extension)";
        case 0xBEEF0013:
            return " (Shell folder extension)";
        case 0xBEEF0025:
            return " (File times extension)";
        case 0xBEEF0026:
            return " (Folder times extension)";
        default:
            return "";
    }
}

// The 0xBEEF0004 extension of a file entry: creation and access times, the NTFS
// file reference (from version 7) and the long name.
void ReadFileEntryExtension(const LinkData& b, int64_t at, int64_t end, const std::string& p,
                            LinkPart& part, std::string& long_name) {
    const uint16_t version = b.U16(at + 2);
    part.Add(p + "Version", std::to_string(version), at + 2, 2);
    if (at + 16 <= end) {
        part.Add(p + "Creation time", FatTimeText(b.U16(at + 8), b.U16(at + 10)), at + 8, 4);
        part.Add(p + "Access time", FatTimeText(b.U16(at + 12), b.U16(at + 14)), at + 12, 4);
    }
    int64_t name = at + 18;
    if (version >= 7) {
        if (at + 28 <= end) {
            const uint64_t reference = b.U64(at + 20);
            part.Add(p + "NTFS file reference",
                     "MFT entry " + std::to_string(reference & 0xFFFFFFFFFFFF) + ", sequence " +
                         std::to_string(reference >> 48),
                     at + 20, 8);
        }
        name = at + 36;
    }
    if (version < 3) return;
    const uint16_t localized_size = b.U16(name);
    name += 2;
    if (version >= 9) name += 4;
    if (version >= 8) name += 4;
    // The block's last two bytes are the offset of the first block, not text.
    const int64_t text_end = end - 2;
    if (name >= text_end) return;
    int64_t length = 0;
    long_name = b.Unicode(name, text_end, &length);
    part.Add(p + "Long name", long_name, name, length);
    if (localized_size > 0 && name + length < text_end) {
        int64_t localized_length = 0;
        const std::string localized = version >= 7
                                          ? b.Unicode(name + length, text_end, &localized_length)
                                          : b.Ansi(name + length, text_end, &localized_length);
        part.Add(p + "Localized name", localized, name + length, localized_length);
    }
}

// The extension blocks of an item: the item's last two bytes, which are also the
// last two of its last block, give the offset of the first block; each block starts
// with its size, version and 0xBEEFxxxx signature.
void ReadExtensions(const LinkData& b, int64_t item, int64_t item_end, LinkPart& part,
                    std::string& long_name, std::vector<LinkProblem>& problems) {
    if (item_end - item < kItemHeader + 2 + kExtensionHeader) return;
    const int64_t last = item_end - 2;
    int64_t at = item + b.U16(last);
    if (at < item + kItemHeader || at + kExtensionHeader > last || (b.U32(at + 4) >> 16) != 0xBEEF)
        return;
    for (int n = 1; n <= kMaxExtensions && at + kExtensionHeader <= last; ++n) {
        const uint16_t size = b.U16(at);
        const uint32_t signature = b.U32(at + 4);
        if ((signature >> 16) != 0xBEEF) break;
        if (size < kExtensionHeader || at + size > item_end) {
            problems.push_back({"Shell item extension at " + Hex0x(static_cast<uint64_t>(at)) +
                                    ": its size " + std::to_string(size) +
                                    " does not fit in the item",
                                at});
            part.Add("Damaged", "extension size " + std::to_string(size) + " does not fit", at, 2);
            break;
        }
        const std::string p = "Extension " + std::to_string(n) + ": ";
        part.Add(p + "Signature", "0x" + HexPadded(signature, 8) + ExtensionName(signature), at + 4,
                 4);
        if (signature == kFileEntryExtension)
            ReadFileEntryExtension(b, at, at + size, p, part, long_name);
        at += size;
    }
}

ShellItem ReadItem(const LinkData& b, int64_t at, int64_t size,
                   std::vector<LinkProblem>& problems) {
    ShellItem item;
    LinkPart& part = item.part;
    part.offset = at;
    part.size = size;
    const int64_t end = at + size;
    const uint8_t type = b.U8(at + 2);
    const std::string type_name = ClassName(type);
    part.Add("Size", std::to_string(size), at, 2);
    part.Add("Class type", "0x" + HexPadded(type, 2) + " (" + type_name + ")", at + 2, 1);
    std::string name;
    if (type == 0x1F && size >= 20) {
        part.Add("Sort index", "0x" + HexPadded(b.U8(at + 3), 2), at + 3, 1);
        const std::string guid = b.Guid(at + 4);
        name = KnownGuidName(guid);
        part.Add("Shell folder", guid + (name.empty() ? "" : " " + name), at + 4, 16);
        if (name.empty()) name = guid;
    } else if ((type & 0x70) == 0x20 && (type & 0x01) && size > kItemHeader) {
        int64_t length = 0;
        name = b.Ansi(at + 3, end, &length);
        part.Add("Volume name", name, at + 3, length);
    } else if ((type & 0x70) == 0x20 && size >= 20) {
        const std::string guid = b.Guid(at + 4);
        name = KnownGuidName(guid);
        part.Add("Shell folder", guid + (name.empty() ? "" : " " + name), at + 4, 16);
        if (name.empty()) name = guid;
    } else if ((type & 0x70) == 0x30 && size >= kFileEntryName) {
        part.Add("File size", std::to_string(b.U32(at + 4)), at + 4, 4);
        part.Add("Modification time", FatTimeText(b.U16(at + 8), b.U16(at + 10)), at + 8, 4);
        const uint16_t attributes = b.U16(at + 12);
        part.Add(
            "File attributes",
            Hex0x(attributes) + (attributes ? " " + BitNames(attributes, kAttributeNames) : ""),
            at + 12, 2);
        int64_t length = 0;
        name = (type & 0x04) ? b.Unicode(at + kFileEntryName, end, &length)
                             : b.Ansi(at + kFileEntryName, end, &length);
        part.Add((type & 0x04) ? "Name" : "Short name", name, at + kFileEntryName, length);
    } else if ((type & 0x70) == 0x40 && size > 5) {
        const uint8_t flags = b.U8(at + 4);
        int64_t length = 0;
        name = b.Ansi(at + 5, end, &length);
        part.Add("Location", name, at + 5, length);
        int64_t next = at + 5 + length;
        if ((flags & 0x80) && next < end) {
            part.Add("Description", b.Ansi(next, end, &length), next, length);
            next += length;
        }
        if ((flags & 0x40) && next < end)
            part.Add("Comments", b.Ansi(next, end, &length), next, length);
    } else if (size > kItemHeader) {
        part.Add("Data", b.HexBytes(at + kItemHeader, size - kItemHeader, 256), at + kItemHeader,
                 size - kItemHeader);
    }
    std::string long_name;
    ReadExtensions(b, at, end, part, long_name, problems);
    if (!long_name.empty()) name = long_name;
    if ((type & 0x70) == 0x30)
        item.summary = ((type & 0x01) ? "Directory: " : "File: ") + name;
    else
        item.summary =
            name.empty() ? type_name + " (0x" + HexPadded(type, 2) + ")" : type_name + ": " + name;
    return item;
}

}  // namespace

std::vector<ShellItem> ReadShellItems(const LinkData& b, int64_t begin, int64_t end,
                                      std::vector<LinkProblem>& problems) {
    std::vector<ShellItem> items;
    int64_t at = begin;
    while (at + 2 <= end) {
        const uint16_t size = b.U16(at);
        if (size == 0) break;
        auto stop = [&](const std::string& why) {
            problems.push_back({"Shell item " + std::to_string(items.size() + 1) + " at " +
                                    Hex0x(static_cast<uint64_t>(at)) + ": " + why +
                                    "; the list ends here",
                                at});
        };
        if (size < kItemHeader) {
            stop("size " + std::to_string(size) + " is smaller than the item's header");
            break;
        }
        if (at + size > end || !b.Inside(at, size)) {
            stop("size " + std::to_string(size) + " runs past the end of the list");
            break;
        }
        if (items.size() >= kMaxShellItems) {
            stop("more than " + std::to_string(kMaxShellItems) + " items");
            break;
        }
        items.push_back(ReadItem(b, at, size, problems));
        items.back().part.caption = "Item " + std::to_string(items.size());
        at += size;
    }
    return items;
}

}  // namespace ostrel
