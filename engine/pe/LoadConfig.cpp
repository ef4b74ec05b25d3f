#include "pe/LoadConfig.h"

#include <algorithm>
#include <array>

#include "core/Diagnostics.h"
#include "core/FieldList.h"
#include "core/ReadOnce.h"
#include "core/Text.h"
#include "pe/ImageAddress.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

// The fields in stored order with their sizes in PE32 and PE32+; 0 leaves the
// field out of that format (the heap flags and the affinity mask swap places).
// 'W' stands for an address-sized field: 4 bytes in PE32, 8 in PE32+.
struct FieldShape {
    const char* name;
    int size32;
    int size64;
    LoadConfigKind kind;
};
constexpr int W = -1;
using K = LoadConfigKind;
constexpr FieldShape kShapes[] = {
    {"Size", 4, 4, K::Decimal},
    {"TimeDateStamp", 4, 4, K::Time},
    {"MajorVersion", 2, 2, K::Decimal},
    {"MinorVersion", 2, 2, K::Decimal},
    {"GlobalFlagsClear", 4, 4, K::Hex},
    {"GlobalFlagsSet", 4, 4, K::Hex},
    {"CriticalSectionDefaultTimeout", 4, 4, K::Decimal},
    {"DeCommitFreeBlockThreshold", W, W, K::Decimal},
    {"DeCommitTotalFreeThreshold", W, W, K::Decimal},
    {"LockPrefixTable", W, W, K::Address},
    {"MaximumAllocationSize", W, W, K::Decimal},
    {"VirtualMemoryThreshold", W, W, K::Decimal},
    {"ProcessHeapFlags", 4, 0, K::Hex},
    {"ProcessAffinityMask", W, W, K::Hex},
    {"ProcessHeapFlags", 0, 4, K::Hex},
    {"CSDVersion", 2, 2, K::Hex},
    {"DependentLoadFlags", 2, 2, K::Hex},
    {"EditList", W, W, K::Address},
    {"SecurityCookie", W, W, K::Address},
    {"SEHandlerTable", W, W, K::Address},
    {"SEHandlerCount", W, W, K::Decimal},
    {"GuardCFCheckFunctionPointer", W, W, K::Address},
    {"GuardCFDispatchFunctionPointer", W, W, K::Address},
    {"GuardCFFunctionTable", W, W, K::Address},
    {"GuardCFFunctionCount", W, W, K::Decimal},
    {"GuardFlags", 4, 4, K::GuardFlags},
    {"CodeIntegrityFlags", 2, 2, K::Hex},
    {"CodeIntegrityCatalog", 2, 2, K::Hex},
    {"CodeIntegrityCatalogOffset", 4, 4, K::Hex},
    {"CodeIntegrityReserved", 4, 4, K::Hex},
    {"GuardAddressTakenIatEntryTable", W, W, K::Address},
    {"GuardAddressTakenIatEntryCount", W, W, K::Decimal},
    {"GuardLongJumpTargetTable", W, W, K::Address},
    {"GuardLongJumpTargetCount", W, W, K::Decimal},
    {"DynamicValueRelocTable", W, W, K::Address},
    {"CHPEMetadataPointer", W, W, K::Address},
    {"GuardRFFailureRoutine", W, W, K::Address},
    {"GuardRFFailureRoutineFunctionPointer", W, W, K::Address},
    {"DynamicValueRelocTableOffset", 4, 4, K::Hex},
    {"DynamicValueRelocTableSection", 2, 2, K::Decimal},
    {"Reserved2", 2, 2, K::Hex},
    {"GuardRFVerifyStackPointerFunctionPointer", W, W, K::Address},
    {"HotPatchTableOffset", 4, 4, K::Hex},
    {"Reserved3", 4, 4, K::Hex},
    {"EnclaveConfigurationPointer", W, W, K::Address},
    {"VolatileMetadataPointer", W, W, K::Address},
    {"GuardEHContinuationTable", W, W, K::Address},
    {"GuardEHContinuationCount", W, W, K::Decimal},
    {"GuardXFGCheckFunctionPointer", W, W, K::Address},
    {"GuardXFGDispatchFunctionPointer", W, W, K::Address},
    {"GuardXFGTableDispatchFunctionPointer", W, W, K::Address},
    {"CastGuardOsDeterminedFailureMode", W, W, K::Address},
    {"GuardMemcpyFunctionPointer", W, W, K::Address},
};

