// The reader of linear executables (LE: Windows VxDs and other 32-bit modules of
// the Windows 3.x/9x era; LX: OS/2 2.x modules): header, object table, import
// module names, resident and non-resident names, resource table and the fixed
// version block.
// Lists are 1-based; a bad index gives "n/a", 0 or "n/a ERROR" instead of failing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/ModuleTables.h"

namespace ostrel {

class clsFile;
class AnsiCodec;

// The stored records of an LE/LX file: each field's offset from the start of its record.
namespace le {
// The header at the new-header offset.
inline constexpr int64_t kHeaderSize = 196;
inline constexpr int64_t kByteOrder = 0x02, kWordOrder = 0x03, kCpuType = 0x08, kOsType = 0x0A;
inline constexpr int64_t kModuleVersion = 0x0C, kModuleFlags = 0x10;
inline constexpr int64_t kObjectTable = 0x40, kObjectCount = 0x44;
inline constexpr int64_t kResourceTable = 0x50, kResourceCount = 0x54, kResidentNames = 0x58;
inline constexpr int64_t kImportModules = 0x70, kImportModuleCount = 0x74;
inline constexpr int64_t kImportProcedures = 0x78;
inline constexpr int64_t kNonResidentNames = 0x88, kNonResidentSize = 0x8C;
inline constexpr int64_t kVersionResource = 0xB8, kDeviceId = 0xC0, kDdkVersion = 0xC2;
// A record of the object table.
inline constexpr int64_t kObjectRecord = 24;
inline constexpr int64_t kObjectVirtualSize = 0, kObjectBase = 4, kObjectFlags = 8;
inline constexpr int64_t kObjectPageIndex = 12, kObjectPageCount = 16;
// A record of the resource table.
inline constexpr int64_t kResourceRecord = 14;
inline constexpr int64_t kResourceType = 0, kResourceName = 2, kResourceSize = 4;
inline constexpr int64_t kResourceObject = 8, kResourceOffset = 10;
}  // namespace le

class clsLE_Info : public ModuleInfo {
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
    // File offset of the object's record in the object table; -1 outside the list.
    int64_t ObjectRecordOffset(int index) const;

    // Imports: module names, as many as the table holds inside the file. Exports:
    // the resident names behind the module name, then the non-resident names
    // behind the module description, each with its ordinal.

    // Resources in table order; types in order of first appearance.
    int ResourceCount() const override { return static_cast<int>(resources_.size()); }
    uint32_t ResourceTypeID(int index) const override;
    std::string ResourceName(int index) const;
    uint32_t ResourceSize(int index) const;
    // The offset within the resource's object (not a file offset).
    uint32_t ResourceOffset(int index) const;
    uint16_t ResourceObject(int index) const;
    int ResourceTypeCount() const override { return static_cast<int>(resource_types_.size()); }
    uint32_t ResourceTypeTypeID(int index) const override;
    std::string ResourceTypeName(int index) const override;
    uint32_t ResourceType_EntrieCount(int index) const;

    int LocatorCount() const override { return ResourceCount(); }
    // The file offset is always 0: the data lie inside an object's pages.
    std::optional<ResourceLocation> LocateResource(int position) const override;
    bool LocatesData() const override { return false; }

    // Header values and texts.
    std::string OSType() const;
    std::string ByteOrd() const;
    std::string WordOrd() const;
    std::string ModuleFlags() const;
    std::string ModuleVersion() const {
        return std::to_string(header_.Dword<le::kModuleVersion>());
    }
    std::string DDKVersion() const { return std::to_string(header_.Word<le::kDdkVersion>()); }
    std::string DeviceID() const { return std::to_string(header_.Word<le::kDeviceId>()); }
    std::string RessourceInfo() const;
    std::string ImportInfo() const;
    std::string CPUType() const;

    // Version block.
    std::string FileOS_LE() const { return version_.FileOS(); }
    std::string FileType_LE() const { return version_.FileType(); }
    std::string FileSubtype_LE() const { return version_.FileSubtype(); }
    std::string FileFlags_LE() const { return version_.FileFlags(); }
    bool File_IsDriver_LE() const { return version_.IsDriver(); }

  private:
    struct Object {
        uint32_t virtual_size = 0, base = 0, flags = 0, page_index = 0, page_count = 0;
        int64_t record_offset = -1;  // where the record lies in the file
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

    // The file offset of the table whose offset from the header the field gives.
    template <int64_t kField>
    int64_t TableOffset() const {
        return header_offset_ + header_.Dword<kField>();
    }

    void ReadObjects(clsFile& file);
    void ReadImports(clsFile& file, const AnsiCodec& ansi);
    void ReadExports(clsFile& file, const AnsiCodec& ansi);
    void ReadResources(clsFile& file);
    void ReadVersion(clsFile& file);
    void CountType(uint32_t type);

    StoredHeader<le::kHeaderSize> header_;
    std::vector<Object> objects_;
    std::vector<Resource> resources_;
    std::vector<ResourceType> resource_types_;
};

}  // namespace ostrel
