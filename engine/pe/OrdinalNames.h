// Names of functions that modules often import by ordinal only, for the few
// modules whose ordinals are published and stable.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel {

// The function `module` (any case, with its extension) exports at `ordinal`;
// nothing for an ordinal or a module without a known name.
const char* OrdinalImportName(std::string_view module, uint32_t ordinal);

}  // namespace ostrel
