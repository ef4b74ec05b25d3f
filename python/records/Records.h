// The Python module's records, built in C++ without Python: plain values with their
// file ranges, which the module turns into Python objects. The fuzz target walks
// them the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/DetailList.h"
#include "resources/RgbaImage.h"

namespace ostrel::python {

class Analysis;
struct Record;

// Bytes, to tell them from text.
struct Bytes {
    std::string data;
};

// A field's value: None, a truth, a number, a text, bytes, a list of texts, a
// record or a list of records.
using Value =
    std::variant<std::monostate, bool, int64_t, uint64_t, std::string, Bytes,
                 std::vector<std::string>, std::shared_ptr<const Record>, std::vector<Record>>;

struct Record {
    std::string kind;  // the Python class: "Section", "ImportModule"
    std::vector<ByteRange> ranges;
    std::vector<std::pair<std::string, Value>> fields;
    // The ranges of single fields, where the record names them apart.
    std::map<std::string, std::vector<ByteRange>> field_ranges;

    explicit Record(std::string k = {}) : kind(std::move(k)) {}
    Record& Set(std::string name, Value value) {
        fields.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    // Adds `range` to the record's ranges when it lies in the file (offset >= 0 and a
    // length).
    Record& AddRange(int64_t offset, int64_t length);
};

// A number as a field value: signed -1 and the like stay signed.
inline Value Int(int64_t value) {
    return value;
}
inline Value UInt(uint64_t value) {
    return value;
}
// A file offset or None where the file holds none (-1).
inline Value Offset(int64_t value) {
    return value < 0 ? Value{} : Value{value};
}

// "Rich Header Hash (MD5)" -> "rich_header_hash_md5"; "SHA-256" -> "sha256".
std::string SnakeCase(std::string_view caption);

// The groups of records by name ("pe.sections", "ne.segments"): each builds its value
// from the loaded analysis when asked. Later groups register beside these.
using RecordBuilder = std::function<Value(Analysis&)>;
const std::map<std::string, RecordBuilder>& RecordGroups();
// The group's value; None for a group the file's format does not have. Throws
// std::out_of_range for an unknown name.
Value BuildGroup(Analysis& analysis, const std::string& name);

// Registration of the groups of one area (called once, by RecordGroups).
void AddPeGroups(std::map<std::string, RecordBuilder>& groups);
void AddOtherGroups(std::map<std::string, RecordBuilder>& groups);

// Records made from what the views show, for the structures that have no record
// of their own: each row of the node's list as a record whose fields are the
// columns' captions in snake_case (texts as shown), with the row's ranges.
std::vector<Record> RowRecords(Analysis& analysis, const std::string& key, const std::string& kind);
// The node's "name, value" list as one record (snake_case names; texts, or with
// `numbers` numbers where a value is one, "0x1F" or decimal); nothing
// (None) without the node.
Value InfoRecord(Analysis& analysis, const std::string& key, const std::string& kind,
                 bool numbers = false);
// The node's field view as one record: each stored field by its name in snake_case,
// a number where the value is one (hex as stored), else its text; the field's range
// kept apart. None without the node or its field view.
Value FieldRecord(Analysis& analysis, const std::string& key, const std::string& kind);

// The bytes of language `index` (from 0) of the resource leaf `key`, as the file
// holds them; nothing without such a leaf or language.
std::optional<std::vector<uint8_t>> ResourceData(Analysis& analysis, const std::string& key,
                                                 int index);
// The pictures the resource viewer decodes from it (one, or each member of an icon
// or cursor group with its ID).
struct ResourcePicture {
    int32_t id = 0;
    std::shared_ptr<const RgbaImage> image;
};
std::vector<ResourcePicture> ResourcePictures(Analysis& analysis, const std::string& key,
                                              int index);

}  // namespace ostrel::python
