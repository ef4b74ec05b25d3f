// The field views of the NE header, its module-reference table, its segment
// table and its resource table.
#include "core/AnalysisTree.h"
#include "core/FieldList.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FormatViews.h"
#include "formats/NeInfo.h"

namespace ostrel {

namespace {

// Header fields the reader does not name.
constexpr int64_t kEntryTable = 0x04, kEntryTableSize = 0x06, kAutoData = 0x0E;
constexpr int64_t kHeapSize = 0x10, kStackSize = 0x12, kCsIp = 0x14, kSsSp = 0x18;
constexpr int64_t kNonResidentSize = 0x20, kMovableEntries = 0x30, kResourceSegments = 0x34;
constexpr int64_t kOtherFlags = 0x37, kGangLoad = 0x38, kGangLoadSize = 0x3A;
constexpr int64_t kMinCodeSwap = 0x3C;
// The words of a type and of a resource record the loader fills at run time.
constexpr int64_t kTypeReserved = 4, kResourceHandle = 8, kResourceUsage = 10;
// Module flags: the application type is a 3-bit number in bits 8 to 10.
constexpr uint16_t kAppTypeMask = 0x0700;

std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

std::string NeFlagNames(uint64_t flags) {
    static constexpr FlagName kNames[] = {
        {0x0001, "SINGLEDATA"}, {0x0002, "MULTIPLEDATA"}, {0x0004, "GLOBALINIT"},
        {0x0008, "PROTMODE"},   {0x0010, "I8086"},        {0x0020, "I286"},
        {0x0040, "I386"},       {0x0080, "I87"},          {0x0800, "FAMILY_APP"},
        {0x2000, "ERRORS"},     {0x8000, "LIBRARY"},
    };
    std::string out = FlagNamesText(flags & ~uint64_t{kAppTypeMask}, kNames);
    static constexpr const char* kAppTypes[] = {"", "NOT_WINDOW_COMPATIBLE", "WINDOW_COMPATIBLE",
                                                "WINDOW_API"};
    const uint64_t app = (flags & kAppTypeMask) >> 8;
    if (app != 0) {
        if (!out.empty()) out += " | ";
        out += app < 4 ? std::string(kAppTypes[app]) : "APPTYPE " + std::to_string(app);
    }
    return out;
}

std::string SegmentFlagNames(uint64_t flags) {
    static constexpr FlagName kNames[] = {
        {0x0001, "DATA"},      {0x0002, "ALLOCATED"},   {0x0004, "LOADED"},  {0x0008, "ITERATED"},
        {0x0010, "MOVEABLE"},  {0x0020, "SHAREABLE"},   {0x0040, "PRELOAD"}, {0x0080, "READONLY"},
        {0x0100, "RELOCINFO"}, {0x1000, "DISCARDABLE"},
    };
    return FlagNamesText(flags, kNames);
}

std::string TargetOsName(uint64_t os) {
    switch (os) {
        case 1:
            return "OS/2";
        case 2:
            return "Windows";
        case 3:
            return "DOS 4.x";
        case 4:
            return "Windows 386";
        case 5:
            return "BOSS";
        default:
            return {};
    }
}

bool NeLoaded(const ViewContext& ctx) {
    return ctx.ne && ctx.file.GetFileType() == fmt::kNE;
}

void AddSegment(FieldRows& rows, int64_t header, int position, const std::string& prefix) {
    const int64_t table = header + rows.Read(header + ne::kSegmentTable, 2);
    const int64_t s = table + (static_cast<int64_t>(position) - 1) * ne::kSegmentRecord;
    const uint64_t shift = rows.Read(header + ne::kAlignShift, 2);
    rows.Number(prefix + "Sector", s + ne::kSegmentSector, 2, [shift](uint64_t sector) {
        return sector == 0 ? std::string("no data")
                           : "file offset " +
                                 Hex0x(static_cast<uint64_t>(ShiftedUnits(
                                     static_cast<uint32_t>(sector), static_cast<uint32_t>(shift))));
    });
    rows.Number(prefix + "Length", s + ne::kSegmentLength, 2, [](uint64_t length) {
        return length == 0 ? std::string("65536 bytes") : std::to_string(length) + " bytes";
    });
    rows.Number(prefix + "Flags", s + ne::kSegmentFlags, 2, SegmentFlagNames);
    rows.Number(prefix + "MinAlloc", s + ne::kSegmentMinAlloc, 2, [](uint64_t size) {
        return size == 0 ? std::string("65536 bytes") : std::to_string(size) + " bytes";
    });
}

}  // namespace

void NeHeaderFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    if (!NeLoaded(ctx)) return;
    const clsNE_Info& ne = *ctx.ne;
    FieldRows rows(out.fields, ctx.file.View());
    const int64_t h = ne.HeaderOffset();
    auto table = [h](uint64_t offset) {
        return "file offset " + Hex0x(static_cast<uint64_t>(h) + offset);
    };
    rows.Number("Signature", h, 2,
                [](uint64_t value) { return value == 0x454E ? std::string("NE") : std::string(); });
    rows.Number("LinkerVersion", h + ne::kLinkerVersion, 1, Decimal);
    rows.Number("LinkerRevision", h + ne::kLinkerRevision, 1, Decimal);
    rows.Number("EntryTableOffset", h + kEntryTable, 2, table);
    rows.Number("EntryTableSize", h + kEntryTableSize, 2, Decimal);
    rows.Number("FileCRC", h + ne::kChecksum, 4);
    rows.Number("Flags", h + ne::kModuleFlags, 2, NeFlagNames);
    rows.Number("AutoDataSegment", h + kAutoData, 2, Decimal);
    rows.Number("HeapSize", h + kHeapSize, 2, Decimal);
    rows.Number("StackSize", h + kStackSize, 2, Decimal);
    rows.Number("CS:IP", h + kCsIp, 4, [](uint64_t value) {
        return "segment " + std::to_string(value >> 16) + ", offset " + Hex0x(value & 0xFFFF);
    });
    rows.Number("SS:SP", h + kSsSp, 4, [](uint64_t value) {
        return "segment " + std::to_string(value >> 16) + ", offset " + Hex0x(value & 0xFFFF);
    });
    rows.Number("SegmentCount", h + ne::kSegmentCount, 2, Decimal);
    rows.Number("ModuleRefCount", h + ne::kModuleRefCount, 2, Decimal);
    rows.Number("NonResidentNamesSize", h + kNonResidentSize, 2, Decimal);
    rows.Number("SegmentTableOffset", h + ne::kSegmentTable, 2, table);
    rows.Number("ResourceTableOffset", h + ne::kResourceTable, 2, table);
    rows.Number("ResidentNamesOffset", h + ne::kResidentNames, 2, table);
    rows.Number("ModuleRefTableOffset", h + ne::kModuleRefTable, 2, table);
    rows.Number("ImportedNamesOffset", h + ne::kImportedNames, 2, table);
    rows.Number("NonResidentNamesOffset", h + ne::kNonResidentNames, 4,
                [](uint64_t value) { return "file offset " + Hex0x(value); });
    rows.Number("MovableEntryCount", h + kMovableEntries, 2, Decimal);
    rows.Number("AlignmentShift", h + ne::kAlignShift, 2, [](uint64_t shift) {
        return shift < 32 ? std::to_string(uint64_t{1} << shift) + "-byte units" : std::string();
    });
    rows.Number("ResourceSegmentCount", h + kResourceSegments, 2, Decimal);
    rows.Number("TargetOS", h + ne::kTargetOS, 1, TargetOsName);
    rows.Number("OtherFlags", h + kOtherFlags, 1);
    rows.Number("GangLoadOffset", h + kGangLoad, 2);
    rows.Number("GangLoadSize", h + kGangLoadSize, 2);
    rows.Number("MinCodeSwapSize", h + kMinCodeSwap, 2, Decimal);
    rows.Number("ExpectedWindowsVersion", h + ne::kSdkRevision, 2, [](uint64_t value) {
        return std::to_string(value >> 8) + "." + std::to_string(value & 0xFF);
    });

