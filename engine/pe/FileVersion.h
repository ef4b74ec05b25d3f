// The fixed part of a PE file's version resource (VS_FIXEDFILEINFO), read from
// the file's own resource directory.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

class clsFile;

inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// The 52-byte fixed file information; all zero when a file has none.
struct FixedFileInfo {
    uint32_t signature = 0;
    uint32_t struc_version = 0;
    uint32_t file_version_ms = 0;
    uint32_t file_version_ls = 0;
    uint32_t product_version_ms = 0;
    uint32_t product_version_ls = 0;
    uint32_t file_flags_mask = 0;
    uint32_t file_flags = 0;
    uint32_t file_os = 0;
    uint32_t file_type = 0;
    uint32_t file_subtype = 0;
    uint32_t file_date_ms = 0;
    uint32_t file_date_ls = 0;
    int64_t file_offset = -1;  // where the block lies in the file; -1 when not read
};

// Reads the fixed file information of the PE file loaded in `file`: the version
// resource (type 16, name 1 or else the first name, first language) located as
// the loader maps the file, then the fixed block behind the "VS_VERSION_INFO"
// key. False (and `info` all zero) when the file has none.
bool ReadFixedFileInfo(clsFile& file, FixedFileInfo& info);

// Where that version resource's data lie in the file: file offset and size as the
// data entry gives it (the data may reach past the end of the file). False when
// the file has no version resource.
bool LocateVersionBlock(clsFile& file, int64_t& offset, uint32_t& size);

// "major.minor.build.revision" of the file version; "0.0.0.0" for zero fields.
std::string FileVersionText(const FixedFileInfo& info);

// The file version of the file at `path`, read into a file image of its own;
// "0.0.0.0" when it has no version information or cannot be read.
std::string GetFileVersionInformation(const std::string& path);

}  // namespace ostrel
