// `ostrel-dump --find`: every place a byte pattern occurs in the loaded file, with
// the RVA and section of each in a PE file; and `--view KEY --format`: a node's
// lists through the list exporters.
#pragma once

#include <cstddef>
#include <ostream>

#include "core/BytePattern.h"
#include "core/ListExport.h"

namespace ostrel {
class Context;
class DetailList;
}  // namespace ostrel

namespace ostrel::dump {

// The most matches --find lists; a note on stderr tells when there are more.
inline constexpr size_t kMaxFindMatches = 100000;

// Offset, RVA and section of each match as TSV under a header line (RVA and section
// empty where the file has none), or with `json` an object with the pattern's
// bytes, the matches and whether the list stopped at `limit`. Returns whether it did.
bool PrintFinds(const Context& ctx, const BytePattern& pattern, size_t limit, bool json,
                std::ostream& out);

// A node's detail list and field view (either may be absent) in `format`: TSV and CSV
// as --view lays them out ("== Fields ==" before the field view), JSON as one object
// with the members "list" and "fields" for those the node has.
void PrintViewAs(const DetailList* list, const DetailList* fields, ListFormat format,
                 std::ostream& out);

}  // namespace ostrel::dump
