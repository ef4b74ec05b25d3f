/*
 * Parses a shell link into a LinkModel. The 76-byte header comes first, then, as its flags ask,
 * the target ID list, the LinkInfo, the counted strings and the extra blocks, in that order. Each
 * stage hands the next its start offset. A stage returning -1 leaves all later stages unread,
 * because once a size runs past the data the next offset is unknown. Each problem goes to the
 * model's list and also, as a "Damaged" row, to the part it concerns. Problems that ReadShellItems
 * and ReadExtraBlocks record are copied into rows afterwards.
 */
#include "formats/LinkReader.h"

#include <algorithm>
#include <map>

#include "core/AnsiText.h"
#include "core/Text.h"

namespace ostrel {

namespace {

// The header fields read end at offset 66, but the body always starts after all 76 bytes.
constexpr int64_t kHeaderSize = 76;
constexpr uint32_t kHasIdList = 0x01, kHasLinkInfo = 0x02, kIsUnicode = 0x80;
constexpr const char* kLinkClsid = "{00021401-0000-0000-C000-000000000046}";
// LinkInfo: the fields up to the common path suffix's offset, and with the Unicode offsets.
constexpr int64_t kInfoHeader = 0x1C, kInfoHeaderUnicode = 0x24;
// LinkInfo flag bits, and the least sizes a VolumeID and a network link need before their fixed
// fields can be read.
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01, kNetworkRelativeLink = 0x02;
constexpr int64_t kVolumeIdHeader = 0x10, kNetworkHeader = 0x14;

// Entry i names bit i for BitNames, so an insertion shifts every later name. The 27 entries cover
// bits 0-26, and bits 27-31 print as hex. ReadStrings tests bits 2-6 of these same flags.
const char* const kLinkFlagNames[] = {"HasLinkTargetIDList",
                                      "HasLinkInfo",
                                      "HasName",
                                      "HasRelativePath",
                                      "HasWorkingDir",
                                      "HasArguments",
                                      "HasIconLocation",
                                      "IsUnicode",
                                      "ForceNoLinkInfo",
                                      "HasExpString",
                                      "RunInSeparateProcess",
                                      "Unused1",
                                      "HasDarwinID",
                                      "RunAsUser",
                                      "HasExpIcon",
                                      "NoPidlAlias",
                                      "Unused2",
                                      "RunWithShimLayer",
                                      "ForceNoLinkTrack",
                                      "EnableTargetMetadata",
                                      "DisableLinkPathTracking",
                                      "DisableKnownFolderTracking",
                                      "DisableKnownFolderAlias",
                                      "AllowLinkToLink",
                                      "UnaliasOnSave",
                                      "PreferEnvironmentPath",
                                      "KeepLocalIDListForUNCTarget"};

// Covers bits 0-14; higher attribute bits print as hex.
const char* const kAttributeNames[] = {"FILE_ATTRIBUTE_READONLY",
                                       "FILE_ATTRIBUTE_HIDDEN",
                                       "FILE_ATTRIBUTE_SYSTEM",
                                       "Reserved1",
                                       "FILE_ATTRIBUTE_DIRECTORY",
                                       "FILE_ATTRIBUTE_ARCHIVE",
                                       "Reserved2",
                                       "FILE_ATTRIBUTE_NORMAL",
                                       "FILE_ATTRIBUTE_TEMPORARY",
                                       "FILE_ATTRIBUTE_SPARSE_FILE",
                                       "FILE_ATTRIBUTE_REPARSE_POINT",
                                       "FILE_ATTRIBUTE_COMPRESSED",
                                       "FILE_ATTRIBUTE_OFFLINE",
                                       "FILE_ATTRIBUTE_NOT_CONTENT_INDEXED",
                                       "FILE_ATTRIBUTE_ENCRYPTED"};

// Example: 0x81 with "HasLinkTargetIDList | IsUnicode" gives "0x00000081 HasLinkTargetIDList |
// IsUnicode". Empty names leave just the hex.
std::string WithNames(uint32_t value, const std::string& names) {
    return "0x" + HexPadded(value, 8) + (names.empty() ? "" : " " + names);
}

// Example: 3 gives "3 DRIVE_FIXED", while 7 or more gives the bare number.
std::string DriveTypeName(uint32_t type) {
    static const char* const kNames[] = {"DRIVE_UNKNOWN", "DRIVE_NO_ROOT_DIR", "DRIVE_REMOVABLE",
                                         "DRIVE_FIXED",   "DRIVE_REMOTE",      "DRIVE_CDROM",
                                         "DRIVE_RAMDISK"};
    return std::to_string(type) + (type < std::size(kNames) ? std::string(" ") + kNames[type] : "");
}

// An unknown provider type shows only as hex.
std::string ProviderName(uint32_t type) {
    static const std::map<uint32_t, const char*> kNames = {
        {0x00020000, "WNNC_NET_LANMAN"},      {0x001A0000, "WNNC_NET_AVID"},
        {0x001B0000, "WNNC_NET_DOCUSPACE"},   {0x001C0000, "WNNC_NET_MANGOSOFT"},
        {0x001D0000, "WNNC_NET_SERNET"},      {0x001E0000, "WNNC_NET_RIVERFRONT1"},
        {0x001F0000, "WNNC_NET_RIVERFRONT2"}, {0x00200000, "WNNC_NET_DECORB"},
        {0x00210000, "WNNC_NET_PROTSTOR"},    {0x00220000, "WNNC_NET_FJ_REDIR"},
        {0x00230000, "WNNC_NET_DISTINCT"},    {0x00240000, "WNNC_NET_TWINS"},
        {0x00250000, "WNNC_NET_RDR2SAMPLE"},  {0x00260000, "WNNC_NET_CSC"},
        {0x00270000, "WNNC_NET_3IN1"},        {0x00290000, "WNNC_NET_EXTENDNET"},
        {0x002A0000, "WNNC_NET_STAC"},        {0x002B0000, "WNNC_NET_FOXBAT"},
        {0x002C0000, "WNNC_NET_YAHOO"},       {0x002D0000, "WNNC_NET_EXIFS"},
        {0x002E0000, "WNNC_NET_DAV"},         {0x002F0000, "WNNC_NET_KNOWARE"},
        {0x00300000, "WNNC_NET_OBJECT_DIRE"}, {0x00310000, "WNNC_NET_MASFAX"},
        {0x00320000, "WNNC_NET_HOB_NFS"},     {0x00330000, "WNNC_NET_SHIVA"},
        {0x00340000, "WNNC_NET_IBMAL"},       {0x00350000, "WNNC_NET_LOCK"},
        {0x00360000, "WNNC_NET_TERMSRV"},     {0x00370000, "WNNC_NET_SRT"},
        {0x00380000, "WNNC_NET_QUINCY"},      {0x00390000, "WNNC_NET_OPENAFS"},
        {0x003A0000, "WNNC_NET_AVID1"},       {0x003B0000, "WNNC_NET_DFS"},
        {0x003C0000, "WNNC_NET_KWNP"},        {0x003D0000, "WNNC_NET_ZENWORKS"},
        {0x003E0000, "WNNC_NET_DRIVEONWEB"},  {0x003F0000, "WNNC_NET_VMWARE"},
        {0x00400000, "WNNC_NET_RSFX"},        {0x00410000, "WNNC_NET_MFILES"},
        {0x00420000, "WNNC_NET_MS_NFS"},      {0x00430000, "WNNC_NET_GOOGLE"},
    };
    const auto it = kNames.find(type);
    return WithNames(type, it == kNames.end() ? "" : it->second);
}

// Each instance serves one Read, since Read moves m_ out.
class Reader {
  public:
    Reader(std::span<const uint8_t> bytes, const AnsiCodec& ansi) : b_(bytes, ansi) {}

