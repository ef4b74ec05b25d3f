// What the shell-link reader makes of a link: parts (the header, one shell item,
// one extra block, ...) of named rows, each with the bytes it was read from, and
// the bounds-checked reads and value texts the parts are made with (GUIDs,
// FILETIMEs, FAT times, version-1 UUIDs).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ByteView.h"

namespace ostrel {

class AnsiCodec;

struct LinkRow {
    std::string name;
    std::string value;
    int64_t offset = -1;  // where the value is stored; -1 when it is not read from the file
    int64_t length = 0;
};

// One structure of the link: its caption (the tree shows it), where it lies and its rows.
struct LinkPart {
    std::string caption;
    int64_t offset = -1;
    int64_t size = 0;
    std::vector<LinkRow> rows;

    void Add(std::string name, std::string value, int64_t at = -1, int64_t length = 0) {
        rows.push_back(LinkRow{std::move(name), std::move(value), at, length});
    }
};

// A problem met while reading: what could not be read and where.
struct LinkProblem {
    std::string text;
    int64_t place = -1;
};

// Reads of the link's bytes: a value outside the bytes reads as zero (callers check
// Inside first where that matters); strings stop at the end of the bytes or of a
// given range.
class LinkData {
  public:
    LinkData(std::span<const uint8_t> bytes, const AnsiCodec& ansi) : b_(bytes), ansi_(ansi) {}
    bool Inside(int64_t at, int64_t n) const { return b_.Contains(at, n); }
    int64_t Size() const { return b_.Size(); }
    uint8_t U8(int64_t at) const { return b_.ReadOrZero<uint8_t>(at); }
    uint16_t U16(int64_t at) const { return b_.ReadOrZero<uint16_t>(at); }
    uint32_t U32(int64_t at) const { return b_.ReadOrZero<uint32_t>(at); }
    uint64_t U64(int64_t at) const { return b_.ReadOrZero<uint64_t>(at); }
    std::span<const uint8_t> Range(int64_t at, int64_t n) const { return b_.Sub(at, n).Bytes(); }
    // A NUL-terminated 8-bit string inside [at, end); `length` gets the bytes it
    // takes with its NUL (up to `end`).
    std::string Ansi(int64_t at, int64_t end, int64_t* length = nullptr) const;
    // A UTF-16 string ended by a zero unit inside [at, end).
    std::string Unicode(int64_t at, int64_t end, int64_t* length = nullptr) const;
    // `n` bytes as 8-bit or UTF-16 text, cut at the first NUL.
    std::string FixedAnsi(int64_t at, int64_t n) const;
    std::string FixedUnicode(int64_t at, int64_t n) const;
    // "{...}" GUID text of the 16 bytes at `at`.
    std::string Guid(int64_t at) const;
    // Up to `n` bytes as hexadecimal pairs separated by blanks ("..." when cut).
    std::string HexBytes(int64_t at, int64_t n, int64_t max = 64) const;
    const AnsiCodec& Codec() const { return ansi_; }

  private:
    ByteView b_;
    const AnsiCodec& ansi_;
};

// A FILETIME (100 ns since 1601) as "2008-09-12T20:27:17.1010000Z"; 0 as "(not set)".
std::string FileTimeText(uint64_t filetime);
// A FAT date and time as "2008-09-12T20:27:18Z"; both zero as "(not set)".
std::string FatTimeText(uint16_t date, uint16_t time);
// The GUID text of 16 stored bytes.
std::string GuidText(std::span<const uint8_t> bytes);
// For a version-1 UUID (stored as a GUID): the node's MAC address ("00:13:72:16:87:4a")
// and the time it encodes as FileTimeText; false for other versions.
bool UuidV1Facts(std::span<const uint8_t> bytes, std::string& mac, std::string& time);
// Names of bits: `names[i]` for bit i, joined with " | "; unnamed bits as hex.
std::string BitNames(uint32_t value, std::span<const char* const> names);
// The name of a well-known folder or shell object by its GUID text ("" when unknown).
std::string KnownGuidName(const std::string& guid);

}  // namespace ostrel
