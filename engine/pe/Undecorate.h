// Undecoration of names decorated in the Microsoft C++ scheme, in the form of a
// complete declaration ("?foo@@YAHH@Z" gives "int __cdecl foo(int)").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Names longer than this are left as they are: the compiler hashes longer ones,
// and the demangler recurses over the name.
inline constexpr size_t kMaxDecoratedNameLength = 4096;

// An undecoration longer than this is not shown: the decorated name stays.
inline constexpr size_t kMaxUndecoratedLength = size_t{64} << 10;

// An upper bound of the length of a name's undecoration. Back references let a few
// hundred characters of a decorated name stand for gigabytes of text: the bound
// doubles at every digit, which may be one.
size_t UndecoratedLengthBound(std::string_view name);

// The declaration text of a decorated name; any other name (plain C names,
// Itanium-style names, names the demangler rejects, names whose undecoration is
// longer than kMaxUndecoratedLength) comes back unchanged.
std::string UndecorateName(std::string_view name);

// Undecorates `names` in place, as UndecorateName does, within `budget` bytes of
// undecorated text in all: the names past the point where it runs out stay as they
// are. Names whose bound is small are undecorated on every core; the others in a
// child process that is ended when a name takes longer than a moment, so a hostile
// name costs a bounded time and space (it and the names after it stay as they are).
void UndecorateNames(std::vector<std::string>& names, size_t budget);

}  // namespace ostrel
