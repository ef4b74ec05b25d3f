// The exception directory: the function table the unwinder searches, in the
// layout of the machine (12-byte entries on x64, 8-byte entries on ARM64).
#include <algorithm>

#include "core/Diagnostics.h"
#include "core/ReadOnce.h"
#include "core/Text.h"
#include "pe/ImageDirectories.h"

namespace ostrel {

int64_t RuntimeFunctionSize(uint16_t machine) {
    if (machine == kMachineAmd64) return 12;
    if (machine == kMachineArm64) return 8;
    return 0;
}

static ReaderRuns exception_runs("exception table");

std::vector<RuntimeFunction> ReadRuntimeFunctions(const clsPE_Info& pe, ByteView file,
                                                  Diagnostics* diagnostics) {
    exception_runs.Count();
    std::vector<RuntimeFunction> functions;
    const int64_t entry_size = RuntimeFunctionSize(pe.MachineValue());
    if (entry_size == 0 || pe.Directory_Count() < pe::kExceptionDirectory) return functions;
    const uint32_t address = pe.Directory_VA(pe::kExceptionDirectory);
    const uint32_t size = pe.Directory_Size(pe::kExceptionDirectory);
    if (address == 0) return functions;
    // Entries are converted one by one (a table may cross a section's end); no
    // more than the file can hold are read.
    const int64_t count = std::min<int64_t>(size / entry_size, file.Size() / entry_size);
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t rva = uint64_t{address} + static_cast<uint64_t>(i * entry_size);
        const int64_t at = pe.FindRvaOffset(rva);
        if (at < 0 || !file.Contains(at, entry_size)) {
            if (diagnostics)
                diagnostics->Add(Diagnostic::Note(
                    DiagnosticKind::Damage, "Exception directory: entry " + std::to_string(i) +
                                                " at RVA 0x" + Hex(rva) + " is not in the file; " +
                                                std::to_string(i) + " of " + std::to_string(count) +
                                                " entries read"));
            break;
        }
        RuntimeFunction f;
        f.offset = at;
        f.begin = file.ReadOrZero<uint32_t>(at);
        if (entry_size == 12) {
            f.end = file.ReadOrZero<uint32_t>(at + 4);
            f.unwind = file.ReadOrZero<uint32_t>(at + 8);
        } else {
            f.unwind = file.ReadOrZero<uint32_t>(at + 4);
        }
        functions.push_back(f);
    }
    return functions;
}

}  // namespace ostrel
