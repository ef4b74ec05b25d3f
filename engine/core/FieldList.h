// The field view of a node: one row per stored field of a header or table entry,
// with where it lies in the file, its size, its value as stored and what that
// value means. The rows carry the field's bytes as their range.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/ByteView.h"
#include "core/DetailList.h"

namespace ostrel {

// Columns "Field", "Offset", "Size", "Value", "Meaning".
void SetFieldColumns(DetailList& list);

// A file offset as "0x0000003C" (eight digits at least).
std::string FieldOffsetText(int64_t offset);
// A value in hexadecimal with as many digits as a field of `size` bytes holds:
// "0x0080" for 2 bytes, "0x00000080" for 4.
std::string FieldHexText(uint64_t value, int64_t size);
// Bytes as "4D 5A 90 00".
std::string FieldBytesText(std::span<const uint8_t> bytes);
// Seconds since 1970 as UTC ISO text: "2019-03-07T12:34:56Z".
std::string UtcTimeText(int64_t seconds_since_1970);

struct FlagName {
    uint64_t bits = 0;
    const char* name = "";
};
// The names of the flags set in `value`, joined by " | "; bits no name covers
// follow as one hexadecimal number. Empty for 0.
std::string FlagNamesText(uint64_t value, std::span<const FlagName> names);

// Adds field rows to a list whose field columns it sets, reading the values from
// `file`. A field that does not lie wholly inside the file gets no row: the view
// shows what is stored.
class FieldRows {
  public:
    FieldRows(DetailList& list, ByteView file);

    // Whether the `size` bytes at `offset` lie in the file.
    bool Has(int64_t offset, int64_t size) const {
        return offset >= 0 && file_.Contains(offset, size);
    }
    // The little-endian value of `size` (1, 2, 4 or 8) bytes at `offset`; 0 outside.
    uint64_t Read(int64_t offset, int64_t size) const;

    // A number field; its meaning worked out from the value.
    void Number(std::string_view name, int64_t offset, int64_t size, std::string meaning = {});
    void Number(std::string_view name, int64_t offset, int64_t size,
                const std::function<std::string(uint64_t)>& meaning);
    // A field of bytes shown as hex bytes.
    void Bytes(std::string_view name, int64_t offset, int64_t size, std::string meaning = {});
    // A field whose value text the caller makes (a name shown as its text).
    void Text(std::string_view name, int64_t offset, int64_t size, std::string value,
              std::string meaning = {});

    // The bytes from `offset` up to a NUL (at most `limit` of them), each byte one
    // character, in UTF-8; `size` gets their count with the NUL where it lies in
    // reach. Empty, with `size` 0, outside the file. The texts of one view read no
    // more than 1 MB plus twice the file's size in all (many entries of a hostile
    // table may name the same long text).
    std::string StoredText(int64_t offset, int64_t limit, int64_t& size);
    // The same as a row: a name field whose value is its text.
    void Name(std::string_view name, int64_t offset, int64_t limit, std::string meaning = {});

    DetailList& List() { return list_; }
    ByteView File() const { return file_; }

  private:
    DetailList& list_;
    ByteView file_;
    int64_t text_left_ = 0;
};

}  // namespace ostrel
