// The fixed part of a 16-bit version resource (the 52-byte block behind the key
// "VS_VERSION_INFO") as NE and LE files carry it, with its display texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {

class clsFile;
class DetailList;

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

    std::string FileVersion() const { return Version(8); }
    std::string ProductVersion() const { return Version(16); }
    std::string StructVersion() const;
    std::string FileOS() const;
    std::string FileType() const;
    std::string FileSubtype() const;
    std::string FileFlags() const;
    bool IsDriver() const;

    // The rows "File Version" to "File Is Driver" of the header views.
    void AddRows(DetailList& list) const;

  private:
    uint32_t Dword(int offset) const;
    std::string Version(int offset) const;

    bool found_ = false;
    int64_t position_ = -1;
    std::array<uint8_t, 52> raw_{};
};

}  // namespace ostrel
