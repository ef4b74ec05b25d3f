// Shared formatting helpers: format names, padding, text extraction, flags and
// binary digits. Stateless; the name tables live in NameTables.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/AnsiText.h"

namespace ostrel {

// Name of a format code or an optional-header magic. `dot_net` selects the
// .NET name of a PE32 magic (the loaded file has a CLI header).
std::string FormatName(int64_t value, bool dot_net = false);

// The last `width` characters of `width` zeros followed by `text`.
std::string PadZeros(std::string_view text, int width);
// The text up to its first NUL.
std::string CutAtNull(std::string_view text);
// 1-based position of the last occurrence of `part` starting at or before `start`
// (default: the end); 0 when none.
size_t FindLast(std::string_view text, std::string_view part,
                size_t start = std::string_view::npos);

// A NUL-terminated 8-bit string starting at `offset` of `bytes`. With n == 0 the
// string is returned and n becomes its length; with n > 0 the result has exactly n
// characters: the string (at most n of them) padded with NULs.
std::string AnsiTextAt(std::span<const uint8_t> bytes, size_t offset, int& n,
                       const AnsiCodec& codec = AnsiCodec::Default());

// The first n - 1 bytes as little-endian UTF-16 in n blanks, trimmed; empty when
// n <= 0 or the first unit is zero.
std::string TextFromUnicodeBytes(std::span<const uint8_t> bytes, int n);
// The bytes up to the first zero as 8-bit text, trimmed.
std::string TextFromAnsiBytes(std::span<const uint8_t> bytes,
                              const AnsiCodec& codec = AnsiCodec::Default());

// Replaces every occurrence of `part`, continuing behind each replacement.
std::string ReplaceAllText(std::string_view text, std::string_view part,
                           std::string_view replacement, bool ignore_case = false);

// True when any bit of `flag` is set in `value`; those bits are then cleared.
bool TestFlag(uint32_t& value, uint32_t flag);
bool TestFlag(uint64_t& value, uint64_t flag);

// Binary digits of `value`, most significant first, padded with zeros to `count`.
std::string BinaryText(uint64_t value, int count);
// Characters 8 to 1 of `text`.
std::string ReverseEight(std::string_view text);

// The platform folders used for module look-ups. Environment variables
// OSTREL_WINDOWS_DIR and OSTREL_SYSTEM_DIR override `configured` (a setting);
// without either, the folders of the Wine prefix ($WINEPREFIX or ~/.wine).
std::string WindowsFolder(std::string_view configured = {});
std::string SystemFolder(std::string_view configured_windows = {});

}  // namespace ostrel