    // The module-reference table: an offset into the imported-name table each.
    const int64_t refs = h + static_cast<int64_t>(rows.Read(h + ne::kModuleRefTable, 2));
    const std::vector<std::string>& modules = ne.Imports();
    for (size_t i = 0; i < modules.size(); ++i)
        rows.Number("[" + std::to_string(i + 1) + "] ModuleRef",
                    refs + static_cast<int64_t>(i) * ne::kModuleRefRecord, ne::kModuleRefRecord,
                    modules[i]);
}

void NeResourceTableFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    if (!NeLoaded(ctx)) return;
    const clsNE_Info& ne = *ctx.ne;
    FieldRows rows(out.fields, ctx.file.View());
    const int64_t h = ne.HeaderOffset();
    // The table is walked as the reader walks it: none where it lies at the
    // resident names, type records up to a type of 0 or the end of the file.
    const uint64_t table = rows.Read(h + ne::kResourceTable, 2);
    if (table == rows.Read(h + ne::kResidentNames, 2)) return;
    const int64_t size = rows.File().Size();
    int64_t pos = h + static_cast<int64_t>(table);
    if (pos >= size) return;
    const uint64_t shift = rows.Read(pos, 2);
    rows.Number("AlignmentShift", pos, 2, [](uint64_t value) {
        return value < 32 ? std::to_string(uint64_t{1} << value) + "-byte units" : std::string();
    });
    pos += 2;
    size_t types = 0, resources = 0;
    while (pos < size && types < kMaxTableEntries) {
        const uint64_t type = rows.Read(pos + ne::kTypeId, 2);
        const uint64_t count = rows.Read(pos + ne::kTypeCount, 2);
        const std::string t = "[" + std::to_string(++types) + "] ";
        rows.Number(t + "TypeID", pos + ne::kTypeId, 2, [](uint64_t value) {
            if (value == 0) return std::string("end of the table");
            return value & 0x8000 ? "type " + std::to_string(value & 0x7FFF)
                                  : "name at table offset " + Hex0x(value);
        });
        if ((type & 0xFF) == 0) break;
        rows.Number(t + "Count", pos + ne::kTypeCount, 2, Decimal);
        rows.Number(t + "Reserved", pos + kTypeReserved, 4);
        pos += ne::kTypeRecord;
        for (uint64_t i = 0; i < count; ++i) {
            if (pos >= size || resources >= kMaxTableEntries) return;
            ++resources;
            const std::string r = "[" + std::to_string(types) + "." + std::to_string(i + 1) + "] ";
            rows.Number(r + "Offset", pos + ne::kResourceOffset, 2, [shift](uint64_t units) {
                return "file offset " +
                       Hex0x(static_cast<uint64_t>(ShiftedUnits(static_cast<uint32_t>(units),
                                                                static_cast<uint32_t>(shift))));
            });
            rows.Number(r + "Length", pos + ne::kResourceLength, 2, [shift](uint64_t units) {
                return std::to_string(ShiftedUnits(static_cast<uint32_t>(units),
                                                   static_cast<uint32_t>(shift))) +
                       " bytes";
            });
            rows.Number(r + "Flags", pos + ne::kResourceFlags, 2, [](uint64_t flags) {
                static constexpr FlagName kNames[] = {
                    {0x0010, "MOVEABLE"}, {0x0020, "PURE"}, {0x0040, "PRELOAD"}};
                return FlagNamesText(flags, kNames);
            });
            rows.Number(r + "ID", pos + ne::kResourceId, 2, [](uint64_t id) {
                return id & 0x8000 ? "id " + std::to_string(id & 0x7FFF)
                                   : "name at table offset " + Hex0x(id);
            });
            rows.Number(r + "Handle", pos + kResourceHandle, 2);
            rows.Number(r + "Usage", pos + kResourceUsage, 2);
            pos += ne::kResourceRecord;
        }
    }
}

void NeSegmentTableFields(ViewContext& ctx, const TreeNode&, NodeView& out) {
    if (!NeLoaded(ctx)) return;
    const clsNE_Info& ne = *ctx.ne;
    FieldRows rows(out.fields, ctx.file.View());
    for (int i = 1; i <= ne.SegmentsRead(); ++i)
        AddSegment(rows, ne.HeaderOffset(), i, "[" + std::to_string(i) + "] ");
}

void NeSegmentFields(ViewContext& ctx, const TreeNode& node, NodeView& out) {
    if (!NeLoaded(ctx)) return;
    const clsNE_Info& ne = *ctx.ne;
    if (node.position < 1 || node.position > ne.SegmentsRead()) return;
    FieldRows rows(out.fields, ctx.file.View());
    AddSegment(rows, ne.HeaderOffset(), node.position, "");
}

}  // namespace ostrel
