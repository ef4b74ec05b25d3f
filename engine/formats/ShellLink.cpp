#include "formats/ShellLink.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/AnsiText.h"
#include "core/ByteView.h"
#include "core/Diagnostics.h"
#include "core/Helpers.h"
#include "core/Text.h"

namespace ostrel {

namespace {

// Link flags.
constexpr uint32_t kHasIdList = 0x01, kHasLinkInfo = 0x02, kIsUnicode = 0x80;
constexpr uint32_t kStringFlags[] = {0x04, 0x08, 0x10, 0x20, 0x40};
// LinkInfo flags.
constexpr uint32_t kVolumeAndLocalPath = 0x01, kNetworkLink = 0x02;
constexpr uint32_t kEnvironmentBlock = 0xA0000001;
constexpr int64_t kMaxLinkFile = 40'000'000;
constexpr int kMaxExtraBlocks = 64;

// Reads of a link's bytes: a range outside the bytes reads as zero.
class LinkBytes {
  public:
    explicit LinkBytes(std::span<const uint8_t> bytes) : b_(bytes) {}
    bool Inside(int64_t at, int64_t n) const { return b_.Contains(at, n); }
    int64_t Size() const { return b_.Size(); }
    uint8_t U8(int64_t at) const { return b_.ReadOrZero<uint8_t>(at); }
    uint16_t U16(int64_t at) const { return b_.ReadOrZero<uint16_t>(at); }
    uint32_t U32(int64_t at) const { return b_.ReadOrZero<uint32_t>(at); }
    // Up to `n` bytes from `at`, cut at the end.
    std::span<const uint8_t> Range(int64_t at, int64_t n) const { return b_.Sub(at, n).Bytes(); }
    // A NUL-terminated 8-bit string (cut at the end of the bytes).
    std::string Ansi(int64_t at, const AnsiCodec& ansi) const {
        const auto rest = Range(at, Size());
        const auto end = std::find(rest.begin(), rest.end(), 0);
        return ansi.Decode(rest.first(static_cast<size_t>(end - rest.begin())));
    }
    // A UTF-16 string ended by a zero unit (or the end of the bytes).
    std::string Unicode(int64_t at) const {
        const auto rest = Range(at, Size());
        size_t n = 0;
        while (n + 1 < rest.size() && (rest[n] | rest[n + 1]) != 0)
            n += 2;
        return Utf16LeBytesToUtf8(rest.first(n));
    }

  private:
    ByteView b_;
};

// The first `n` characters of a UTF-8 text.
std::string FirstChars(const std::string& text, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == n) return text.substr(0, i);
    }
    return text;
}

std::string JoinPath(const std::string& base, const std::string& suffix) {
    if (suffix.empty()) return base;
    if (base.empty() || base.back() == '\\') return base + suffix;
    return base + "\\" + suffix;
}

}  // namespace

clsLNK::clsLNK(const AnsiCodec& ansi) : ansi_(ansi) {}

void clsLNK::Reset() {
    link_flags_ = target_attributes_ = target_size_ = show_command_ = 0;
    icon_index_ = 0;
    hot_key_ = hot_key_modifiers_ = 0;
    link_info_flags_ = drive_type_ = 0;
    for (std::string* s :
         {&volume_label_, &local_path_, &network_path_, &environment_target_, &target_,
          &description_, &relative_path_, &working_directory_, &command_line_, &icon_path_})
        s->clear();
    detail_ = LinkModel{};
}

