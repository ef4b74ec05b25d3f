// The .NET metadata of a PE file: the CLI header, the metadata root with its
// stream headers, the "#Strings" heap and the table stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pe/DotNetTables.h"

namespace ostrel {

inline constexpr int kCliHeaderSize = 72;

// The stored records of the .NET metadata: each field's offset from the start of its record.
namespace clr {
// The CLI header.
inline constexpr int64_t kRuntimeMajor = 4, kRuntimeMinor = 6, kMetadataRva = 8, kFlags = 16;
// The metadata root up to its version string, and behind the string.
inline constexpr int64_t kRootSize = 16, kSignature = 0, kMajor = 4, kMinor = 6;
inline constexpr int64_t kVersionLength = 12;
inline constexpr int64_t kRootTailSize = 4, kRootFlags = 0, kStreamCount = 2;
// A stream header: offset and size, then the name.
inline constexpr int64_t kStreamOffset = 0, kStreamSize = 4, kStreamName = 8;
}  // namespace clr

// CLI header flags and their texts, in display order.
inline constexpr uint32_t kComIlOnly = 0x00000001, kCom32BitRequired = 0x00000002,
                          kComStrongNameSigned = 0x00000008, kComTrackDebugData = 0x00010000;

struct DotNetStream {
    uint32_t offset = 0;  // from the metadata root
    uint32_t size = 0;
    std::string name;            // as stored, NUL bytes removed
    int64_t header_offset = -1;  // where the stream header lies in the file
    int64_t header_size = 0;     // its bytes, the name's padding included
};

// The "#Strings" heap: NUL-terminated UTF-8 strings addressed by their byte
// offset. An index may point into the middle of a string, whose tail then
// serves as a shorter name (compilers share suffixes that way).
class StringHeap {
  public:
    // `file_offset`: where the heap's first byte lies in the file.
    void Assign(std::vector<uint8_t> bytes, int64_t file_offset) {
        bytes_ = std::move(bytes);
        file_offset_ = file_offset;
    }
    size_t Size() const { return bytes_.size(); }
    // Where the string at `index` lies in the file and the bytes it takes there (those
    // At reads, and the NUL behind them when the heap holds it); length 0 for a string
    // At gives as empty.
    int64_t FileOffsetOf(uint32_t index) const { return file_offset_ + int64_t{index}; }
    int64_t StoredLength(uint32_t index) const;
    // The string at `index` as UTF-8 (bytes that are not UTF-8 count as one
    // character each), at most kMaxNameBytes of it; empty for index 0 and for
    // an index outside the heap.
    std::string At(uint32_t index) const;

    static constexpr size_t kMaxNameBytes = 4096;

  private:
    std::vector<uint8_t> bytes_;
    int64_t file_offset_ = -1;
};

// Bytes as UTF-8 where they form it; every other byte as the character of the
// same code (0x80 to 0xFF).
std::string MetadataNameText(std::span<const uint8_t> bytes);

struct DotNetMetadata {
    int64_t cli_offset = -1;        // -1 when its RVA lies in no section
    uint8_t cli[kCliHeaderSize]{};  // as stored (zeros when not read)
    uint16_t runtime_major = 0, runtime_minor = 0;
    uint32_t metadata_rva = 0;
    uint32_t flags = 0;

    int64_t root_offset = -1;  // file offset of the metadata root
    uint32_t signature = 0;
    uint16_t major = 0, minor = 0;
    uint32_t version_length = 0;
    std::string version;            // up to the first NUL
    int64_t root_tail_offset = -1;  // file offset of the flags and stream count
    uint16_t root_flags = 0;
    uint16_t stream_count = 0;          // as declared
    std::vector<DotNetStream> streams;  // the headers that lie in the file

    int strings_stream = 0;  // 1-based position of the string heap read, 0 for none
    StringHeap strings;
    int tables_stream = 0;  // 1-based position of the table stream read, 0 for none
    MetadataTables tables;
};

// Flag text of the CLI header flags ("IL ONLY / STRONGNAMESIGNED").
std::string DotNetFlagsText(uint32_t flags);

}  // namespace ostrel
