// Passes over the whole loaded file: its strings and its entropy block by block,
// each with the parts of the file named (a PE file's sections by their raw data,
// its overlay; nothing in other files).
#pragma once

#include <cstddef>
#include <vector>

#include "core/EntropyBlocks.h"
#include "core/FileStrings.h"

namespace ostrel {

class ViewContext;

// The sections' raw data (in table order, cut at the end of the file) and the
// overlay's parts ("Overlay") of a PE file; empty for other files.
std::vector<NamedRange> FileParts(const ViewContext& ctx);

StringScan FileStrings(const ViewContext& ctx, size_t min_length = kDefaultMinStringLength);
EntropyBlocks FileEntropy(const ViewContext& ctx, size_t blocks = kDefaultEntropyBlocks);

}  // namespace ostrel
