// The reader of Windows shell links (.lnk): the link target and the strings
// stored with it. Unlike the other readers it reads the link file from disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/LinkReader.h"

namespace ostrel {

class AnsiCodec;
class Diagnostics;

// The stored records of a shell link: each field's offset from the start of its record.
namespace lnk {
// The header.
inline constexpr int64_t kHeaderSize = 76, kLinkFlags = 20, kFileAttributes = 24;
inline constexpr int64_t kFileSize = 52, kIconIndex = 56, kShowCommand = 60, kHotKey = 64;
inline constexpr int64_t kHotKeyModifiers = 65;
// The LinkInfo; a header of kUnicodeOffsetsFrom bytes or more adds the Unicode offsets.
inline constexpr int64_t kInfoHeaderSize = 4, kInfoFlags = 8, kVolumeIdOffset = 12;
inline constexpr int64_t kLocalPathOffset = 16, kNetworkOffset = 20, kSuffixOffset = 24;
inline constexpr int64_t kLocalPathOffsetUnicode = 28, kSuffixOffsetUnicode = 32;
inline constexpr int64_t kUnicodeOffsetsFrom = 0x24;
// The VolumeID; a label offset of kUnicodeLabel says the Unicode label's offset follows.
inline constexpr int64_t kDriveType = 4, kLabelOffset = 12, kLabelOffsetUnicode = 16;
inline constexpr int64_t kUnicodeLabel = 0x14, kLabelChars = 8;
// The CommonNetworkRelativeLink; a name offset above kUnicodeNameFrom adds the Unicode one.
inline constexpr int64_t kNetNameOffset = 8, kNetNameOffsetUnicode = 20, kUnicodeNameFrom = 0x14;
// An extra data block, and the environment-variables block.
inline constexpr int64_t kBlockSize = 0, kBlockSignature = 4, kBlockHeaderSize = 8;
inline constexpr int64_t kEnvironmentTarget = 8, kEnvironmentTargetSize = 260;
inline constexpr int64_t kEnvironmentTargetUnicode = 268, kEnvironmentBlockSize = 788;
}  // namespace lnk

class clsLNK {
  public:
    explicit clsLNK(const AnsiCodec& ansi);

    // Reads the link at `strFilename`. When the file cannot be read, `diagnostics`
    // records the message "<number> = <description>" titled "Fehler ReadFile";
    // texts read so far stay.
    bool ReadFile(const std::string& strFilename, Diagnostics* diagnostics = nullptr);
    // Decodes a link from its bytes (what ReadFile does after reading the file).
    void ReadBytes(std::span<const uint8_t> bytes);

    const std::string& Filename() const { return filename_; }
    void SetFilename(std::string name) { filename_ = std::move(name); }

    // The target: the local path (with the common path suffix), else the network
    // share with the suffix, else the target of the environment-variables block.
    const std::string& LinkToPath() const { return target_; }
    const std::string& LocalPath() const { return local_path_; }
    const std::string& NetworkPath() const { return network_path_; }
    const std::string& EnvironmentTarget() const { return environment_target_; }
    bool IsFilePresent() const;

    const std::string& Description() const { return description_; }
    const std::string& RelativePath() const { return relative_path_; }
    const std::string& WorkingDirectory() const { return working_directory_; }
    const std::string& CommandLine() const { return command_line_; }
    std::string IconPath() const;
    std::string IconNumber() const { return std::to_string(icon_index_); }

    const std::string& VolumeLabel() const { return volume_label_; }
    std::string VolumeType() const;
    bool LocalVolume() const { return link_info_flags_ == 1; }

    uint32_t Target_Filesize() const { return target_size_; }
    uint32_t Target_Attributes() const { return target_attributes_; }
    uint32_t ShowWndCommand() const { return show_command_; }
    std::string HotKey() const;
    uint32_t LinkFlags() const { return link_flags_; }

    // The whole link as its structures (nothing read when the file could not be read).
    const LinkModel& Detail() const { return detail_; }

    static std::string ShowWndCommand_String(uint32_t sWndC);
    static std::string Target_Attributes_String(uint32_t attributes);

  private:
    void Reset();
    void ReadLinkInfo(std::span<const uint8_t> bytes, int64_t at);
    int64_t ReadStrings(std::span<const uint8_t> bytes, int64_t at);
    void ReadExtraData(std::span<const uint8_t> bytes, int64_t at);

    const AnsiCodec& ansi_;
    std::string filename_;
    uint32_t link_flags_ = 0, target_attributes_ = 0, target_size_ = 0, show_command_ = 0;
    int32_t icon_index_ = 0;
    uint8_t hot_key_ = 0, hot_key_modifiers_ = 0;
    uint32_t link_info_flags_ = 0, drive_type_ = 0;
    std::string volume_label_, local_path_, network_path_, environment_target_, target_;
    std::string description_, relative_path_, working_directory_, command_line_, icon_path_;
    LinkModel detail_;
};

}  // namespace ostrel