bool clsLNK::ReadFile(const std::string& strFilename, Diagnostics* diagnostics) {
    filename_ = strFilename;
    Reset();
    auto fail = [&](int number, const std::string& description) {
        if (diagnostics)
            diagnostics->Add(Diagnostic::Message(DiagnosticKind::Failure,
                                                 std::to_string(number) + " = " + description,
                                                 "Fehler ReadFile", MsgIcon::Warning));
        return false;
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(strFilename, ec)) return fail(53, "File not found");
    std::ifstream in(strFilename, std::ios::binary);
    if (!in) return fail(75, "Path/File access error");
    std::vector<uint8_t> bytes;
    const auto size = std::filesystem::file_size(strFilename, ec);
    if (ec) return fail(75, "Path/File access error");
    bytes.resize(static_cast<size_t>(std::min<uintmax_t>(size, kMaxLinkFile)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return fail(57, "Device I/O error");
    ReadBytes(bytes);
    return true;
}

void clsLNK::ReadBytes(std::span<const uint8_t> data) {
    Reset();
    const LinkBytes b(data);
    detail_ = ReadLink(data, ansi_);
    link_flags_ = b.U32(lnk::kLinkFlags);
    target_attributes_ = b.U32(lnk::kFileAttributes);
    target_size_ = b.U32(lnk::kFileSize);
    icon_index_ = static_cast<int32_t>(b.U32(lnk::kIconIndex));
    show_command_ = b.U32(lnk::kShowCommand);
    hot_key_ = b.U8(lnk::kHotKey);
    hot_key_modifiers_ = b.U8(lnk::kHotKeyModifiers);

    // The item ID list and the LinkInfo are there only when their flags say so.
    int64_t pos = lnk::kHeaderSize;
    if (link_flags_ & kHasIdList) pos += 2 + int64_t{b.U16(pos)};
    if (link_flags_ & kHasLinkInfo) {
        ReadLinkInfo(data, pos);
        pos += b.U32(pos);
    }
    pos = ReadStrings(data, pos);
    ReadExtraData(data, pos);

    if (!local_path_.empty())
        target_ = local_path_;
    else if (!network_path_.empty())
        target_ = network_path_;
    else
        target_ = environment_target_;
}

void clsLNK::ReadLinkInfo(std::span<const uint8_t> data, int64_t li) {
    const LinkBytes b(data);
    const uint32_t header_size = b.U32(li + lnk::kInfoHeaderSize);
    link_info_flags_ = b.U32(li + lnk::kInfoFlags);
    const uint32_t volume_offset = b.U32(li + lnk::kVolumeIdOffset);
    const uint32_t local_offset = b.U32(li + lnk::kLocalPathOffset);
    const uint32_t network_offset = b.U32(li + lnk::kNetworkOffset);
    const uint32_t suffix_offset = b.U32(li + lnk::kSuffixOffset);
    // A larger header adds the offsets of Unicode forms.
    const bool unicode_offsets = header_size >= lnk::kUnicodeOffsetsFrom;
    const uint32_t local_offset_w = unicode_offsets ? b.U32(li + lnk::kLocalPathOffsetUnicode) : 0;
    const uint32_t suffix_offset_w = unicode_offsets ? b.U32(li + lnk::kSuffixOffsetUnicode) : 0;

    std::string suffix;
    if (suffix_offset_w != 0)
        suffix = b.Unicode(li + suffix_offset_w);
    else if (suffix_offset != 0)
        suffix = b.Ansi(li + suffix_offset, ansi_);

    if (link_info_flags_ & kVolumeAndLocalPath) {
        const int64_t volume = li + volume_offset;
        drive_type_ = b.U32(volume + lnk::kDriveType);
        const uint32_t label_offset = b.U32(volume + lnk::kLabelOffset);
        // The label is kept to its first 8 characters; an offset of 0x14 says that
        // the label is stored as Unicode at the offset that follows.
        std::string label = label_offset == lnk::kUnicodeLabel
                                ? b.Unicode(volume + b.U32(volume + lnk::kLabelOffsetUnicode))
                                : ansi_.Decode(b.Range(volume + label_offset, lnk::kLabelChars));
        volume_label_ = FirstChars(CutAtNull(label), lnk::kLabelChars);

        local_path_ =
            local_offset_w != 0 ? b.Unicode(li + local_offset_w) : b.Ansi(li + local_offset, ansi_);
        local_path_ = JoinPath(local_path_, suffix);
    }
    if (link_info_flags_ & kNetworkLink) {
        const int64_t cnrl = li + network_offset;
        const uint32_t name_offset = b.U32(cnrl + lnk::kNetNameOffset);
        const uint32_t name_offset_w =
            name_offset > lnk::kUnicodeNameFrom ? b.U32(cnrl + lnk::kNetNameOffsetUnicode) : 0;
        const std::string share = name_offset_w != 0 ? b.Unicode(cnrl + name_offset_w)
                                                     : b.Ansi(cnrl + name_offset, ansi_);
        if (!share.empty()) network_path_ = JoinPath(share, suffix);
    }
}

int64_t clsLNK::ReadStrings(std::span<const uint8_t> data, int64_t pos) {
    const LinkBytes b(data);
    const bool unicode = link_flags_ & kIsUnicode;
    std::string* targets[] = {&description_, &relative_path_, &working_directory_, &command_line_,
                              &icon_path_};
    for (size_t i = 0; i < std::size(kStringFlags); ++i) {
        if (!(link_flags_ & kStringFlags[i])) continue;
        const int64_t count = b.U16(pos);
        pos += 2;
        const int64_t bytes = unicode ? count * 2 : count;
        const auto raw = b.Range(pos, bytes);
        *targets[i] = unicode ? Utf16LeBytesToUtf8(raw) : ansi_.Decode(raw);
        pos += bytes;
    }
    return pos;
}

void clsLNK::ReadExtraData(std::span<const uint8_t> data, int64_t pos) {
    const LinkBytes b(data);
    for (int i = 0; i < kMaxExtraBlocks; ++i) {
        const uint32_t size = b.U32(pos + lnk::kBlockSize);
        if (size < lnk::kBlockHeaderSize || !b.Inside(pos, size)) return;
        if (b.U32(pos + lnk::kBlockSignature) == kEnvironmentBlock &&
            size >= lnk::kEnvironmentBlockSize) {
            // 260 bytes of 8-bit target, then 520 bytes of Unicode target.
            std::string target = b.Unicode(pos + lnk::kEnvironmentTargetUnicode);
            if (target.empty())
                target = CutAtNull(ansi_.Decode(
                    b.Range(pos + lnk::kEnvironmentTarget, lnk::kEnvironmentTargetSize)));
            environment_target_ = CutAtNull(target);
        }
        pos += size;
    }
}

bool clsLNK::IsFilePresent() const {
    std::error_code ec;
    return !target_.empty() && std::filesystem::exists(target_, ec);
}

std::string clsLNK::IconPath() const {
    return (link_flags_ & 0x40) ? icon_path_ : target_;
}

std::string clsLNK::VolumeType() const {
    switch (drive_type_) {
        case 2:
            return "Removable";
        case 3:
            return "Hard Disk";
        case 4:
            return "Network";
        case 5:
            return "CD ROM";
        case 6:
            return "RAM drive";
        default:
            return "Unknown";
    }
}

std::string clsLNK::HotKey() const {
    std::string out;
    if (hot_key_modifiers_ & 2) out += " + STRG";
    if (hot_key_modifiers_ & 1) out += " + SHIFT";
    if (hot_key_modifiers_ & 4) out += " + ALT";
    out += " + ";
    AppendUtf8(out, hot_key_);
    return out.substr(3);
}

std::string clsLNK::ShowWndCommand_String(uint32_t sWndC) {
    static constexpr const char* kNames[] = {
        "SW_HIDE",           "SW_SHOWNORMAL", "SW_SHOWMINIMIZED", "SW_SHOWMAXIMIZED",
        "SW_SHOWNOACTIVATE", "SW_SHOW",       "SW_MINIZE",        "SW_SHOWMINNOACTIVE",
        "SW_SHOWNA",         "SW_RESTORE",    "SW_SHOWDEFAULT"};
    return sWndC < std::size(kNames) ? kNames[sWndC] : "";
}

std::string clsLNK::Target_Attributes_String(uint32_t attributes) {
    static constexpr std::pair<uint32_t, const char*> kBits[] = {
        {0x20, " | ARCHIVE"},        {0x800, " | COMPRESSED"},  {0x40, " | DEVICE"},
        {0x10, " | DIRECTORY"},      {0x4000, " | ENCRYPTED"},  {0x2, " | HIDDEN"},
        {0x80, " | NORMAL"},         {0x1000, " | OFFLINE"},    {0x1, " | READONLY"},
        {0x400, " | REPARSE POINT"}, {0x200, " | SPARSE FILE"}, {0x4, " | SYSTEM"},
        {0x100, " | TEMPORARY"},
    };
    std::string out;
    for (const auto& [bit, text] : kBits)
        if (attributes & bit) out += text;
    return out.size() > 3 ? out.substr(3) : std::string();
}

}  // namespace ostrel
