// Names and references in the code of a PE file: what a call, a jump or a memory
// operand reaches (an import address table slot as "KERNEL32.dll!ExitProcess", an
// export, a COFF function symbol, the entry point, a TLS callback), which lines of
// a listing call or jump to each of its lines, and every instruction of the file's
// code that uses an address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/Disassembly.h"

namespace ostrel {

class ViewContext;

class CodeNames {
  public:
    // The names of the loaded file's addresses (none in a file that is not a PE
    // file): the slots of the import address tables (delay-load ones too), and the
    // places code starts, an
    // export's name chosen before a COFF symbol's, before "entry point" and
    // "TLS callback N".
    explicit CodeNames(const ViewContext& ctx);
    // What the line's direct target is called, or else the slot or place its
    // memory operand names; empty for nothing known.
    std::string Of(const CodeLine& line) const;
    // The name of a VA: a slot's, else a code place's; nullptr for none.
    const std::string* Find(uint64_t va) const;

  private:
    std::unordered_map<uint64_t, std::string> code_, slots_;
};

// Names each line of a listing of the loaded file (CodeLine::name, PE files only)
// and gives each the addresses of the lines of the same listing that call or
// jump to it (CodeLine::callers).
void NameLines(const ViewContext& ctx, std::vector<CodeLine>& lines);

// The instructions of the loaded PE file's code (each executable section decoded
// from its start, one instruction after the other) that call or jump to an
// address or name it in a memory operand; at most kMaxReferences of them.
inline constexpr size_t kMaxReferences = 10000;
struct CodeReferences {
    uint64_t va = 0;
    std::string name;  // what the address is called, when it has a name
    std::vector<CodeLine> lines;
    bool capped = false;  // there are more than kMaxReferences
    std::string error;    // why none were looked for
};
CodeReferences FindReferences(const ViewContext& ctx, AddressKind kind, uint64_t address);

// The VA of the import address table slot of "MODULE!FUNCTION" (the module's
// letter case ignored; a delay-load import's slot too); nothing when the file
// imports no such function.
std::optional<uint64_t> ImportSlotByName(const ViewContext& ctx, std::string_view text);
// The slot of the function on row `row` of the detail list shown, when it is the
// function list of an imported module of a PE file.
std::optional<uint64_t> ImportSlotOfRow(const ViewContext& ctx, size_t row);

}  // namespace ostrel
