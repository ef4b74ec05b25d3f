#include "update/Http.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace ostrel {

namespace {

constexpr std::string_view kHttp = "http://";

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Fold(text[i]) != Fold(prefix[i])) return false;
    return true;
}

std::string_view TrimView(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    // A text made only of blanks gives an empty view.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string_view WithoutScheme(std::string_view url) {
    if (url.starts_with(kHttp)) url.remove_prefix(kHttp.size());
    return url;
}

// A port text: 1 to 65535 in decimal digits.
bool ParsePort(std::string_view text, uint16_t& port) {
    // Capping at five digits keeps the value from overflowing; "00080" passes while "000080" is
    // refused.
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

std::string TrimSpaces(std::string_view text) {
    return std::string(TrimView(text, " "));
}

std::string HostPart(std::string_view url) {
    const std::string trimmed = TrimSpaces(url);
    const std::string_view rest = WithoutScheme(trimmed);
    return std::string(rest.substr(0, rest.find('/')));
}

std::string RequestPath(std::string_view url, int access_type) {
    // Access type 1 puts the whole URL, as given, in the request line.
    if (access_type == 1) return std::string(url);
    const std::string_view rest = WithoutScheme(url);
    const size_t slash = rest.find('/');
    // A URL without a path requests "/".
    return slash == std::string_view::npos ? std::string("/") : std::string(rest.substr(slash));
}

ConnectTarget ConnectTargetOf(std::string_view host_part) {
    ConnectTarget target;
    target.host = std::string(host_part);
    // A bracketed address gives the host without brackets and port 80 unless a valid ":port"
    // follows; anything else after "]" leaves the whole text as the host.
    if (host_part.starts_with('[')) {
        const size_t close = host_part.find(']');
        if (close == std::string_view::npos) return target;
        const std::string_view after = host_part.substr(close + 1);
        uint16_t port = 80;
        if (after.empty() || (after.front() == ':' && ParsePort(after.substr(1), port))) {
            target.host = std::string(host_part.substr(1, close - 1));
            target.port = port;
        }
        return target;
    }
    const size_t colon = host_part.rfind(':');
    uint16_t port = 80;
    // One colon only: more make an IPv6 address without brackets.
    if (colon != std::string_view::npos && host_part.find(':') == colon &&
        ParsePort(host_part.substr(colon + 1), port)) {
        target.host = std::string(host_part.substr(0, colon));
        target.port = port;
    }
    return target;
}

std::string RequestText(std::string_view path, std::string_view host_part,
                        std::string_view user_agent, int64_t resume_start) {
    std::string out;
    auto line = [&out](std::string_view a, std::string_view b = {}) {
        out += a;
        out += b;
        out += "\r\n";
    };
    out += "GET ";
    out += path;
    out += " HTTP/1.0\r\n";
    line(
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/vnd.ms-powerpoint, application/vnd.ms-excel, application/msword, "
        "application/x-shockwave-flash, */*");
    line("Referer: ", host_part);
    line("User-Agent: ", user_agent);
    // An open-ended range, e.g. "bytes=1500-", asks for the rest of the file.
    if (resume_start > 0) line("Range: bytes=" + std::to_string(resume_start) + "-");
    line("Host: ", host_part);
    // The empty line ends the request header.
    line("");
    return out;
}

std::string UserAgentText(std::string_view version, std::string_view computer) {
    return "(Quarn Ostrel " + std::string(version) + " - " + std::string(computer) + ")";
}

std::string HeaderValue(std::string_view header, std::string_view name) {
    if (name.empty()) return {};
    // A header without any CRLF yields no fields at all.
    size_t pos = header.find("\r\n");  // the status line names no field
    while (pos != std::string_view::npos) {
        pos += 2;
        size_t end = header.find("\r\n", pos);
        const std::string_view line =
            header.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (StartsWithNoCase(line, name)) {
            std::string_view rest = TrimView(line.substr(name.size()), " \t");
            // The colon must follow the name after optional blanks, so "Content-LengthX: 5" does
            // not match "Content-Length"; the first matching line wins.
            if (rest.starts_with(':')) return std::string(TrimView(rest.substr(1), " \t"));
        }
        pos = end;
    }
    return {};
}

int64_t LeadingNumber(std::string_view text) {
    text = TrimView(text, " \t");
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Digits are read until the first non-digit and clamped at INT32_MAX: "123abc" gives 123,
        // an empty text 0.
        value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
    }
    return value;
}

bool ContainsNoCase(std::string_view text, std::string_view what) {
    // An empty text is found in any text.
    if (what.empty()) return true;
    for (size_t i = 0; i + what.size() <= text.size(); ++i)
        if (StartsWithNoCase(text.substr(i), what)) return true;
    return false;
}

std::string ComputerName() {
    char buffer[256] = {};
    // Passing one byte less than the buffer keeps its last zero as a terminator even when the name
    // is cut short.
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return "n/a";
    std::string name;
    for (const char* p = buffer; *p && name.size() < 15; ++p)
        name += (*p > ' ' && *p < 0x7F) ? *p : '?';
    return name;
}

}  // namespace ostrel
