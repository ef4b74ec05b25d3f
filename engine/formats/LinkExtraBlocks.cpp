#include "formats/LinkExtraBlocks.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "core/Text.h"
#include "formats/LinkShellItems.h"

namespace ostrel {

namespace {

constexpr int64_t kBlockHeader = 8;  // size and signature
constexpr uint32_t kEnvironment = 0xA0000001, kConsole = 0xA0000002, kTracker = 0xA0000003,
                   kConsoleFe = 0xA0000004, kSpecialFolder = 0xA0000005, kDarwin = 0xA0000006,
                   kIconEnvironment = 0xA0000007, kShim = 0xA0000008, kPropertyStore = 0xA0000009,
                   kKnownFolder = 0xA000000B, kVistaIdList = 0xA000000C;
// The 8-bit and Unicode paths of the environment, darwin and icon-environment blocks.
constexpr int64_t kPathAnsi = 8, kPathAnsiSize = 260, kPathUnicode = 268, kPathUnicodeSize = 520;

// Serialized property storage: size, version "1SPS", format ID; each value: size,
// property ID (or name size), a reserved byte, then the typed value.
constexpr int64_t kStorageHeader = 24, kValueHeader = 9, kTypedHeader = 4;
constexpr uint32_t kStorageVersion = 0x53505331;
constexpr size_t kMaxPropertyValues = 4096;
// Blocks of many small values (property stores, ID lists) could make millions of rows
// of a large file; the walk stops once the blocks read hold this many.
constexpr size_t kMaxExtraRows = 100'000;
const char* const kStringNamedFormat = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

std::string At(int64_t at) {
    return Hex0x(static_cast<uint64_t>(at));
}

std::string PropertyName(const std::string& format, uint32_t id) {
    static const std::map<std::pair<std::string, uint32_t>, const char*> kNames = {
        {{"{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 2}, "System.ItemFolderNameDisplay"},
        {{"{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 4}, "System.ItemTypeText"},
        {{"{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 10}, "System.ItemNameDisplay"},
        {{"{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 12}, "System.Size"},
        {{"{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 13}, "System.FileAttributes"},
        {{"{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 14}, "System.DateModified"},
        {{"{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 15}, "System.DateCreated"},
        {{"{B725F130-47EF-101A-A5F1-02608C9EEBAC}", 16}, "System.DateAccessed"},
        {{"{28636AA6-953D-11D2-B5D6-00C04FD918D0}", 5}, "System.ComputerName"},
        {{"{28636AA6-953D-11D2-B5D6-00C04FD918D0}", 30}, "System.ParsingPath"},
        {{"{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", 2}, "System.AppUserModel.RelaunchCommand"},
        {{"{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", 3}, "System.AppUserModel.RelaunchIconResource"},
        {{"{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", 4},
         "System.AppUserModel.RelaunchDisplayNameResource"},
        {{"{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", 5}, "System.AppUserModel.ID"},
        {{"{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", 6}, "System.AppUserModel.IsDestListSeparator"},
        {{"{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", 9}, "System.AppUserModel.PreventPinning"},
        {{"{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 2}, "System.Title"},
        {{"{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 3}, "System.Subject"},
        {{"{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 4}, "System.Author"},
        {{"{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 5}, "System.Keywords"},
        {{"{F29F85E0-4FF9-1068-AB91-08002B27B3D9}", 6}, "System.Comment"},
        {{"{B9B4B3FC-2B51-4A42-B5D8-324146AFCF25}", 2}, "System.Link.TargetParsingPath"},
        {{"{436F2667-14E2-4FEB-B30A-146C53B5B674}", 100}, "System.Link.Arguments"},
        {{"{DABD30ED-0043-4789-A7F8-D013A4736622}", 100}, "System.ItemFolderPathDisplayNarrow"},
        {{"{446D16B1-8DAD-4870-A748-402EA43D788C}", 100}, "System.ThumbnailCacheId"},
    };
    const auto it = kNames.find({format, id});
    return it == kNames.end() ? std::string() : it->second;
}

// The text of a typed property value in [at, end).
std::string TypedValue(const LinkData& b, int64_t at, int64_t end) {
    if (at + kTypedHeader > end) return "(cut short)";
    const uint16_t type = b.U16(at);
    const int64_t data = at + kTypedHeader;
    auto fits = [&](int64_t n) { return data + n <= end; };
    auto cut = std::string("(cut short)");
    switch (type) {
        case 0x00:
            return "(empty)";
        case 0x01:
            return "(null)";
        case 0x02:
            return fits(2) ? std::to_string(static_cast<int16_t>(b.U16(data))) : cut;
        case 0x03:
        case 0x16:
            return fits(4) ? std::to_string(static_cast<int32_t>(b.U32(data))) : cut;
        case 0x04: {
            if (!fits(4)) return cut;
            const uint32_t raw = b.U32(data);
            float value = 0;
            std::memcpy(&value, &raw, sizeof value);
            char text[64];
            std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
            return text;
        }
        case 0x05: {
            if (!fits(8)) return cut;
            const uint64_t raw = b.U64(data);
            double value = 0;
            std::memcpy(&value, &raw, sizeof value);
            char text[64];
            std::snprintf(text, sizeof text, "%g", value);
            return text;
        }
        case 0x0B:
            return fits(2) ? (b.U16(data) ? "true" : "false") : cut;
        case 0x10:
            return fits(1) ? std::to_string(static_cast<int8_t>(b.U8(data))) : cut;
        case 0x11:
            return fits(1) ? std::to_string(b.U8(data)) : cut;
        case 0x12:
            return fits(2) ? std::to_string(b.U16(data)) : cut;
        case 0x13:
        case 0x17:
            return fits(4) ? std::to_string(b.U32(data)) : cut;
        case 0x14:
            return fits(8) ? std::to_string(static_cast<int64_t>(b.U64(data))) : cut;
        case 0x15:
            return fits(8) ? std::to_string(b.U64(data)) : cut;
        case 0x40:
            return fits(8) ? FileTimeText(b.U64(data)) : cut;
        case 0x48:
            return fits(16) ? b.Guid(data) : cut;
        case 0x08:  // BSTR: byte length, UTF-16
            return fits(4) ? b.Unicode(data + 4, std::min(end, data + 4 + int64_t{b.U32(data)}))
                           : cut;
        case 0x1E:  // LPSTR: byte count, 8-bit
            return fits(4) ? b.Ansi(data + 4, std::min(end, data + 4 + int64_t{b.U32(data)})) : cut;
        case 0x1F:  // LPWSTR: character count with the NUL, UTF-16
            return fits(4) ? b.Unicode(data + 4, std::min(end, data + 4 + 2 * int64_t{b.U32(data)}))
                           : cut;
        default:
            return "type 0x" + HexPadded(type, 4) + ": " + b.HexBytes(data, end - data, 32);
    }
}

void AddPathBlock(const LinkData& b, int64_t at, int64_t size, const char* what, LinkPart& part) {
    if (size < kPathUnicode + kPathUnicodeSize) {
        part.Add(what, b.FixedAnsi(at + kPathAnsi, std::min(kPathAnsiSize, size - kPathAnsi)),
                 at + kPathAnsi, std::min(kPathAnsiSize, size - kPathAnsi));
        return;
    }
    part.Add(std::string(what) + " (ANSI)", b.FixedAnsi(at + kPathAnsi, kPathAnsiSize),
             at + kPathAnsi, kPathAnsiSize);
    part.Add(std::string(what) + " (Unicode)", b.FixedUnicode(at + kPathUnicode, kPathUnicodeSize),
             at + kPathUnicode, kPathUnicodeSize);
}

std::string CsidlName(uint32_t id) {
    static const std::map<uint32_t, const char*> kNames = {
        {0x00, "CSIDL_DESKTOP"},
        {0x02, "CSIDL_PROGRAMS"},
        {0x03, "CSIDL_CONTROLS"},
        {0x04, "CSIDL_PRINTERS"},
        {0x05, "CSIDL_PERSONAL"},
        {0x06, "CSIDL_FAVORITES"},
        {0x07, "CSIDL_STARTUP"},
        {0x08, "CSIDL_RECENT"},
        {0x09, "CSIDL_SENDTO"},
        {0x0A, "CSIDL_BITBUCKET"},
        {0x0B, "CSIDL_STARTMENU"},
        {0x0D, "CSIDL_MYMUSIC"},
        {0x0E, "CSIDL_MYVIDEO"},
        {0x10, "CSIDL_DESKTOPDIRECTORY"},
        {0x11, "CSIDL_DRIVES"},
        {0x12, "CSIDL_NETWORK"},
        {0x13, "CSIDL_NETHOOD"},
        {0x14, "CSIDL_FONTS"},
        {0x15, "CSIDL_TEMPLATES"},
        {0x16, "CSIDL_COMMON_STARTMENU"},
        {0x17, "CSIDL_COMMON_PROGRAMS"},
        {0x18, "CSIDL_COMMON_STARTUP"},
        {0x19, "CSIDL_COMMON_DESKTOPDIRECTORY"},
        {0x1A, "CSIDL_APPDATA"},
        {0x1C, "CSIDL_LOCAL_APPDATA"},
        {0x20, "CSIDL_INTERNET_CACHE"},
        {0x21, "CSIDL_COOKIES"},
        {0x22, "CSIDL_HISTORY"},
        {0x23, "CSIDL_COMMON_APPDATA"},
        {0x24, "CSIDL_WINDOWS"},
        {0x25, "CSIDL_SYSTEM"},
        {0x26, "CSIDL_PROGRAM_FILES"},
        {0x27, "CSIDL_MYPICTURES"},
        {0x28, "CSIDL_PROFILE"},
        {0x29, "CSIDL_SYSTEMX86"},
        {0x2A, "CSIDL_PROGRAM_FILESX86"},
        {0x2B, "CSIDL_PROGRAM_FILES_COMMON"},
    };
    const auto it = kNames.find(id);
    return it == kNames.end() ? Hex0x(id) : Hex0x(id) + " " + it->second;
}

void ReadConsole(const LinkData& b, int64_t at, int64_t size, LinkPart& part) {
    if (size < 0xCC) {
        part.Add("Damaged", "console block of " + std::to_string(size) + " bytes (0xCC expected)",
                 at, 4);
        return;
    }
    auto u32 = [&](const char* name, int64_t off) {
        part.Add(name, std::to_string(b.U32(at + off)), at + off, 4);
    };
    part.Add("Fill attributes", "0x" + HexPadded(b.U16(at + 8), 4), at + 8, 2);
    part.Add("Popup fill attributes", "0x" + HexPadded(b.U16(at + 10), 4), at + 10, 2);
    auto pair = [&](const char* name, int64_t off) {
        part.Add(name,
                 std::to_string(static_cast<int16_t>(b.U16(at + off))) + " x " +
                     std::to_string(static_cast<int16_t>(b.U16(at + off + 2))),
                 at + off, 4);
    };
    pair("Screen buffer size", 12);
    pair("Window size", 16);
    pair("Window origin", 20);
    const uint32_t font_size = b.U32(at + 32);
    part.Add("Font size",
             std::to_string(font_size & 0xFFFF) + " x " + std::to_string(font_size >> 16), at + 32,
             4);
    part.Add("Font family", "0x" + HexPadded(b.U32(at + 36), 8), at + 36, 4);
    u32("Font weight", 40);
    part.Add("Face name", b.FixedUnicode(at + 44, 64), at + 44, 64);
    u32("Cursor size", 108);
    u32("Full screen", 112);
    u32("Quick edit", 116);
    u32("Insert mode", 120);
    u32("Auto position", 124);
    u32("History buffer size", 128);
    u32("Number of history buffers", 132);
    u32("History no duplicates", 136);
    std::string colors;
    for (int i = 0; i < 16; ++i) {
        if (i) colors += ' ';
        colors += HexPadded(b.U32(at + 140 + 4 * i), 6);
    }
    part.Add("Color table", colors, at + 140, 64);
}

void AddDroid(const LinkData& b, int64_t at, const char* name, LinkPart& part) {
    part.Add(name, b.Guid(at), at, 16);
    std::string mac, time;
    if (UuidV1Facts(b.Range(at, 16), mac, time)) {
        part.Add(std::string(name) + ": MAC address", mac, at + 10, 6);
        part.Add(std::string(name) + ": time", time, at, 8);
    }
}

void ReadTracker(const LinkData& b, int64_t at, int64_t size, LinkPart& part) {
    if (size < 0x60) {
        part.Add("Damaged", "tracker block of " + std::to_string(size) + " bytes (0x60 expected)",
                 at, 4);
        return;
    }
    part.Add("Length", std::to_string(b.U32(at + 8)), at + 8, 4);
    part.Add("Version", std::to_string(b.U32(at + 12)), at + 12, 4);
    part.Add("Machine ID", b.FixedAnsi(at + 16, 16), at + 16, 16);
    AddDroid(b, at + 32, "Droid volume ID", part);
    AddDroid(b, at + 48, "Droid file ID", part);
    AddDroid(b, at + 64, "Birth droid volume ID", part);
    AddDroid(b, at + 80, "Birth droid file ID", part);
}

void ReadBlock(const LinkData& b, int64_t at, int64_t size, uint32_t signature, LinkPart& part,
               std::vector<LinkProblem>& problems) {
    const int64_t end = at + size;
    switch (signature) {
        case kEnvironment:
            AddPathBlock(b, at, size, "Target", part);
            break;
        case kDarwin:
            AddPathBlock(b, at, size, "Darwin data", part);
            break;
        case kIconEnvironment:
            AddPathBlock(b, at, size, "Icon location", part);
            break;
        case kConsole:
            ReadConsole(b, at, size, part);
            break;
        case kTracker:
            ReadTracker(b, at, size, part);
            break;
        case kConsoleFe:
            if (size >= 12) part.Add("Code page", std::to_string(b.U32(at + 8)), at + 8, 4);
            break;
        case kSpecialFolder:
            if (size >= 16) {
                part.Add("Special folder ID", CsidlName(b.U32(at + 8)), at + 8, 4);
                part.Add("Offset", Hex0x(b.U32(at + 12)), at + 12, 4);
            }
            break;
        case kKnownFolder:
            if (size >= 28) {
                const std::string guid = b.Guid(at + 8);
                const std::string name = KnownGuidName(guid);
                part.Add("Known folder ID", guid + (name.empty() ? "" : " " + name), at + 8, 16);
                part.Add("Offset", Hex0x(b.U32(at + 24)), at + 24, 4);
            }
            break;
        case kShim:
            part.Add("Layer name", b.FixedUnicode(at + 8, size - 8), at + 8, size - 8);
            break;
        case kPropertyStore:
            ReadPropertyStore(b, at + 8, end, part, problems);
            break;
        case kVistaIdList: {
            const auto items = ReadShellItems(b, at + 8, end, problems);
            for (const ShellItem& item : items) {
                part.Add(item.part.caption, item.summary, item.part.offset, item.part.size);
                for (const LinkRow& row : item.part.rows)
                    part.rows.push_back(LinkRow{item.part.caption + ": " + row.name, row.value,
                                                row.offset, row.length});
            }
            break;
        }
        default:
            if (size > kBlockHeader)
                part.Add("Data", b.HexBytes(at + kBlockHeader, size - kBlockHeader, 256),
                         at + kBlockHeader, size - kBlockHeader);
            break;
    }
}

}  // namespace

std::string ExtraBlockName(uint32_t signature) {
    switch (signature) {
        case kEnvironment:
            return "Environment variables";
        case kConsole:
            return "Console";
        case kTracker:
            return "Tracker";
        case kConsoleFe:
            return "Console code page";
        case kSpecialFolder:
            return "Special folder";
        case kDarwin:
            return "Darwin";
        case kIconEnvironment:
            return "Icon environment";
        case kShim:
            return "Shim";
        case kPropertyStore:
            return "Property store";
        case kKnownFolder:
            return "Known folder";
        case kVistaIdList:
            return "Vista and above ID list";
        default:
            return "";
    }
}

void ReadPropertyStore(const LinkData& b, int64_t at, int64_t end, LinkPart& part,
                       std::vector<LinkProblem>& problems) {
    size_t values = 0;
    auto damaged = [&](int64_t place, const std::string& why) {
        problems.push_back({"Property store at " + At(place) + ": " + why, place});
        part.Add("Damaged", why, place, 4);
    };
    for (int storage = 1; at + 4 <= end; ++storage) {
        const uint32_t size = b.U32(at);
        if (size == 0) break;
        if (size < kStorageHeader || at + size > end) {
            damaged(at,
                    "storage size " + std::to_string(size) + " does not fit; the rest is not read");
            return;
        }
        const std::string p = "Storage " + std::to_string(storage) + ": ";
        const uint32_t version = b.U32(at + 4);
        if (version != kStorageVersion) {
            damaged(at + 4, "storage version " + Hex0x(version) + " is not 1SPS");
            return;
        }
        const std::string format = b.Guid(at + 8);
        part.Add(p + "Format ID", format, at + 8, 16);
        const bool named = format == kStringNamedFormat;
        const int64_t storage_end = at + size;
        int64_t v = at + kStorageHeader;
        while (v + 4 <= storage_end) {
            const uint32_t value_size = b.U32(v);
            if (value_size == 0) break;
            if (value_size < kValueHeader || v + value_size > storage_end) {
                damaged(v, "value size " + std::to_string(value_size) +
                               " does not fit; the rest is not read");
                return;
            }
            if (++values > kMaxPropertyValues) {
                damaged(v, "more than " + std::to_string(kMaxPropertyValues) + " values");
                return;
            }
            const int64_t value_end = v + value_size;
            std::string name;
            int64_t typed = v + kValueHeader;
            if (named) {
                const uint32_t name_size = b.U32(v + 4);
                if (name_size > value_size - kValueHeader) {
                    damaged(v + 4, "name size " + std::to_string(name_size) + " does not fit");
                    return;
                }
                name = b.Unicode(typed, typed + name_size);
                typed += name_size;
            } else {
                const uint32_t id = b.U32(v + 4);
                const std::string known = PropertyName(format, id);
                name = std::to_string(id) + (known.empty() ? "" : " " + known);
            }
            part.Add(p + name, TypedValue(b, typed, value_end), v, value_size);
            v = value_end;
        }
        at += size;
    }
}

std::vector<ExtraBlock> ReadExtraBlocks(const LinkData& b, int64_t at,
                                        std::vector<LinkProblem>& problems) {
    std::vector<ExtraBlock> blocks;
    size_t rows = 0;
    while (b.Inside(at, 4)) {
        const uint32_t size = b.U32(at);
        if (size < 4) break;  // the terminal block
        auto stop = [&](const std::string& why) {
            problems.push_back(
                {"Extra data block at " + At(at) + ": " + why + "; the blocks end here", at});
        };
        if (size < kBlockHeader) {
            stop("size " + std::to_string(size) + " is smaller than the block header");
            break;
        }
        if (!b.Inside(at, size)) {
            stop("size " + std::to_string(size) + " runs past the end of the file");
            break;
        }
        if (blocks.size() >= kMaxLinkExtraBlocks) {
            stop("more than " + std::to_string(kMaxLinkExtraBlocks) + " blocks");
            break;
        }
        ExtraBlock block;
        block.signature = b.U32(at + 4);
        const std::string name = ExtraBlockName(block.signature);
        block.summary = "0x" + HexPadded(block.signature, 8) + (name.empty() ? "" : " " + name);
        block.part.caption =
            "Block " + std::to_string(blocks.size() + 1) + (name.empty() ? "" : ": " + name);
        block.part.offset = at;
        block.part.size = size;
        block.part.Add("Size", std::to_string(size), at, 4);
        block.part.Add("Signature", block.summary, at + 4, 4);
        ReadBlock(b, at, size, block.signature, block.part, problems);
        rows += block.part.rows.size();
        blocks.push_back(std::move(block));
        at += size;
        if (rows > kMaxExtraRows) {
            stop("the blocks before it hold more than " + std::to_string(kMaxExtraRows) +
                 " values");
            break;
        }
    }
    return blocks;
}

}  // namespace ostrel