    LinkModel Read() {
        m_.read = true;
        // The model keeps its own copy of the bytes, so it no longer depends on the caller's span.
        m_.bytes.assign(b_.Range(0, b_.Size()).begin(), b_.Range(0, b_.Size()).end());
        ReadHeader();
        // A short header has already been reported, and no offset after it can be trusted.
        if (b_.Size() < kHeaderSize) return std::move(m_);
        int64_t pos = kHeaderSize;
        if (m_.flags & kHasIdList) pos = ReadIdList(pos);
        if ((m_.flags & kHasLinkInfo) && pos >= 0) pos = ReadLinkInfo(pos);
        if (pos >= 0) pos = ReadStrings(pos);
        // At least 4 bytes must remain for a block size, otherwise the file simply ends after the
        // strings.
        if (pos >= 0 && b_.Inside(pos, 4)) ReadExtra(pos);
        return std::move(m_);
    }

  private:
    // The row highlights 4 bytes when they exist. The model's copy of the text is prefixed with
    // the part's caption, so it reads on its own.
    void Problem(LinkPart& part, std::string text, int64_t place) {
        part.Add("Damaged", text, place, place >= 0 && b_.Inside(place, 4) ? 4 : 0);
        m_.problems.push_back({part.caption + ": " + std::move(text), place});
    }
    // Problems the item and block readers recorded since `first`, as rows of `part`.
    void ShowProblems(LinkPart& part, size_t first) {
        // The highlight is 2 bytes here, against 4 in Problem.
        for (size_t i = first; i < m_.problems.size(); ++i)
            part.Add("Damaged", m_.problems[i].text, m_.problems[i].place,
                     b_.Inside(m_.problems[i].place, 2) ? 2 : 0);
    }

