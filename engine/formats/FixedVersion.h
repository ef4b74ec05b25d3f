// The fixed part of a 16-bit version resource (the 52-byte block behind the key
// "VS_VERSION_INFO") as NE and LE files carry it, with its display texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {

class clsFile;

// The 52-byte fixed block: each field's offset from its start.
namespace fixedversion {
inline constexpr int64_t kSize = 52;
inline constexpr int64_t kStructVersion = 4, kFileVersion = 8, kProductVersion = 16;
inline constexpr int64_t kFlags = 28, kOS = 32, kType = 36, kSubtype = 40;
// The block lies this many bytes behind the characters "VS_V" of its key.
inline constexpr int64_t kBehindKey = 16;
}  // namespace fixedversion

class FixedVersionBlock {
  public:
    void Clear() {
        found_ = false;
        raw_.fill(0);
    }
    // Looks at every fourth byte from `start` for the characters "VS_V"; when found,
    // the block is the 52 bytes 16 bytes behind them (what lies outside the file
    // reads as zero). Returns whether the characters were found.
    bool Search(clsFile& file, int64_t start);

    bool Found() const { return found_; }
    // The file offset of the characters "VS_V"; -1 when not found.
    int64_t Position() const { return position_; }
    // The file offset of the block's field at `offset` (fixedversion::k...); -1 when
    // the block was not found.
    int64_t FieldOffset(int64_t offset) const {
        return found_ ? position_ + fixedversion::kBehindKey + offset : -1;
    }

    std::string FileVersion() const { return Version(fixedversion::kFileVersion); }
    std::string ProductVersion() const { return Version(fixedversion::kProductVersion); }
    std::string StructVersion() const;
    std::string FileOS() const;
    std::string FileType() const;
    std::string FileSubtype() const;
    std::string FileFlags() const;
    bool IsDriver() const;

  private:
    uint32_t Dword(int64_t offset) const;
    std::string Version(int64_t offset) const;

    bool found_ = false;
    int64_t position_ = -1;
    std::array<uint8_t, fixedversion::kSize> raw_{};
};

}  // namespace ostrel
