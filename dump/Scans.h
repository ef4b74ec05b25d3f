// The whole-file passes on the command line: strings (--strings), a disassembly
// listing (--disasm), the references to an address (--xrefs) and the entropy
// blocks (--entropy), as text or JSON.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace ostrel {
class Context;
}

namespace ostrel::dump {

// Offset, encoding, section and text of each string, TAB-separated under a header
// line; with `json` an array of objects.
void PrintStrings(const Context& ctx, size_t min_length, bool json, std::ostream& out);

// The listing at `address` (as ParseCodeAddress takes it): address, bytes,
// mnemonic, operands and target TAB-separated under a header line; with `json` an
// object with the architecture, the starting points and the lines. False (and the
// reason in `error`) when the address is not one or nothing could be listed.
bool PrintDisassembly(const Context& ctx, const std::string& address, size_t count, bool json,
                      std::ostream& out, std::string& error);

// Every instruction of a PE file's code that calls or jumps to `address` (as
// ParseCodeAddress takes it, or MODULE!FUNCTION for an import's slot) or names it
// in a memory operand, as PrintDisassembly lists lines; with `json` an object
// with the address, its name and the lines. False (and the reason in `error`)
// when nothing could be looked for; true with a note in `error` when the lines
// were capped.
bool PrintReferences(const Context& ctx, const std::string& address, bool json, std::ostream& out,
                     std::string& error);

// Offset, size, entropy and the part holding its start of each block; with `json`
// an object with the block size, the blocks and the parts.
void PrintEntropy(const Context& ctx, bool json, std::ostream& out);

}  // namespace ostrel::dump