    void ReadHeader() {
        LinkPart& h = m_.header;
        h.caption = "Link Header";
        h.offset = 0;
        h.size = std::min(kHeaderSize, b_.Size());
        if (b_.Size() < kHeaderSize) {
            Problem(h,
                    "the header is cut short: " + std::to_string(b_.Size()) + " of " +
                        std::to_string(kHeaderSize) + " bytes",
                    0);
            return;
        }
        h.Add("Header size", std::to_string(b_.U32(0)), 0, 4);
        const std::string clsid = b_.Guid(4);
        h.Add("Link CLSID", clsid, 4, 16);
        if (clsid != kLinkClsid) Problem(h, "the link CLSID is not " + std::string(kLinkClsid), 4);
        m_.flags = b_.U32(20);
        h.Add("Link flags", WithNames(m_.flags, LinkFlagNames(m_.flags)), 20, 4);
        const uint32_t attributes = b_.U32(24);
        h.Add("File attributes", WithNames(attributes, FileAttributeNames(attributes)), 24, 4);
        h.Add("Creation time", FileTimeText(b_.U64(28)), 28, 8);
        h.Add("Access time", FileTimeText(b_.U64(36)), 36, 8);
        h.Add("Write time", FileTimeText(b_.U64(44)), 44, 8);
        h.Add("File size", std::to_string(b_.U32(52)), 52, 4);
        // Read as signed, so a negative icon index prints as such.
        h.Add("Icon index", std::to_string(static_cast<int32_t>(b_.U32(56))), 56, 4);
        h.Add("Show command", ShowCommandName(b_.U32(60)), 60, 4);
        h.Add("Hot key", HotKeyText(b_.U16(64)), 64, 2);
    }

    // The ID list: its size, then the items; returns where the LinkInfo starts (-1
    // when the list runs past the end of the file).
    int64_t ReadIdList(int64_t at) {
        m_.has_id_list = true;
        LinkPart& list = m_.id_list;
        list.caption = "Link Target ID List";
        list.offset = at;
        if (!b_.Inside(at, 2)) {
            Problem(list, "the ID list's size lies past the end of the file", at);
            return -1;
        }
        const uint16_t size = b_.U16(at);
        // The stored size excludes its own 2 bytes. Example: at 76 with size 0x14, the items fill
        // [78, 98) and the LinkInfo starts at 98.
        list.size = 2 + int64_t{size};
        list.Add("ID list size", std::to_string(size), at, 2);
        int64_t end = at + 2 + size;
        if (end > b_.Size()) {
            Problem(list,
                    "the ID list size " + std::to_string(size) + " runs past the end of the file",
                    at);
            end = b_.Size();
        }
        // Taken after this part's own Problem calls, so ShowProblems does not add those rows a
        // second time.
        const size_t before = m_.problems.size();
        m_.items = ReadShellItems(b_, at + 2, end, m_.problems);
        for (const ShellItem& item : m_.items)
            list.Add(item.part.caption, item.summary, item.part.offset, item.part.size);
        ShowProblems(list, before);
        // end is smaller only when it was clipped to the file, and then the next offset is
        // unknown.
        return end < at + 2 + size ? -1 : at + 2 + size;
    }

