// The TLS directory of a PE file: its fields and the callbacks the loader calls
// before the entry point (an array of VAs in the image, ended by a zero entry).
#pragma once

#include <cstdint>
#include <vector>

#include "core/ByteView.h"

namespace ostrel {

class clsPE_Info;
class Diagnostics;

namespace pe {
// The data-directory entry of the TLS directory, and its fields; the four
// addresses are 4 bytes wide in PE32 and 8 in PE32+ (`width`).
inline constexpr int64_t kTlsDirectoryEntry = 9;
inline constexpr int64_t TlsDirectorySize(int64_t width) {
    return 4 * width + 8;
}
}  // namespace pe

struct TlsCallback {
    uint64_t va = 0;
    int64_t rva = -1;          // -1 outside the image
    int64_t offset = -1;       // the callback's file offset; -1 where nothing maps it
    int64_t slot_offset = -1;  // where the entry of the array lies in the file
};

struct TlsDirectory {
    int64_t offset = -1;    // of the directory in the file; -1 where nothing maps it
    bool complete = false;  // all of it lies in the file (else no field was read)
    int64_t width = 4;
    uint64_t start_address_of_raw_data = 0;
    uint64_t end_address_of_raw_data = 0;
    uint64_t address_of_index = 0;
    uint64_t address_of_callbacks = 0;
    uint32_t size_of_zero_fill = 0;
    uint32_t characteristics = 0;
    std::vector<TlsCallback> callbacks;
    // The callback array reaches the end of the file, or an address nothing maps,
    // before its zero entry: the callbacks read are those before that point.
    bool callbacks_cut = false;
};

// Reads the TLS directory of the data-directory table; a directory entry of 0
// gives a directory with offset -1. What cannot be read is recorded in `notes`
// when given (the tree builder reads with notes, the views without).
TlsDirectory ReadTlsDirectory(const clsPE_Info& pe, ByteView file, Diagnostics* notes);

}  // namespace ostrel
