// The load-configuration directory of a PE file: the fields its stored Size
// covers (the structure grew with every toolchain; a file declares which version
// it holds by that size), the safe exception handlers of a PE32 image and the
// guard CF function table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteView.h"

namespace ostrel {

class clsPE_Info;
class Diagnostics;

namespace pe {
inline constexpr int64_t kLoadConfigDirectoryEntry = 10;
}  // namespace pe

// How a field's value reads.
enum class LoadConfigKind {
    Decimal,     // a size or count
    Hex,         // flags or a number without further meaning
    Address,     // a VA in the image
    Time,        // seconds since 1970
    GuardFlags,  // GuardFlags (GuardFlagsText)
};

struct LoadConfigField {
    const char* name = "";
    int64_t offset = 0;  // from the start of the directory
    int64_t size = 0;
    LoadConfigKind kind = LoadConfigKind::Hex;
    uint64_t value = 0;
};

// An entry of the guard CF function table: an RVA followed by `stride` bytes of
// metadata.
struct GuardCfFunction {
    uint32_t rva = 0;
    int64_t offset = 0;  // of the entry in the file
};

struct LoadConfigDirectory {
    int64_t offset = -1;                  // of the directory in the file; -1 where nothing maps it
    uint32_t declared_size = 0;           // the first DWORD
    uint32_t directory_size = 0;          // the data-directory entry's Size
    int64_t covered = 0;                  // bytes read: min(declared, what the file holds)
    std::vector<LoadConfigField> fields;  // every field wholly inside `covered`

    // SEHandlerTable of a PE32 image: RVAs of the handlers, and where each lies.
    std::vector<uint32_t> se_handlers;
    std::vector<int64_t> se_handler_offsets;
    bool se_handlers_cut = false;  // fewer than SEHandlerCount lie in the file

    int stride = 0;  // metadata bytes behind each guard CF function's RVA
    std::vector<GuardCfFunction> guard_functions;
    bool guard_functions_cut = false;  // fewer than GuardCFFunctionCount lie in the file

    // The value of the field named `name` when the directory covers it.
    std::optional<uint64_t> Value(std::string_view name) const;
};

// Reads the directory of the data-directory table (offset -1 for an entry of 0).
// What cannot be read is recorded in `notes` when given.
LoadConfigDirectory ReadLoadConfig(const clsPE_Info& pe, ByteView file, Diagnostics* notes);

// The names of GuardFlags' bits ("CF_INSTRUMENTED | CF_FUNCTION_TABLE_PRESENT"),
// with the function-table stride of the top four bits ("STRIDE_1").
std::string GuardFlagsText(uint32_t flags);
// The names of a guard CF function's metadata byte ("FID_SUPPRESSED").
std::string GuardFunctionFlagsText(uint8_t flags);

}  // namespace ostrel
