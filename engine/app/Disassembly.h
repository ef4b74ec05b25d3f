// Machine code as instructions (Capstone's decoders): the reader of code bytes for
// each architecture a PE file names, the starting points the file offers (entry
// point, exports, TLS callbacks) and the listing at an address of the loaded file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/Addresses.h"

namespace ostrel {

class ViewContext;
class RvaMap;

enum class CodeArch { X86_16, X86, X64, Arm, Thumb, Arm64 };

// "x86-16", "x86", "x64", "ARM", "Thumb", "ARM64".
const char* CodeArchName(CodeArch arch);

// Instructions listed at most in one listing, and the default.
inline constexpr size_t kMaxInstructions = 10000;
inline constexpr size_t kDefaultInstructions = 32;

struct CodeLine {
    uint64_t address = 0;  // a VA in a PE file, else the file offset
    int64_t offset = 0;    // of the first byte in the file
    std::vector<uint8_t> bytes;
    std::string mnemonic;
    std::string operands;
    // The address a direct jump, branch or call goes to (of the same kind as
    // `address`; in segmented code nothing when no byte of the file holds it).
    std::optional<uint64_t> target;
    // In segmented code (DOS, NE, LE/LX): the instruction's and the target's
    // segment:offset ("0001:0010") or object:offset ("0001:00001000").
    std::string place;
    std::string target_place;
    // The address a memory operand names by itself or relative to the instruction
    // pointer (x86: `[0x402000]`, x64: `[rip + 0x1000]`); a VA in a PE file.
    std::optional<uint64_t> reference;
    // What the target or the memory operand is (CodeNames): "KERNEL32.dll!ExitProcess"
    // for an import address table slot, an export's or symbol's name; empty for none.
    std::string name;
    // The addresses of the lines of the same listing that call or jump here.
    std::vector<uint64_t> callers;
};

// Decodes up to `count` instructions from `code`, whose first byte lies at address
// `address` and file offset `offset`. Bytes that are no instruction become a line
// of mnemonic ".byte" (one byte on x86, an instruction's width elsewhere) and the
// listing goes on behind them.
std::vector<CodeLine> DecodeInstructions(CodeArch arch, std::span<const uint8_t> code,
                                         uint64_t address, int64_t offset, size_t count);

// Decodes `code` as DecodeInstructions does, from its start to its end, and keeps
// the lines `keep` takes (called before a line's bytes, mnemonic and operands are
// filled in), at most `max` of them, in `out`; true when a line beyond them would
// have been kept.
bool SweepInstructions(CodeArch arch, std::span<const uint8_t> code, uint64_t address,
                       int64_t offset, const std::function<bool(const CodeLine&)>& keep, size_t max,
                       std::vector<CodeLine>& out);

// How many bytes from `rva` on (at most `max`) the loader places one after the
// other from file offset `offset` on: where a section's raw data ends.
int64_t ContiguousLength(const RvaMap& map, uint64_t rva, int64_t offset, int64_t max);

// The architecture of the loaded file's code: a PE file's machine (x86, x64, ARM,
// Thumb for ARMNT, ARM64), an ELF file's machine; 16-bit x86 for DOS and NE files,
// 32-bit x86 for the rest. Nothing for a PE or ELF machine the reader does not know.
std::optional<CodeArch> ArchOfFile(const ViewContext& ctx);

// Where code starts: the entry point, each export (forwarders left out), each TLS
// callback. In a DOS, NE or LE/LX program the entry point (CS:IP, the EIP object
// and offset) and the entry table's exports that lie in code, by file offset, or
// without them the first code segment or object ("Segment 1", "Object 1"); in any
// other file, or one whose code starts nowhere in the file, its first byte.
struct CodeStart {
    std::string name;  // "Entry point", "Export Name (ordinal 3)", "TLS callback 1"
    AddressKind kind = AddressKind::Va;
    uint64_t address = 0;
    std::string place;  // segment:offset or object:offset in segmented code
};
inline constexpr size_t kMaxCodeStarts = 65536;
std::vector<CodeStart> CodeStarts(const ViewContext& ctx);

// Why a file's code is not decoded: its machine has no decoder here.
inline constexpr const char* kNoDisassembler = "no disassembler for the machine of this file";

struct CodeListing {
    CodeArch arch = CodeArch::X86;
    // The file names its code by segment (DOS, NE) or object (LE/LX).
    bool segmented = false;
    std::vector<CodeLine> lines;
    // Why nothing is listed (an address no byte of the file lies at, an unknown
    // machine); empty when lines were decoded.
    std::string error;
};

// `count` instructions (at most kMaxInstructions) at `address` of kind `kind` in
// the loaded file, named and with their callers (NameLines): PE addresses are mapped to the file by
// the loader's rule (Convert); the code read ends at the end of the section's raw data. In a DOS,
// NE or LE/LX program a file offset in a segment or object is decoded as its
// flags say (16-bit or 32-bit) up to the end of its bytes in the file.
CodeListing Disassemble(const ViewContext& ctx, AddressKind kind, uint64_t address,
                        size_t count = kDefaultInstructions);

// The address as typed for a listing: "entry" for the entry point (in a file
// without one the first place code starts); in a PE file a value at or above the
// image base is a VA, one below it an RVA; in other files a file offset. Nothing for text
// ParseAddress does not take.
std::optional<std::pair<AddressKind, uint64_t>> ParseCodeAddress(const ViewContext& ctx,
                                                                 std::string_view text);

}  // namespace ostrel