constexpr uint32_t kCfFunctionTablePresent = 0x00000400;
constexpr int kStrideShift = 28;

uint64_t ReadValue(ByteView file, int64_t at, int64_t size) {
    switch (size) {
        case 2:
            return file.ReadOrZero<uint16_t>(at);
        case 4:
            return file.ReadOrZero<uint32_t>(at);
        default:
            return file.ReadOrZero<uint64_t>(at);
    }
}

}  // namespace

std::optional<uint64_t> LoadConfigDirectory::Value(std::string_view name) const {
    for (const LoadConfigField& f : fields)
        if (name == f.name) return f.value;
    return std::nullopt;
}

static ReaderRuns load_config_runs("load configuration");

LoadConfigDirectory ReadLoadConfig(const clsPE_Info& pe, ByteView file, Diagnostics* notes) {
    load_config_runs.Count();
    LoadConfigDirectory lc;
    auto note = [notes](std::string text, int64_t place) {
        if (notes) notes->Add(Diagnostic::Note(DiagnosticKind::Damage, std::move(text), place));
    };
    const uint32_t rva = pe.Directory_VA(pe::kLoadConfigDirectoryEntry);
    if (rva == 0) return lc;
    lc.directory_size = pe.Directory_Size(pe::kLoadConfigDirectoryEntry);
    lc.offset = pe.FindRvaOffset(rva);
    if (lc.offset < 0 || !file.Contains(lc.offset, 4)) {
        note("Load configuration directory at RVA " + Hex0x(rva) + " does not lie in the file",
             lc.offset < 0 ? -1 : lc.offset);
        lc.offset = -1;
        return lc;
    }
    lc.declared_size = file.ReadOrZero<uint32_t>(lc.offset);
    // The loader reads the structure by the size it declares; the data-directory
    // entry's size often says 64 for older loaders while the structure is larger.
    lc.covered = std::min<int64_t>(lc.declared_size, file.Size() - lc.offset);
    if (lc.covered < lc.declared_size)
        note("Load configuration directory runs past the end of the file", lc.offset);

    const bool plus = pe.IsPe32Plus();
    const int width = plus ? 8 : 4;
    int64_t at = 0;
    for (const FieldShape& shape : kShapes) {
        int size = plus ? shape.size64 : shape.size32;
        if (size == W) size = width;
        if (size == 0) continue;
        // Size is read whatever it says: it tells how much of the rest is there.
        if (at > 0 && at + size > lc.covered) break;
        lc.fields.push_back(
            {shape.name, at, size, shape.kind, ReadValue(file, lc.offset + at, size)});
        at += size;
    }

    // The safe exception handlers: RVAs of 4 bytes, in PE32 images only.
    const uint64_t se_table = lc.Value("SEHandlerTable").value_or(0);
    const uint64_t se_count = lc.Value("SEHandlerCount").value_or(0);
    if (!plus && se_table != 0 && se_count != 0) {
        const ImageAddress table = ImageAddressOf(pe, se_table, file.Size());
        const uint64_t most = static_cast<uint64_t>(file.Size() / 4);
        const uint64_t count = std::min(se_count, most);
        for (uint64_t i = 0; i < count && table.rva >= 0; ++i) {
            const int64_t slot = pe.FindRvaOffset(static_cast<uint64_t>(table.rva) + 4 * i);
            if (slot < 0 || !file.Contains(slot, 4)) break;
            lc.se_handlers.push_back(file.ReadOrZero<uint32_t>(slot));
            lc.se_handler_offsets.push_back(slot);
        }
        if (lc.se_handlers.size() < se_count) {
            lc.se_handlers_cut = true;
            note("SEHandlerTable: " + std::to_string(lc.se_handlers.size()) + " of " +
                     std::to_string(se_count) + " handlers lie in the file",
                 lc.offset);
        }
    }

    // The guard CF function table: RVAs, each followed by `stride` metadata bytes.
    const uint64_t flags = lc.Value("GuardFlags").value_or(0);
    lc.stride = static_cast<int>((flags >> kStrideShift) & 0xF);
    const uint64_t cf_table = lc.Value("GuardCFFunctionTable").value_or(0);
    const uint64_t cf_count = lc.Value("GuardCFFunctionCount").value_or(0);
    if (cf_table != 0 && cf_count != 0) {
        const int64_t entry = 4 + lc.stride;
        const ImageAddress table = ImageAddressOf(pe, cf_table, file.Size());
        const uint64_t most = static_cast<uint64_t>(file.Size() / entry);
        const uint64_t count = std::min(cf_count, most);
        for (uint64_t i = 0; i < count && table.rva >= 0; ++i) {
            const int64_t slot = pe.FindRvaOffset(static_cast<uint64_t>(table.rva) +
                                                  static_cast<uint64_t>(entry) * i);
            if (slot < 0 || !file.Contains(slot, entry)) break;
            lc.guard_functions.push_back({file.ReadOrZero<uint32_t>(slot), slot});
        }
        if (lc.guard_functions.size() < cf_count) {
            lc.guard_functions_cut = true;
            note("GuardCFFunctionTable: " + std::to_string(lc.guard_functions.size()) + " of " +
                     std::to_string(cf_count) + " functions lie in the file",
                 lc.offset);
        }
    }
    return lc;
}