    // An offset inside the LinkInfo, or -1 with a problem.
    int64_t InfoPlace(int64_t li, int64_t end, uint32_t offset, const char* what) {
        // Offset 0 marks an absent field. It returns -1 without a problem.
        if (offset == 0) return -1;
        if (li + offset >= end) {
            Problem(m_.info,
                    std::string(what) + " offset " + Hex0x(offset) + " lies outside the LinkInfo",
                    li);
            return -1;
        }
        return li + offset;
    }

    int64_t ReadLinkInfo(int64_t li) {
        m_.has_info = true;
        LinkPart& info = m_.info;
        info.caption = "Link Info";
        info.offset = li;
        if (!b_.Inside(li, 4)) {
            Problem(info, "the LinkInfo lies past the end of the file", li);
            return -1;
        }
        const uint32_t size = b_.U32(li);
        info.size = size;
        info.Add("Size", std::to_string(size), li, 4);
        int64_t end = li + size;
        bool cut = false;
        if (end > b_.Size()) {
            Problem(info,
                    "the LinkInfo size " + std::to_string(size) + " runs past the end of the file",
                    li);
            end = b_.Size();
            cut = true;
        }
        if (size < kInfoHeader || end - li < kInfoHeader) {
            Problem(info, "the LinkInfo is too short for its header", li);
            // A LinkInfo too short for its header is skipped, but its size still sets where the
            // strings start. A size below 4 still steps over the size field itself. Example: size
            // 0 continues at li+4, size 8 at li+8.
            return cut ? -1 : li + std::max<int64_t>(size, 4);
        }
        const uint32_t header_size = b_.U32(li + 4);
        const uint32_t flags = b_.U32(li + 8);
        info.Add("Header size", Hex0x(header_size), li + 4, 4);
        static const char* const kFlagNames[] = {"VolumeIDAndLocalBasePath",
                                                 "CommonNetworkRelativeLinkAndPathSuffix"};
        info.Add("Flags", WithNames(flags, BitNames(flags, kFlagNames)), li + 8, 4);
        // The two Unicode offsets exist only when the header claims at least 0x24 bytes and those
        // bytes lie inside the clamped LinkInfo.
        const bool unicode = header_size >= kInfoHeaderUnicode && end - li >= kInfoHeaderUnicode;
        // The fields at li+12 to li+24 are the VolumeID, local base path, network link and suffix
        // offsets, each relative to li.
        const int64_t volume = InfoPlace(li, end, b_.U32(li + 12), "The VolumeID");
        const int64_t local = InfoPlace(li, end, b_.U32(li + 16), "The local base path");
        const int64_t network = InfoPlace(li, end, b_.U32(li + 20), "The network link");
        const int64_t suffix = InfoPlace(li, end, b_.U32(li + 24), "The common path suffix");
        const int64_t local_w =
            unicode ? InfoPlace(li, end, b_.U32(li + 28), "The Unicode local base path") : -1;
        const int64_t suffix_w =
            unicode ? InfoPlace(li, end, b_.U32(li + 32), "The Unicode common path suffix") : -1;
        int64_t length = 0;
        // The local paths are read only under this flag. The common path suffix below is read
        // whenever its offset is set.
        if (flags & kVolumeIdAndLocalBasePath) {
            if (volume >= 0) ReadVolumeId(volume, end);
            if (local >= 0) {
                const std::string text = b_.Ansi(local, end, &length);
                info.Add("Local base path", text, local, length);
            }
            if (local_w >= 0) {
                const std::string text = b_.Unicode(local_w, end, &length);
                info.Add("Local base path (Unicode)", text, local_w, length);
            }
        }
        if ((flags & kNetworkRelativeLink) && network >= 0) ReadNetworkLink(network, end);
        if (suffix >= 0) {
            const std::string text = b_.Ansi(suffix, end, &length);
            info.Add("Common path suffix", text, suffix, length);
        }
        if (suffix_w >= 0) {
            const std::string text = b_.Unicode(suffix_w, end, &length);
            info.Add("Common path suffix (Unicode)", text, suffix_w, length);
        }
        return cut ? -1 : li + size;
    }

