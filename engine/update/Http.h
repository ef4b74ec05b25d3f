// The text side of the HTTP/1.0 client of the update check: addresses, the request
// and the response header. Pure functions over text, so they can be tested and
// fuzzed without a network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// Text without spaces at both ends.
std::string TrimSpaces(std::string_view text);

// The host part of an address: without spaces at both ends and without a leading
// "http://" (exact letter case), the text before the first "/" (all of it when there
// is none). It may carry a port ("localhost:8080").
std::string HostPart(std::string_view url);

// The path of the request line: with `access_type` 1 (through a proxy that wants the
// full address) the address unchanged; otherwise the address without a leading
// "http://" from the first "/" on, or "/" when there is none.
std::string RequestPath(std::string_view url, int access_type);

// Where to connect for a host part: the name and the port after a ":" (80 when none
// is given). A port that is not a number from 1 to 65535 leaves the whole text as
// the name, which then cannot be resolved. "[::1]:8080" names an IPv6 address.
struct ConnectTarget {
    std::string host;
    uint16_t port = 80;
};
ConnectTarget ConnectTargetOf(std::string_view host_part);

// The request, every line ended by CR LF: the GET line, Accept, Referer, User-Agent,
// Range when `resume_start` > 0, Host and the empty line.
std::string RequestText(std::string_view path, std::string_view host_part,
                        std::string_view user_agent, int64_t resume_start);

// "(Quarn Ostrel <version> - <computer>)".
std::string UserAgentText(std::string_view version, std::string_view computer);

// The value of header field `name` in `header`: the first line that starts with the
// name (letter case ignored) followed by ":"; the text after the colon up to the
// line's CR LF without spaces at both ends. Empty when no line names it. The status
// line is not a field.
std::string HeaderValue(std::string_view header, std::string_view name);

// The numeric value of a text as the leading decimal digits after spaces give it,
// at most 2^31 - 1; 0 without digits.
int64_t LeadingNumber(std::string_view text);

// True when `text` contains `what`, ASCII letter case ignored.
bool ContainsNoCase(std::string_view text, std::string_view what);

// The machine's name for the user agent: at most 15 characters, printable ASCII only;
// "n/a" when the platform gives none.
std::string ComputerName();

}  // namespace ostrel