std::string GuardFlagsText(uint32_t flags) {
    static constexpr FlagName kNames[] = {
        {0x00000100, "CF_INSTRUMENTED"},
        {0x00000200, "CFW_INSTRUMENTED"},
        {kCfFunctionTablePresent, "CF_FUNCTION_TABLE_PRESENT"},
        {0x00000800, "SECURITY_COOKIE_UNUSED"},
        {0x00001000, "PROTECT_DELAYLOAD_IAT"},
        {0x00002000, "DELAYLOAD_IAT_IN_ITS_OWN_SECTION"},
        {0x00004000, "CF_EXPORT_SUPPRESSION_INFO_PRESENT"},
        {0x00008000, "CF_ENABLE_EXPORT_SUPPRESSION"},
        {0x00010000, "CF_LONGJUMP_TABLE_PRESENT"},
        {0x00020000, "RF_INSTRUMENTED"},
        {0x00040000, "RF_ENABLE"},
        {0x00080000, "RF_STRICT"},
        {0x00100000, "RETPOLINE_PRESENT"},
        {0x00400000, "EH_CONTINUATION_TABLE_PRESENT"},
        {0x00800000, "XFG_ENABLED"},
        {0x01000000, "CASTGUARD_PRESENT"},
        {0x02000000, "MEMCPY_PRESENT"},
    };
    constexpr uint32_t kStrideMask = 0xFu << kStrideShift;
    std::string out = FlagNamesText(flags & ~kStrideMask, kNames);
    const uint32_t stride = flags >> kStrideShift;
    if (stride != 0) {
        if (!out.empty()) out += " | ";
        out += "STRIDE_" + std::to_string(stride);
    }
    return out;
}

std::string GuardFunctionFlagsText(uint8_t flags) {
    static constexpr FlagName kNames[] = {
        {0x01, "FID_SUPPRESSED"},
        {0x02, "EXPORT_SUPPRESSED"},
        {0x04, "FID_LANGEXCPTHANDLER"},
        {0x08, "FID_XFG"},
    };
    return FlagNamesText(flags, kNames);
}

}  // namespace ostrel