    // A size that is too small or runs past the LinkInfo is reported. The fields are still read up
    // to the LinkInfo's end, provided the 16 header bytes fit there.
    void ReadVolumeId(int64_t at, int64_t info_end) {
        LinkPart& info = m_.info;
        const uint32_t size = b_.U32(at);
        int64_t end = at + size;
        if (size < kVolumeIdHeader || end > info_end) {
            Problem(info, "the VolumeID size " + std::to_string(size) + " does not fit", at);
            if (info_end - at < kVolumeIdHeader) return;
            end = info_end;
        }
        const uint32_t type = b_.U32(at + 4);
        info.Add("Drive type", DriveTypeName(type), at + 4, 4);
        info.Add("Drive serial number", "0x" + HexPadded(b_.U32(at + 8), 8), at + 8, 4);
        const uint32_t label_offset = b_.U32(at + 12);
        int64_t length = 0;
        // A label offset of 0x14 selects a Unicode label, whose own offset is stored at at+16.
        // That label must start after at and before end. Any other value is the offset of an 8-bit
        // label.
        if (label_offset == 0x14) {
            const int64_t label = at + int64_t{b_.U32(at + 16)};
            if (end - at >= 0x14 && label > at && label < end) {
                const std::string text = b_.Unicode(label, end, &length);
                info.Add("Volume label (Unicode)", text, label, length);
            }
        } else if (label_offset < end - at) {
            const std::string text = b_.Ansi(at + label_offset, end, &length);
            info.Add("Volume label", text, at + label_offset, length);
        }
    }

    void ReadNetworkLink(int64_t at, int64_t info_end) {
        LinkPart& info = m_.info;
        const uint32_t size = b_.U32(at);
        int64_t end = at + size;
        if (size < kNetworkHeader || end > info_end) {
            Problem(info, "the network link size " + std::to_string(size) + " does not fit", at);
            if (info_end - at < kNetworkHeader) return;
            end = info_end;
        }
        const uint32_t flags = b_.U32(at + 4);
        static const char* const kNames[] = {"ValidDevice", "ValidNetType"};
        info.Add("Network link flags", WithNames(flags, BitNames(flags, kNames)), at + 4, 4);
        const uint32_t name_offset = b_.U32(at + 8);
        const uint32_t device_offset = b_.U32(at + 12);
        // Bit 0x02 makes the provider type meaningful, and bit 0x01 does the same for the device
        // name.
        if (flags & 0x02)
            info.Add("Network provider type", ProviderName(b_.U32(at + 16)), at + 16, 4);
        int64_t length = 0;
        auto text = [&](uint32_t offset, bool unicode, const char* name) {
            // Offset 0 means absent. An offset past the network link's end is skipped without a
            // problem.
            if (offset == 0 || offset >= end - at) return;
            const std::string value = unicode ? b_.Unicode(at + offset, end, &length)
                                              : b_.Ansi(at + offset, end, &length);
            info.Add(name, value, at + offset, length);
        };
        text(name_offset, false, "Network share name");
        if (flags & 0x01) text(device_offset, false, "Device name");
        // The Unicode offsets at +20 and +24 are read only when the share name starts after the
        // 0x14-byte fixed header and 0x1C bytes are available.
        if (name_offset > 0x14 && end - at >= 0x1C) {
            text(b_.U32(at + 20), true, "Network share name (Unicode)");
            if (flags & 0x01) text(b_.U32(at + 24), true, "Device name (Unicode)");
        }
    }

