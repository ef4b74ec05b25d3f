// The reader of 16-bit segmented executables (NE): header, segment table, the
// resident and non-resident names, the module references, the resource table and
// the fixed version block. Lists are 1-based; a bad index gives "n/a", 0 or
// "n/a ERROR" instead of failing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ModuleTables.h"

namespace ostrel {

class clsFile;
class AnsiCodec;

// The stored records of an NE file: each field's offset from the start of its record.
namespace ne {
// The header at the new-header offset.
inline constexpr int64_t kHeaderSize = 64;
inline constexpr int64_t kLinkerVersion = 0x02, kLinkerRevision = 0x03, kChecksum = 0x08;
inline constexpr int64_t kModuleFlags = 0x0C, kSegmentCount = 0x1C, kModuleRefCount = 0x1E;
inline constexpr int64_t kSegmentTable = 0x22, kResourceTable = 0x24, kResidentNames = 0x26;
inline constexpr int64_t kModuleRefTable = 0x28, kImportedNames = 0x2A;
inline constexpr int64_t kNonResidentNames = 0x2C, kAlignShift = 0x32, kTargetOS = 0x36;
inline constexpr int64_t kSdkRevision = 0x3E, kSdkVersion = 0x3F;
// A record of the segment table.
inline constexpr int64_t kSegmentRecord = 8;
inline constexpr int64_t kSegmentSector = 0, kSegmentLength = 2, kSegmentFlags = 4;
inline constexpr int64_t kSegmentMinAlloc = 6;
// A module reference: the offset of its name in the imported-name table.
inline constexpr int64_t kModuleRefRecord = 2;
// The resource table: the alignment shift, then type records, each followed by
// its resource records.
inline constexpr int64_t kTypeRecord = 8, kTypeId = 0, kTypeCount = 2;
inline constexpr int64_t kResourceRecord = 12;
inline constexpr int64_t kResourceOffset = 0, kResourceLength = 2, kResourceFlags = 4;
inline constexpr int64_t kResourceId = 6;
}  // namespace ne

class clsNE_Info : public ModuleInfo {
  public:
    // Reads everything of the loaded file; false when a step failed.
    bool ReadInfo(ReadContext& ctx);

    // Segments: the count the header gives, and the records read (those of the
    // table that lie in the file), positions 1 to SegmentsRead.
    int SectionCount() const { return header_.Word<ne::kSegmentCount>(); }
    int SegmentsRead() const { return static_cast<int>(segments_.size()); }
    std::string SectionName(int index) const;
    int64_t SectionOffset(int index) const;
    int64_t SectionSize(int index) const;
    std::string SectionFlags(int index) const;
    // File offset of the segment's record in the segment table; -1 outside the list.
    int64_t SegmentRecordOffset(int index) const;
    // Whether the segment's bytes lie wholly inside the file.
    bool SectionInFile(int index, int64_t file_size) const;

    // Exports (resident names, then non-resident names with "-nres"); an icon
    // library exports nothing, its names caption the resources.
    int Export_Count() const override { return icon_library_ ? 0 : ModuleInfo::Export_Count(); }
    bool IsIconLibrary() const { return icon_library_; }

    // Resources, in table order.
    int ResourceTypeCount() const override { return static_cast<int>(resource_types_.size()); }
    uint32_t ResourceTypeTypeID(int index) const override;
    std::string ResourceTypeName(int index) const override;
    int ResourceCount() const override { return static_cast<int>(resources_.size()); }
    uint32_t ResourceTypeID(int index) const override;
    std::string ResourceName(int index) const;
    int64_t ResourceOffset(int index) const;
    int64_t ResourceSize(int index) const;

    int LocatorCount() const override { return ResourceCount(); }
    std::optional<ResourceLocation> LocateResource(int position) const override;
    ResourceConventions Conventions() const override {
        return {StringLayout::Narrow, AcceleratorLayout::Narrow, false};
    }

    // Header texts.
    std::string OSVersion() const;
    std::string LinkerVersion() const;
    std::string ImageVersion() const { return LinkerVersion(); }
    std::string FileCharacteristics() const;
    std::string Checksum() const;

    // Version block.
    std::string FileOS_NE() const { return version_.FileOS(); }
    std::string FileType_NE() const { return version_.FileType(); }
    std::string FileSubtype_NE() const { return version_.FileSubtype(); }
    std::string FileFlags_NE() const { return version_.FileFlags(); }
    bool File_IsDriver_NE() const { return version_.IsDriver(); }

  private:
    struct Segment {
        uint16_t sector = 0, length = 0, flags = 0, min_alloc = 0;
        int64_t record_offset = -1;  // where the record lies in the file
    };
    struct ResourceType {
        uint32_t type = 0;
        uint16_t count = 0;
    };
    struct Resource {
        uint32_t type = 0;
        uint16_t id = 0;
        uint16_t data_offset = 0, data_length = 0, flags = 0;
    };

    // The file offset of the table whose offset from the header the field gives.
    template <int64_t kField>
    int64_t TableOffset() const {
        return header_offset_ + header_.Word<kField>();
    }

    void ReadSegments(clsFile& file);
    void ReadExports(clsFile& file, const AnsiCodec& ansi);
    void ReadImports(clsFile& file, const AnsiCodec& ansi);
    void ReadResources(clsFile& file);
    void ReadVersion(clsFile& file);
    int64_t Scaled(uint16_t units) const;
    std::string PlainResourceName(int index) const;

    StoredHeader<ne::kHeaderSize> header_;
    std::vector<Segment> segments_;
    uint16_t resource_shift_ = 0;
    std::vector<ResourceType> resource_types_;
    std::vector<Resource> resources_;
    bool icon_library_ = false;
    int64_t version_offset_ = -1;
};

}  // namespace ostrel
