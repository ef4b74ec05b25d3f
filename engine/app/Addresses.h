// The three ways to name a byte of a PE file — its file offset, its relative
// virtual address and its virtual address — converted into one another by the
// loader's rule (RvaMap), for the window's go-to dialog and the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class ViewContext;

enum class AddressKind { FileOffset, Rva, Va };

struct AddressConversion {
    // Each address the value has; absent where it has none (an RVA no section
    // holds has no file offset, an offset past every section no RVA).
    std::optional<uint64_t> offset, rva, va;
    // The offset lies in the file image (the pane can show it).
    bool in_file = false;
    // "RVA 0x1000 → file offset 0x400 → VA 0x401000", the given kind first;
    // "not mapped" in place of an address the value has none of.
    std::string text;
};

// An address as typed: decimal, or hexadecimal after "0x" (blanks around it are
// ignored); nothing for anything else or a value beyond 64 bits.
std::optional<uint64_t> ParseAddress(std::string_view text);

// Whether RVAs and VAs mean anything for the loaded file (a PE file).
bool HasVirtualAddresses(const ViewContext& ctx);

// Converts `value`, of kind `kind`, into the other two. In a file that is not a
// PE file only file offsets exist.
AddressConversion Convert(const ViewContext& ctx, AddressKind kind, uint64_t value);

}  // namespace ostrel
