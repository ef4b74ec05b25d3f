// The data streams of a file. On Linux the unnamed main stream is the file's
// data and every extended attribute of the user namespace is a named stream,
// the nearest counterpart of NTFS alternate data streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

struct StreamRecord {
    std::string name;        // ":Zone.Identifier", empty for the main stream
    std::string id;          // "::DATA$", "Alternate Data", ...
    std::string attributes;  // "Normal Attribute", ...
    uint32_t size = 0;       // low 32 bits of the size
    bool main_stream = false;
    std::vector<uint8_t> value;  // contents of a named stream
};

// Names of the stream types and attribute values of the backup stream records.
std::string StreamTypeName(uint32_t type);
std::string StreamAttributeName(uint32_t value);

// Lists the streams of the file at `path`; empty when it cannot be examined.
std::vector<StreamRecord> EnumerateStreams(const std::string& path);

}  // namespace ostrel
