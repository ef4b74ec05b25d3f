// Undecoration of names decorated in the Microsoft C++ scheme, in the form of a
// complete declaration ("?foo@@YAHH@Z" gives "int __cdecl foo(int)").
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Names longer than this are left as they are: the compiler hashes longer ones,
// and the demangler recurses over the name.
inline constexpr size_t kMaxDecoratedNameLength = 4096;

// The declaration text of a decorated name; any other name (plain C names,
// Itanium-style names, names the demangler rejects) comes back unchanged.
std::string UndecorateName(std::string_view name);

}  // namespace ostrel
