#include "pe/FileVersion.h"

#include <utility>
#include <vector>

#include "core/FileImage.h"
#include "core/LittleEndian.h"
#include "formats/FixedVersion.h"
#include "pe/PeInfo.h"
#include "pe/ResourceDirectory.h"
#include "pe/RvaMap.h"

namespace ostrel {

namespace {

constexpr uint32_t kVersionType = 16;
constexpr uint32_t kVersionName = 1;
// "VS_VERSION_INFO" with its terminating NUL, as UTF-16.
constexpr char kVersionKey[] = "VS_VERSION_INFO";
constexpr int64_t kKeyOffset = 6;                    // behind wLength, wValueLength, wType
constexpr int64_t kFixedOffset = 40;                 // 6 + 32 bytes of key, padded to 4
constexpr int64_t kFixedSize = fixedversion::kSize;  // VS_FIXEDFILEINFO

// The parts of the headers the loader needs to find the resource directory.
struct LoaderView {
    uint32_t resource_rva = 0;
    RvaMap map;
};

bool ReadLoaderView(clsFile& file, LoaderView& view) {
    const int64_t signature_at = file.U32(dos::kLfanew);
    if (file.U32(signature_at) != kPeSignature) return false;  // "PE\0\0"
    const int64_t header = signature_at + pe::kSignatureSize;
    const uint16_t section_count = file.U16(header + pe::kNumberOfSections);
    const uint16_t optional_size = file.U16(header + pe::kSizeOfOptionalHeader);
    const int64_t optional = header + pe::kFileHeaderSize;
    const uint16_t magic = file.U16(optional + pe::kMagic);
    int64_t directories = 0;
    uint32_t directory_count = 0;
    if (magic == kMagicPe32) {
        directory_count = file.U32(optional + pe::kNumberOfRvaAndSizes32);
        directories = optional + pe::kOptionalHeaderSize32;
    } else if (magic == kMagicPe32Plus) {
        directory_count = file.U32(optional + pe::kNumberOfRvaAndSizes64);
        directories = optional + pe::kOptionalHeaderSize64;
    } else {
        return false;
    }
    if (directory_count <= pe::kResourceDirectory) return false;
    view.resource_rva = file.U32(directories + pe::kResourceDirectory * pe::kDirectoryEntrySize +
                                 pe::kDirectoryAddress);
    if (view.resource_rva == 0) return false;
    const int64_t table = optional + optional_size;
    std::vector<MappedSection> sections;
    sections.reserve(section_count);
    for (int i = 0; i < section_count; ++i) {
        uint8_t raw[pe::kSectionHeaderSize];
        file.CopyZeroFilled(table + pe::kSectionHeaderSize * i, raw);
        sections.push_back(
            {Le32(raw, pe::kSectionVirtualAddress), Le32(raw, pe::kSectionVirtualSize),
             Le32(raw, pe::kSectionSizeOfRawData), Le32(raw, pe::kSectionPointerToRawData)});
    }
    view.map =
        RvaMap(std::move(sections), file.U32(optional + pe::kSizeOfHeaders),
               file.U32(optional + pe::kSectionAlignment), file.U32(optional + pe::kFileAlignment));
    return true;
}

}  // namespace

bool LocateVersionBlock(clsFile& file, int64_t& offset, uint32_t& size) {
    offset = 0;
    size = 0;
    LoaderView view;
    if (!ReadLoaderView(file, view)) return false;
    const int64_t base = view.map.Map(view.resource_rva);
    if (base < 0) return false;
    ResourceDirectory directory(file, base);
    ResourceLeaf leaf;
    if (!directory.FindLeaf(kVersionType, kVersionName, leaf)) return false;
    const int64_t block = view.map.Map(leaf.data.data_rva);
    if (block < 0) return false;
    offset = block;
    size = leaf.data.size;
    return true;
}

bool ReadFixedFileInfo(clsFile& file, FixedFileInfo& info) {
    info = FixedFileInfo{};
    int64_t block = 0;
    uint32_t size = 0;
    if (!LocateVersionBlock(file, block, size)) return false;
    if (size < kFixedOffset + kFixedSize) return false;

    // VS_VERSIONINFO: wLength, wValueLength, wType, the key, padding, the fixed block.
    const uint16_t length = file.U16(block);
    const uint16_t value_length = file.U16(block + 2);
    if (length < kFixedOffset + kFixedSize || value_length < kFixedSize) return false;
    for (int64_t i = 0; i < static_cast<int64_t>(sizeof kVersionKey); ++i) {
        uint8_t unit[2] = {0xFF, 0xFF};
        if (file.MemoryCopy(unit, block + kKeyOffset + 2 * i, 2) != 0) return false;
        if (unit[0] != static_cast<uint8_t>(kVersionKey[i]) || unit[1] != 0) return false;
    }
    uint8_t raw[kFixedSize] = {};
    if (file.MemoryCopy(raw, block + kFixedOffset, kFixedSize) != 0) return false;
    uint32_t fields[13];
    for (size_t i = 0; i < 13; ++i)
        fields[i] = Le32(raw, 4 * i);
    if (fields[0] != kFixedFileInfoSignature) return false;
    info = FixedFileInfo{fields[0],  fields[1],  fields[2],  fields[3],           fields[4],
                         fields[5],  fields[6],  fields[7],  fields[8],           fields[9],
                         fields[10], fields[11], fields[12], block + kFixedOffset};
    return true;
}

std::string FileVersionText(const FixedFileInfo& info) {
    return std::to_string(info.file_version_ms >> 16) + "." +
           std::to_string(info.file_version_ms & 0xFFFF) + "." +
           std::to_string(info.file_version_ls >> 16) + "." +
           std::to_string(info.file_version_ls & 0xFFFF);
}

std::string GetFileVersionInformation(const std::string& path) {
    clsFile file;  // no host: no questions, the first 40,000,000 bytes of a larger file
    FixedFileInfo info;
    if (file.MapFile(path)) ReadFixedFileInfo(file, info);
    return FileVersionText(info);
}

}  // namespace ostrel
