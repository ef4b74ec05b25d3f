#include "core/Helpers.h"

#include <algorithm>
#include <cstdlib>

#include "core/Text.h"

namespace ostrel {

std::string FormatName(int64_t value, bool dot_net) {
    switch (value) {
        case 263:
            return "ROM";
        case 267:
            return dot_net ? "PE32 .Net Assembly" : "PE32 - Portable Executable 32bit";
        case 523:
            return "PE32+(PE64) - Portable Executable 64bit";
        case 17740:
            return "LE - Windows virtual device driver (VxD) linear executable";
        case 17742:
            return "NE - Windows or OS/2 1.x segmented new executable";
        case 17744:
            return "PE - Portable Executable";
        case 17791:
        case 1179403647:
            return "Linux ELF";
        case 22604:
            return "LX - OS/2 linear executable";
        case 23117:
            return "DOS executable";
        default:
            return "<unknown>";
    }
}

std::string PadZeros(std::string_view text, int width) {
    if (width <= 0) return {};
    std::string padded(static_cast<size_t>(width), '0');
    padded += text;
    return padded.substr(padded.size() - static_cast<size_t>(width));
}

std::string CutAtNull(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

size_t FindLast(std::string_view text, std::string_view part, size_t start) {
    if (part.empty() || text.size() < part.size()) return 0;
    size_t p = std::min(start == std::string_view::npos ? text.size() : start, text.size());
    for (; p >= 1; --p) {
        if (p - 1 + part.size() <= text.size() && text.compare(p - 1, part.size(), part) == 0)
            return p;
    }
    return 0;
}

std::string AnsiTextAt(std::span<const uint8_t> bytes, size_t offset, int& n,
                       const AnsiCodec& codec) {
    if (offset > bytes.size()) offset = bytes.size();
    const auto rest = bytes.subspan(offset);
    const size_t len = static_cast<size_t>(std::find(rest.begin(), rest.end(), 0) - rest.begin());
    if (n <= 0) {
        n = static_cast<int>(len);
        return codec.Decode(rest.first(len));
    }
    std::string out = codec.Decode(rest.first(std::min(len, static_cast<size_t>(n))));
    const size_t chars = std::min(len, static_cast<size_t>(n));
    out.append(static_cast<size_t>(n) - chars, '\0');
    return out;
}

std::string TextFromUnicodeBytes(std::span<const uint8_t> bytes, int n) {
    if (n <= 0) return {};
    if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == 0) return {};
    if (bytes.empty()) return {};
    // n blanks receive the first n - 1 bytes; for an even n the last unit copied keeps
    // only its low byte (the high byte of the blank behind it is zero).
    std::u16string units(static_cast<size_t>(n), u' ');
    const size_t copy = std::min(static_cast<size_t>(n - 1), bytes.size());
    for (size_t i = 0; i < copy; ++i) {
        char16_t& u = units[i / 2];
        if (i % 2 == 0)
            u = static_cast<char16_t>((u & 0xFF00) | bytes[i]);
        else
            u = static_cast<char16_t>((u & 0x00FF) | bytes[i] << 8);
    }
    if (copy % 2 == 1) units[copy / 2] &= 0x00FF;
    const size_t first = units.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    const size_t last = units.find_last_not_of(u' ');
    return Utf16ToUtf8(std::u16string_view(units).substr(first, last - first + 1));
}

std::string TextFromAnsiBytes(std::span<const uint8_t> bytes, const AnsiCodec& codec) {
    if (bytes.size() <= 1) return {};
    const size_t len =
        static_cast<size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
    return TrimBlanks(codec.Decode(bytes.first(len)));
}

std::string ReplaceAllText(std::string_view text, std::string_view part,
                           std::string_view replacement, bool ignore_case) {
    if (text.empty() || part.empty()) return std::string(text);
    // One pass: matches are sought in the original text only (never inside a
    // replacement), so the result is built piece by piece.
    const std::string needle = ignore_case ? AsciiLower(part) : std::string(part);
    const std::string lowered = ignore_case ? AsciiLower(text) : std::string();
    const std::string_view hay = ignore_case ? std::string_view(lowered) : text;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (;;) {
        const size_t pos = hay.find(needle, from);
        if (pos == std::string_view::npos) break;
        out.append(text.substr(from, pos - from));
        out.append(replacement);
        from = pos + part.size();
    }
    out.append(text.substr(from));
    return out;
}

bool TestFlag(uint32_t& value, uint32_t flag) {
    if ((value & flag) == 0) return false;
    value &= ~flag;
    return true;
}

bool TestFlag(uint64_t& value, uint64_t flag) {
    if ((value & flag) == 0) return false;
    value &= ~flag;
    return true;
}

std::string BinaryText(uint64_t value, int count) {
    std::string digits;
    for (; value != 0; value >>= 1)
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 1)));
    if (static_cast<int>(digits.size()) < count)
        digits.insert(0, static_cast<size_t>(count) - digits.size(), '0');
    return digits;
}

std::string ReverseEight(std::string_view text) {
    std::string out;
    for (size_t i = std::min<size_t>(8, text.size()); i-- > 0;)
        out += text[i];
    return out;
}

namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}
std::string StripSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}
}  // namespace

std::string WindowsFolder(std::string_view configured) {
    if (auto env = Env("OSTREL_WINDOWS_DIR"); !env.empty()) return StripSlash(env);
    if (!configured.empty()) return StripSlash(std::string(configured));
    std::string prefix = Env("WINEPREFIX");
    if (prefix.empty()) prefix = Env("HOME") + "/.wine";
    return StripSlash(prefix) + "/drive_c/windows";
}

std::string SystemFolder(std::string_view configured_windows) {
    if (auto env = Env("OSTREL_SYSTEM_DIR"); !env.empty()) return StripSlash(env);
    return WindowsFolder(configured_windows) + "/system32";
}

}  // namespace ostrel