    int64_t ReadStrings(int64_t pos) {
        static constexpr std::pair<uint32_t, const char*> kStrings[] = {{0x04, "Name"},
                                                                        {0x08, "Relative path"},
                                                                        {0x10, "Working directory"},
                                                                        {0x20, "Arguments"},
                                                                        {0x40, "Icon location"}};
        LinkPart& part = m_.strings;
        part.caption = "String Data";
        part.offset = pos;
        const bool unicode = m_.flags & kIsUnicode;
        // Strings appear in flag-bit order, each flag adding one. Each string is a 16-bit
        // character count followed by that many 8-bit bytes or UTF-16 units. Example: count 5 in a
        // Unicode link takes 2+10 bytes.
        for (const auto& [flag, name] : kStrings) {
            if (!(m_.flags & flag)) continue;
            m_.has_strings = true;
            if (!b_.Inside(pos, 2)) {
                Problem(part, std::string(name) + ": its length lies past the end of the file",
                        pos);
                return -1;
            }
            const int64_t count = b_.U16(pos);
            const int64_t bytes = unicode ? 2 * count : count;
            const int64_t text = pos + 2;
            const auto raw = b_.Range(text, bytes);
            std::string value = unicode ? Utf16LeBytesToUtf8(raw) : b_.Codec().Decode(raw);
            // The row is added before the bounds check, so a truncated string still shows the
            // bytes that exist, with the length Range returned.
            part.Add(name, value, text, static_cast<int64_t>(raw.size()));
            if (!b_.Inside(text, bytes)) {
                Problem(part,
                        std::string(name) + ": " + std::to_string(count) +
                            " characters run past the end of the file",
                        pos);
                return -1;
            }
            pos = text + bytes;
        }
        // Set only when every present string fits. After a failure the size stays 0.
        part.size = pos - part.offset;
        return pos;
    }

    // The blocks; a link that ends with the terminal block alone has no node for them.
    void ReadExtra(int64_t at) {
        LinkPart& part = m_.extra;
        part.caption = "Extra Data";
        part.offset = at;
        const size_t before = m_.problems.size();
        m_.blocks = ReadExtraBlocks(b_, at, m_.problems);
        int64_t end = at;
        for (const ExtraBlock& block : m_.blocks) {
            part.Add(block.part.caption, block.summary, block.part.offset, block.part.size);
            end = block.part.offset + block.part.size;
        }
        part.size = end - at;
        ShowProblems(part, before);
        // The node is kept when there are blocks, or when ReadExtraBlocks reported a problem even
        // though it returned none.
        m_.has_extra = !m_.blocks.empty() || m_.problems.size() > before;
    }

    LinkData b_;
    LinkModel m_;
};

}  // namespace

std::string LinkFlagNames(uint32_t flags) {
    return BitNames(flags, kLinkFlagNames);
}

std::string FileAttributeNames(uint32_t attributes) {
    return BitNames(attributes, kAttributeNames);
}

std::string ShowCommandName(uint32_t command) {
    static const char* const kNames[] = {
        "SW_HIDE",           "SW_SHOWNORMAL", "SW_SHOWMINIMIZED", "SW_SHOWMAXIMIZED",
        "SW_SHOWNOACTIVATE", "SW_SHOW",       "SW_MINIMIZE",      "SW_SHOWMINNOACTIVE",
        "SW_SHOWNA",         "SW_RESTORE",    "SW_SHOWDEFAULT"};
    return std::to_string(command) +
           (command < std::size(kNames) ? std::string(" ") + kNames[command] : "");
}

std::string HotKeyText(uint16_t hot_key) {
    if (hot_key == 0) return "(none)";
    // The low byte is the key and the high byte holds the modifiers: 0x02 Ctrl, 0x04 Alt, 0x01
    // Shift. Example: 0x0241 gives "Ctrl+A", 0x0070 gives "F1", 0x0087 gives "F24", and 0x0063
    // gives "Num 3".
    const uint8_t key = hot_key & 0xFF, modifiers = hot_key >> 8;
    std::string out;
    if (modifiers & 0x02) out += "Ctrl+";
    if (modifiers & 0x04) out += "Alt+";
    if (modifiers & 0x01) out += "Shift+";
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        out += static_cast<char>(key);
    else if (key >= 0x60 && key <= 0x69)
        out += "Num " + std::to_string(key - 0x60);
    else if (key >= 0x70 && key <= 0x87)
        out += "F" + std::to_string(key - 0x6F);
    else if (key == 0x90)
        out += "Num Lock";
    else if (key == 0x91)
        out += "Scroll Lock";
    else
        out += "0x" + HexPadded(key, 2);
    return out;
}

// Every call builds a fresh Reader, so no state carries between links.
LinkModel ReadLink(std::span<const uint8_t> bytes, const AnsiCodec& ansi) {
    return Reader(bytes, ansi).Read();
}

}  // namespace ostrel
