// What the bytes of an overlay are, told by the magic at their start: archives and
// installer data appended to a program, a signature outside the certificate table,
// text, or zeros.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ostrel {

// A short name of what `bytes` hold ("ZIP archive", "zero padding", ...), or
// "unknown" when nothing is recognised.
std::string OverlayKind(std::span<const uint8_t> bytes);

}  // namespace ostrel
