// Digests of a PE file that identify it or parts of it elsewhere: plain hashes of
// its bytes, the import hash, the Rich header's hash, the Authenticode hash (the
// file without its checksum, security directory entry and certificate table) and
// a context-triggered piecewise (fuzzy) hash.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/DetailList.h"
#include "core/FileDigests.h"

namespace ostrel {

class clsPE_Info;
class ReadContext;

// The digest of the bytes of `ranges` of `image` with the named message digest
// ("md5", "sha1", "sha256", ...); empty for an unknown name. Ranges are clipped to
// the image.
std::vector<uint8_t> DigestOf(std::string_view algorithm, std::span<const uint8_t> image,
                              const std::vector<ByteRange>& ranges);
std::string DigestHex(std::string_view algorithm, std::span<const uint8_t> image,
                      const std::vector<ByteRange>& ranges);
std::string LowerHex(std::span<const uint8_t> bytes);

// The name of an imported function known only by its ordinal, for the import hash
// (lower-case module name with its extension; empty when the ordinal has no known
// name, which then reads "ord<N>").
using OrdinalNameLookup = std::function<std::string(std::string_view module, uint32_t ordinal)>;
// The look-up the import hash uses by default: the published ordinal tables of
// ws2_32, wsock32 and oleaut32.
std::string KnownOrdinalName(std::string_view module, uint32_t ordinal);

// The import hash: MD5 of "module.function" for every import in table order,
// comma-separated, module names lower-cased without a .dll/.ocx/.sys extension and
// function names lower-cased; empty without imports.
std::string ImportHash(const clsPE_Info& pe, const OrdinalNameLookup& lookup = KnownOrdinalName);
// The string the import hash digests.
std::string ImportHashText(const clsPE_Info& pe,
                           const OrdinalNameLookup& lookup = KnownOrdinalName);

// The parts of the file the Authenticode hash covers, in file order: everything
// except the optional header's checksum, the security directory entry and the
// certificate table.
std::vector<ByteRange> AuthentihashRanges(const clsPE_Info& pe, int64_t file_size);

// The fuzzy hash of `bytes` ("blocksize:hash:hash"); empty when it cannot be made.
std::string FuzzyHash(std::span<const uint8_t> bytes);

// Makes the facts `wanted` (digest::k... bits) of `image` into `out` in one walk over
// the bytes, spread over the cores; `signed_parts` are the Authenticode hash's parts.
void MakeFileDigests(std::span<const uint8_t> image, const std::vector<ByteRange>& signed_parts,
                     unsigned wanted, FileDigests& out);
// The facts `wanted` of the file loaded in `ctx`, each made once per load (the
// Authenticode digests need `pe`).
FileDigests WholeFileDigests(const ReadContext& ctx, const clsPE_Info* pe, unsigned wanted);
// The Authenticode hash of the loaded file with the named digest, from the same walk
// for SHA-1 and SHA-256.
std::string LoadedAuthentihash(const ReadContext& ctx, const clsPE_Info& pe,
                               std::string_view algorithm);

}  // namespace ostrel
