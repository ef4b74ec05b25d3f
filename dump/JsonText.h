// Writing JSON text straight into a string: the dump of a large file holds hundreds
// of thousands of list fields, too many for a document tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::dump {

// Appends `text` as a JSON string; invalid UTF-8 becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
// Appends `value` in decimal, with no string made on the way.
void AppendDecimal(std::string& out, int64_t value);

}  // namespace ostrel::dump
