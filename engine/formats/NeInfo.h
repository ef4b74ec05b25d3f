// The reader of 16-bit segmented executables (NE): header, segment table, the
// resident and non-resident names, the module references, the resource table and
// the fixed version block. Lists are 1-based; a bad index gives "n/a", 0 or
// "n/a ERROR" instead of failing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "formats/FixedVersion.h"
#include "formats/ModuleTables.h"
#include "resources/ResourceLocation.h"

namespace ostrel {

class ReadContext;
class clsFile;
class AnsiCodec;

class clsNE_Info : public ResourceLocator {
  public:
    // Reads everything of the loaded file; false when a step failed.
    bool ReadInfo(ReadContext& ctx);

    // Segments: the count the header gives, and the records read (those of the
    // table that lie in the file), positions 1 to SegmentsRead.
    int SectionCount() const { return Word(kSegmentCountField); }
    int SegmentsRead() const { return static_cast<int>(segments_.size()); }
    std::string SectionName(int index) const;
    int64_t SectionOffset(int index) const;
    int64_t SectionSize(int index) const;
    std::string SectionFlags(int index) const;
    // Whether the segment's bytes lie wholly inside the file.
    bool SectionInFile(int index, int64_t file_size) const;

    // Exports (resident names, then non-resident names with "-nres").
    int Export_Count() const { return icon_library_ ? 0 : static_cast<int>(exports_.size()); }
    std::string Export_Name(int index) const;
    uint16_t Export_Ordinal(int index) const;
    const std::vector<ExportEntry>& Exports() const { return exports_; }
    bool IsIconLibrary() const { return icon_library_; }

    // Imported module names.
    int Import_Count() const { return static_cast<int>(imports_.size()); }
    std::string Import_Name(int index) const;
    const std::vector<std::string>& Imports() const { return imports_; }

    // Resources, in table order.
    int ResourceTypeCount() const { return static_cast<int>(resource_types_.size()); }
    uint32_t ResourceTypeTypeID(int index) const;
    std::string ResourceTypeName(int index) const;
    int ResourceCount() const { return static_cast<int>(resources_.size()); }
    uint32_t ResourceTypeID(int index) const;
    std::string ResourceName(int index) const;
    int64_t ResourceOffset(int index) const;
    int64_t ResourceSize(int index) const;

    int LocatorCount() const override { return ResourceCount(); }
    std::optional<ResourceLocation> LocateResource(int position) const override;

    // Header texts.
    std::string OSVersion() const;
    std::string LinkerVersion() const;
    std::string ImageVersion() const { return LinkerVersion(); }
    std::string FileCharacteristics() const;
    std::string Checksum() const;

    // Version block.
    bool VersionInfoFound() const { return version_.Found(); }
    const FixedVersionBlock& Version() const { return version_; }
    std::string FileVersion() const { return version_.FileVersion(); }
    std::string ProductVersion() const { return version_.ProductVersion(); }
    std::string StructVersion() const { return version_.StructVersion(); }
    std::string FileOS_NE() const { return version_.FileOS(); }
    std::string FileType_NE() const { return version_.FileType(); }
    std::string FileSubtype_NE() const { return version_.FileSubtype(); }
    std::string FileFlags_NE() const { return version_.FileFlags(); }
    bool File_IsDriver_NE() const { return version_.IsDriver(); }

    int64_t HeaderOffset() const { return header_offset_; }

  private:
    struct Segment {
        uint16_t sector = 0, length = 0, flags = 0, min_alloc = 0;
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

    static constexpr int kSegmentCountField = 0x1C;

    uint8_t Byte(int offset) const { return Le8(header_, static_cast<size_t>(offset)); }
    uint16_t Word(int offset) const { return Le16(header_, static_cast<size_t>(offset)); }
    uint32_t Dword(int offset) const { return Le32(header_, static_cast<size_t>(offset)); }
    int64_t TableOffset(int field) const { return header_offset_ + Word(field); }

    void ReadSegments(clsFile& file);
    void ReadExports(clsFile& file, const AnsiCodec& ansi);
    void ReadImports(clsFile& file, const AnsiCodec& ansi);
    void ReadResources(clsFile& file);
    void ReadVersion(clsFile& file);
    int64_t Scaled(uint16_t units) const;
    std::string PlainResourceName(int index) const;

    int64_t header_offset_ = 0;
    std::array<uint8_t, 64> header_{};
    std::vector<Segment> segments_;
    std::vector<ExportEntry> exports_;
    std::vector<std::string> imports_;
    uint16_t resource_shift_ = 0;
    std::vector<ResourceType> resource_types_;
    std::vector<Resource> resources_;
    bool icon_library_ = false;
    int64_t version_offset_ = -1;
    FixedVersionBlock version_;
};

}  // namespace ostrel
