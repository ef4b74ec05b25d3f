// The W3 container: an MZ file whose new header packs a set of LE drivers (the
// Windows 3.x/9x virtual machine manager). Lists the packed files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class ReadContext;

class clsW3_Info {
  public:
    bool ReadInfo(ReadContext& ctx);

    int FileCount() const { return static_cast<int>(files_.size()); }
    // The 8 name bytes as 8 characters, blanks kept; "unknown file <index>" for a bad index.
    std::string Filename(int index) const;
    std::string FileOffset(int index) const;  // "0x..." or "n/a"
    std::string FileSize(int index) const;    // byte-size text or "n/a"
    uint32_t FileOffsetValue(int index) const;
    uint32_t FileSizeValue(int index) const;
    // File offset of the file's 16-byte directory entry; -1 for a bad index.
    int64_t EntryOffset(int index) const;
    static constexpr int64_t kEntrySize = 16;

  private:
    struct Entry {
        std::string name;
        uint32_t offset = 0, size = 0;
        int64_t entry_offset = -1;  // where the entry lies in the file
    };
    std::vector<Entry> files_;
};

}  // namespace ostrel
