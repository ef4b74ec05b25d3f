// The reader of linear executables (LE: Windows VxDs and other 32-bit modules of
// the Windows 3.x/9x era; LX: OS/2 2.x modules): header, object table, import
// module names, resident and non-resident names, resource table and the fixed
// version block.
// Lists are 1-based; a bad index gives "n/a", 0 or "n/a ERROR" instead of failing.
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

class clsLE_Info : public ResourceLocator {
  public:
    bool ReadInfo(ReadContext& ctx);

    // Objects.
    int ObjectCount() const { return static_cast<int>(objects_.size()); }
    std::string ObjectIndex(int index) const;
    uint32_t ObjectOffset(int index) const;
    uint32_t ObjectSize(int index) const;
    std::string ObjectFlags(int index) const;
    uint32_t ObjectPageIndex(int index) const;
    uint32_t ObjectPageCount(int index) const;

    // Import module names (as many as the table holds inside the file).
    int Import_Count() const { return static_cast<int>(imports_.size()); }
    std::string Import_Name(int index) const;

    // Exports: the resident names behind the module name, then the non-resident
    // names behind the module description, each with its ordinal.
    int Export_Count() const { return static_cast<int>(exports_.size()); }
    std::string Export_Name(int index) const;
    uint16_t Export_Ordinal(int index) const;
    const std::vector<ExportEntry>& Exports() const { return exports_; }

    // Resources in table order; types in order of first appearance.
    int ResourceCount() const { return static_cast<int>(resources_.size()); }
    uint32_t ResourceTypeID(int index) const;
    std::string ResourceName(int index) const;
    uint32_t ResourceSize(int index) const;
    // The offset within the resource's object (not a file offset).
    uint32_t ResourceOffset(int index) const;
    uint16_t ResourceObject(int index) const;
    int ResourceTypeCount() const { return static_cast<int>(resource_types_.size()); }
    uint32_t ResourceTypeTypeID(int index) const;
    std::string ResourceTypeName(int index) const;
    uint32_t ResourceType_EntrieCount(int index) const;

    int LocatorCount() const override { return ResourceCount(); }
    // The file offset is always 0: the data lie inside an object's pages.
    std::optional<ResourceLocation> LocateResource(int position) const override;

    // Header values and texts.
    std::string OSType() const;
    std::string ByteOrd() const;
    std::string WordOrd() const;
    std::string ModuleFlags() const;
    std::string ModuleVersion() const { return std::to_string(Dword(0x0C)); }
    std::string DDKVersion() const { return std::to_string(Word(0xC2)); }
    std::string DeviceID() const { return std::to_string(Word(0xC0)); }
    std::string RessourceInfo() const;
    std::string ImportInfo() const;
    std::string CPUType() const;

    // Version block.
    bool VersionInfoFound() const { return version_.Found(); }
    const FixedVersionBlock& Version() const { return version_; }
    std::string FileVersion() const { return version_.FileVersion(); }
    std::string ProductVersion() const { return version_.ProductVersion(); }
    std::string StructVersion() const { return version_.StructVersion(); }
    std::string FileOS_LE() const { return version_.FileOS(); }
    std::string FileType_LE() const { return version_.FileType(); }
    std::string FileSubtype_LE() const { return version_.FileSubtype(); }
    std::string FileFlags_LE() const { return version_.FileFlags(); }
    bool File_IsDriver_LE() const { return version_.IsDriver(); }

  private:
    struct Object {
        uint32_t virtual_size = 0, base = 0, flags = 0, page_index = 0, page_count = 0;
    };
    struct Resource {
        uint16_t type = 0, name = 0;
        uint32_t size = 0;
        uint16_t object = 0;
        uint32_t offset = 0;
    };
    struct ResourceType {
        uint32_t type = 0;
        uint32_t count = 0;
    };

    uint8_t Byte(int offset) const { return Le8(header_, static_cast<size_t>(offset)); }
    uint16_t Word(int offset) const { return Le16(header_, static_cast<size_t>(offset)); }
    uint32_t Dword(int offset) const { return Le32(header_, static_cast<size_t>(offset)); }

    void ReadObjects(clsFile& file);
    void ReadImports(clsFile& file, const AnsiCodec& ansi);
    void ReadExports(clsFile& file, const AnsiCodec& ansi);
    void ReadResources(clsFile& file);
    void ReadVersion(clsFile& file);
    void CountType(uint32_t type);

    int64_t header_offset_ = 0;
    std::array<uint8_t, 196> header_{};
    std::vector<Object> objects_;
    std::vector<std::string> imports_;
    std::vector<ExportEntry> exports_;
    std::vector<Resource> resources_;
    std::vector<ResourceType> resource_types_;
    FixedVersionBlock version_;
};

}  // namespace ostrel
