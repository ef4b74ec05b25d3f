// The field views of the LE/LX header and its object table.
#include <functional>
#include <string_view>

#include "core/AnalysisTree.h"
#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/LeInfo.h"

namespace ostrel {

namespace {

// The object record's last field, which the reader does not keep.
constexpr int64_t kObjectReserved = 20;
// From here on the header holds the fields of Windows device drivers (LE only).
constexpr int64_t kDriverFields = 0xB0;

std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

std::string ObjectFlagNames(uint64_t flags) {
    static constexpr FlagName kNames[] = {
        {0x0001, "READABLE"}, {0x0002, "WRITABLE"},      {0x0004, "EXECUTABLE"},
        {0x0008, "RESOURCE"}, {0x0010, "DISCARDABLE"},   {0x0020, "SHARED"},
        {0x0040, "PRELOAD"},  {0x0080, "INVALID"},       {0x0100, "ZEROFILLED"},
        {0x0200, "RESIDENT"}, {0x0400, "LONG_LOCKABLE"}, {0x1000, "ALIAS_16_16"},
        {0x2000, "BIG"},      {0x4000, "CONFORMING"},    {0x8000, "IOPL"},
    };
    return FlagNamesText(flags, kNames);
}

// Module flags: single bits, and two numbers, the windowing type in bits 8 and 9
// and the module type in bits 15 to 17.
std::string ModuleFlagNames(uint64_t flags) {
    static constexpr FlagName kNames[] = {
        {0x00000004, "PER_PROCESS_INIT"},        {0x00000010, "INTERNAL_FIXUPS_APPLIED"},
        {0x00000020, "EXTERNAL_FIXUPS_APPLIED"}, {0x00002000, "NOT_LOADABLE"},
        {0x40000000, "PER_PROCESS_TERMINATION"},
    };
    constexpr uint64_t kWindowing = 0x300, kModuleType = 0x38000;
    std::string out = FlagNamesText(flags & ~(kWindowing | kModuleType), kNames);
    auto add = [&out](std::string_view name) {
        if (name.empty()) return;
        if (!out.empty()) out += " | ";
        out += name;
    };
    static constexpr const char* kWindowingNames[] = {"", "PM_INCOMPATIBLE", "PM_COMPATIBLE",
                                                      "PM_API"};
    add(kWindowingNames[(flags & kWindowing) >> 8]);
    static constexpr const char* kTypeNames[] = {"",
                                                 "LIBRARY",
                                                 "MODULE_TYPE_2",
                                                 "PROTECTED_MEMORY_LIBRARY",
                                                 "PHYSICAL_DEVICE_DRIVER",
                                                 "MODULE_TYPE_5",
                                                 "VIRTUAL_DEVICE_DRIVER",
                                                 "WINDOWS_DEVICE_DRIVER"};
    add(kTypeNames[(flags & kModuleType) >> 15]);
    return out;
}

bool LeLoaded(const ViewContext& ctx) {
    const int32_t type = ctx.file.GetFileType();
    return ctx.le && (type == fmt::kLE || type == fmt::kLX);
}

void AddObject(FieldRows& rows, int64_t header, int position, const std::string& prefix) {
    const int64_t table = header + static_cast<int64_t>(rows.Read(header + le::kObjectTable, 4));
    const int64_t o = table + (static_cast<int64_t>(position) - 1) * le::kObjectRecord;
    rows.Number(prefix + "VirtualSize", o + le::kObjectVirtualSize, 4, Decimal);
    rows.Number(prefix + "RelocationBaseAddress", o + le::kObjectBase, 4);
    rows.Number(prefix + "ObjectFlags", o + le::kObjectFlags, 4, ObjectFlagNames);
    rows.Number(prefix + "PageTableIndex", o + le::kObjectPageIndex, 4, Decimal);
    rows.Number(prefix + "PageTableEntries", o + le::kObjectPageCount, 4, Decimal);
    rows.Number(prefix + "Reserved", o + kObjectReserved, 4);
}

}  // namespace

void LeHeaderFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    if (!LeLoaded(ctx)) return;
    const clsLE_Info& le = *ctx.le;
    FieldRows rows(out.fields, ctx.file.View());
    const int64_t h = le.HeaderOffset();
    // Table offsets count from the header, except where the field says "file".
    auto from_header = [h](uint64_t offset) {
        return offset == 0 ? std::string()
                           : "file offset " + Hex0x(static_cast<uint64_t>(h) + offset);
    };
    auto from_file = [](uint64_t offset) {
        return offset == 0 ? std::string() : "file offset " + Hex0x(offset);
    };
    rows.Number("Signature", h, 2, [](uint64_t value) {
        return value == 0x454C ? std::string("LE") : value == 0x584C ? std::string("LX") : "";
    });
    rows.Number("ByteOrder", h + le::kByteOrder, 1, [](uint64_t value) {
        return value == 0 ? "little-endian" : value == 1 ? "big-endian" : "";
    });
    rows.Number("WordOrder", h + le::kWordOrder, 1, [](uint64_t value) {
        return value == 0 ? "little-endian" : value == 1 ? "big-endian" : "";
    });
    rows.Number("FormatLevel", h + 0x04, 4, Decimal);
    rows.Number("CpuType", h + le::kCpuType, 2, [](uint64_t value) {
        switch (value) {
            case 1:
                return "80286";
            case 2:
                return "80386";
            case 3:
                return "80486";
            default:
                return "";
        }
    });
    rows.Number("OsType", h + le::kOsType, 2, [](uint64_t value) {
        switch (value) {
            case 1:
                return "OS/2";
            case 2:
                return "Windows";
            case 3:
                return "DOS 4.x";
            case 4:
                return "Windows 386";
            default:
                return "";
        }
    });
    rows.Number("ModuleVersion", h + le::kModuleVersion, 4, Decimal);
    rows.Number("ModuleFlags", h + le::kModuleFlags, 4, ModuleFlagNames);
    struct Field {
        int64_t offset;
        const char* name;
        std::function<std::string(uint64_t)> meaning;
    };
    const Field fields[] = {
        {0x14, "PageCount", Decimal},
        {0x18, "EipObject", Decimal},
        {0x1C, "Eip", {}},
        {0x20, "EspObject", Decimal},
        {0x24, "Esp", {}},
        {0x28, "PageSize", Decimal},
        {0x2C, "PageOffsetShift / LastPageSize", Decimal},
        {0x30, "FixupSectionSize", Decimal},
        {0x34, "FixupSectionChecksum", {}},
        {0x38, "LoaderSectionSize", Decimal},
        {0x3C, "LoaderSectionChecksum", {}},
        {le::kObjectTable, "ObjectTableOffset", from_header},
        {le::kObjectCount, "ObjectCount", Decimal},
        {0x48, "ObjectPageTableOffset", from_header},
        {0x4C, "ObjectIterPagesOffset", from_header},
        {le::kResourceTable, "ResourceTableOffset", from_header},
        {le::kResourceCount, "ResourceCount", Decimal},
        {le::kResidentNames, "ResidentNamesOffset", from_header},
        {0x5C, "EntryTableOffset", from_header},
        {0x60, "ModuleDirectivesOffset", from_header},
        {0x64, "ModuleDirectivesCount", Decimal},
        {0x68, "FixupPageTableOffset", from_header},
        {0x6C, "FixupRecordTableOffset", from_header},
        {le::kImportModules, "ImportModuleTableOffset", from_header},
        {le::kImportModuleCount, "ImportModuleCount", Decimal},
        {le::kImportProcedures, "ImportProcTableOffset", from_header},
        {0x7C, "PerPageChecksumOffset", from_header},
        {0x80, "DataPagesOffset", from_file},
        {0x84, "PreloadPageCount", Decimal},
        {le::kNonResidentNames, "NonResidentNamesOffset", from_file},
        {le::kNonResidentSize, "NonResidentNamesSize", Decimal},
        {0x90, "NonResidentNamesChecksum", {}},
        {0x94, "AutoDataObject", Decimal},
        {0x98, "DebugInfoOffset", from_file},
        {0x9C, "DebugInfoSize", Decimal},
        {0xA0, "InstancePreloadPages", Decimal},
        {0xA4, "InstanceDemandPages", Decimal},
        {0xA8, "HeapSize", Decimal},
        {0xAC, "StackSize", Decimal},
    };
    for (const Field& f : fields)
        rows.Number(f.name, h + f.offset, 4, f.meaning);
    if (rows.Read(h, 2) != 0x454C) return;
    rows.Bytes("Reserved", h + kDriverFields, 8);
    rows.Number("VersionResourceOffset", h + le::kVersionResource, 4, from_file);
    rows.Number("VersionResourceSize", h + 0xBC, 4, Decimal);
    rows.Number("DeviceId", h + le::kDeviceId, 2);
    rows.Number("DdkVersion", h + le::kDdkVersion, 2, [](uint64_t value) {
        return std::to_string(value >> 8) + "." + std::to_string(value & 0xFF);
    });
}

void LeObjectTableFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    if (!LeLoaded(ctx)) return;
    const clsLE_Info& le = *ctx.le;
    FieldRows rows(out.fields, ctx.file.View());
    for (int i = 1; i <= le.ObjectCount(); ++i)
        AddObject(rows, le.HeaderOffset(), i, "[" + std::to_string(i) + "] ");
}

void LeObjectFields(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    if (!LeLoaded(ctx)) return;
    const clsLE_Info& le = *ctx.le;
    if (node.position < 1 || node.position > le.ObjectCount()) return;
    FieldRows rows(out.fields, ctx.file.View());
    AddObject(rows, le.HeaderOffset(), node.position, "");
}

}  // namespace ostrel
