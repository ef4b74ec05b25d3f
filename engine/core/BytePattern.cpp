#include "core/BytePattern.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ostrel {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsAsciiLetter(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

std::optional<BytePattern> ParseHex(std::string_view text, std::string& error) {
    BytePattern p;
    size_t i = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        // One token: the characters up to the next separator.
        size_t end = i;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        std::string_view token = text.substr(i, end - i);
        i = end;
        if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
            token.remove_prefix(2);
        if (token == "?") {
            p.bytes.push_back(0);
            p.match.push_back(BytePattern::Match::Any);
            continue;
        }
        for (const char c : token)
            if (c != '?' && HexDigit(c) < 0) {
                error = std::string("\"") + c + "\" is not a hex digit or ?";
                return std::nullopt;
            }
        if (token.size() % 2) {
            error = "odd number of hex digits in \"" + std::string(token) + "\"";
            return std::nullopt;
        }
        for (size_t k = 0; k < token.size(); k += 2) {
            const char a = token[k], b = token[k + 1];
            if (a == '?' && b == '?') {
                p.bytes.push_back(0);
                p.match.push_back(BytePattern::Match::Any);
            } else if (a == '?' || b == '?') {
                error = "a wildcard stands for a whole byte (\"??\"), not half of one: \"" +
                        std::string(token.substr(k, 2)) + "\"";
                return std::nullopt;
            } else {
                p.bytes.push_back(static_cast<uint8_t>(HexDigit(a) * 16 + HexDigit(b)));
                p.match.push_back(BytePattern::Match::Exact);
            }
        }
    }
    return p;
}

// The code points of UTF-8 text; false for a malformed sequence.
bool DecodeUtf8(std::string_view text, std::vector<uint32_t>& out) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

void AddByte(BytePattern& p, uint8_t byte, bool fold) {
    if (fold && IsAsciiLetter(byte)) {
        p.bytes.push_back(static_cast<uint8_t>(byte | 0x20));
        p.match.push_back(BytePattern::Match::Letter);
    } else {
        p.bytes.push_back(byte);
        p.match.push_back(BytePattern::Match::Exact);
    }
}

// How often each byte value occurs in `data`: all of it when small, else 32 blocks of
// 4 KB spread over it.
std::array<uint32_t, 256> SampleCounts(std::span<const uint8_t> data) {
    std::array<uint32_t, 256> counts{};
    constexpr size_t kBlock = 4096, kBlocks = 32;
    auto count = [&counts](std::span<const uint8_t> part) {
        for (const uint8_t b : part)
            ++counts[b];
    };
    if (data.size() <= kBlock * kBlocks) {
        count(data);
    } else {
        const size_t step = (data.size() - kBlock) / (kBlocks - 1);
        for (size_t i = 0; i < kBlocks; ++i)
            count(data.subspan(i * step, kBlock));
    }
    return counts;
}

// The position of the pattern a candidate match is looked up by: its fixed byte
// that is rarest in the data (a letter matched in either case counts both forms).
size_t AnchorOf(const BytePattern& p, std::span<const uint8_t> data) {
    const std::array<uint32_t, 256> counts = SampleCounts(data);
    size_t best = p.Size();
    uint64_t best_count = 0;
    for (size_t i = 0; i < p.Size(); ++i) {
        uint64_t n = 0;
        switch (p.match[i]) {
            case BytePattern::Match::Any:
                continue;
            case BytePattern::Match::Exact:
                n = counts[p.bytes[i]];
                break;
            case BytePattern::Match::Letter:
                n = uint64_t{counts[p.bytes[i]]} + counts[p.bytes[i] & ~0x20];
                break;
        }
        if (best == p.Size() || n < best_count) best = i, best_count = n;
    }
    return best == p.Size() ? 0 : best;
}

bool AllExact(const BytePattern& p) {
    return std::all_of(p.match.begin(), p.match.end(),
                       [](BytePattern::Match m) { return m == BytePattern::Match::Exact; });
}

const uint8_t* LastOf(const uint8_t* first, size_t count, uint8_t byte) {
#ifdef __GLIBC__
    return static_cast<const uint8_t*>(memrchr(first, byte, count));
#else
    for (size_t i = count; i-- > 0;)
        if (first[i] == byte) return first + i;
    return nullptr;
#endif
}

}  // namespace

bool BytePattern::MatchesAt(const uint8_t* at) const {
    for (size_t i = 0; i < bytes.size(); ++i) {
        switch (match[i]) {
            case Match::Exact:
                if (at[i] != bytes[i]) return false;
                break;
            case Match::Letter:
                if ((at[i] | 0x20) != bytes[i]) return false;
                break;
            case Match::Any:
                break;
        }
    }
    return true;
}

std::optional<BytePattern> ParseBytePattern(std::string_view text, PatternMode mode,
                                            bool ignore_case, std::string& error) {
    std::optional<BytePattern> p;
    if (mode == PatternMode::Hex) {
        p = ParseHex(text, error);
    } else {
        p.emplace();
        if (mode == PatternMode::Text) {
            for (const char c : text)
                AddByte(*p, static_cast<uint8_t>(c), ignore_case);
        } else {
            std::vector<uint32_t> code_points;
            if (!DecodeUtf8(text, code_points)) {
                error = "the text is not valid UTF-8";
                return std::nullopt;
            }
            auto unit = [&](uint32_t u) {
                AddByte(*p, static_cast<uint8_t>(u & 0xFF), ignore_case && u < 0x80);
                AddByte(*p, static_cast<uint8_t>(u >> 8), false);
            };
            for (const uint32_t cp : code_points) {
                if (cp >= 0x10000) {
                    unit(0xD800 + ((cp - 0x10000) >> 10));
                    unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    unit(cp);
                }
            }
        }
    }
    if (!p) return std::nullopt;
    if (p->Size() == 0) {
        error = "the pattern is empty";
        return std::nullopt;
    }
    if (p->Size() > kMaxPatternBytes) {
        error = "the pattern is longer than " + std::to_string(kMaxPatternBytes) + " bytes";
        return std::nullopt;
    }
    if (std::all_of(p->match.begin(), p->match.end(),
                    [](BytePattern::Match m) { return m == BytePattern::Match::Any; })) {
        error = "the pattern has no byte that is not a wildcard";
        return std::nullopt;
    }
    return p;
}

ByteSearcher::ByteSearcher(std::span<const uint8_t> data, const BytePattern& pattern)
    : data_(data), pattern_(&pattern) {
    if (pattern.Size() == 0 || pattern.Size() > data.size()) return;
    anchor_ = AnchorOf(pattern, data);
    all_exact_ = AllExact(pattern);
}

int64_t ByteSearcher::Forward(int64_t from) const {
    const BytePattern& pattern = *pattern_;
    const auto n = static_cast<int64_t>(data_.size());
    const auto m = static_cast<int64_t>(pattern.Size());
    if (m == 0 || m > n) return -1;
    from = std::max<int64_t>(from, 0);
    const int64_t last = n - m;  // the last start a match can have
    if (from > last) return -1;
    const uint8_t* base = data_.data();
    if (all_exact_) {
        // The library's substring search needs no candidate checks of its own.
        const void* hit = memmem(base + from, static_cast<size_t>(n - from), pattern.bytes.data(),
                                 static_cast<size_t>(m));
        return hit ? static_cast<const uint8_t*>(hit) - base : -1;
    }
    const auto k = static_cast<int64_t>(anchor_);
    if (pattern.match[anchor_] == BytePattern::Match::Any) return from;  // wildcards only
    const uint8_t anchor = pattern.bytes[anchor_];
    const uint8_t* end = base + last + k + 1;  // past the last anchor
    const uint8_t* at = base + from + k;
    if (pattern.match[anchor_] == BytePattern::Match::Exact) {
        while (at < end) {
            const auto* hit =
                static_cast<const uint8_t*>(std::memchr(at, anchor, static_cast<size_t>(end - at)));
            if (!hit) return -1;
            if (pattern.MatchesAt(hit - k)) return hit - k - base;
            at = hit + 1;
        }
        return -1;
    }
    // A letter in either case: the next of each form, each looked up again only
    // once the search has passed it.
    const uint8_t forms[2] = {anchor, static_cast<uint8_t>(anchor & ~0x20)};
    const uint8_t* next[2] = {nullptr, nullptr};
    while (at < end) {
        for (int f = 0; f < 2; ++f)
            if (next[f] != end && next[f] < at) {
                const void* hit = std::memchr(at, forms[f], static_cast<size_t>(end - at));
                next[f] = hit ? static_cast<const uint8_t*>(hit) : end;
            }
        const uint8_t* hit = std::min(next[0], next[1]);
        if (hit == end) return -1;
        if (pattern.MatchesAt(hit - k)) return hit - k - base;
        at = hit + 1;
    }
    return -1;
}

int64_t ByteSearcher::Backward(int64_t from) const {
    const BytePattern& pattern = *pattern_;
    const auto n = static_cast<int64_t>(data_.size());
    const auto m = static_cast<int64_t>(pattern.Size());
    if (m == 0 || m > n || from < 0) return -1;
    from = std::min(from, n - m);
    const uint8_t* base = data_.data();
    const auto k = static_cast<int64_t>(anchor_);
    if (pattern.match[anchor_] == BytePattern::Match::Any) return from;
    const uint8_t* first = base + k;  // the anchor of a match at 0
    const uint8_t* end = base + from + k + 1;
    const uint8_t anchor = pattern.bytes[anchor_];
    const uint8_t forms[2] = {anchor, static_cast<uint8_t>(anchor & ~0x20)};
    const int count = pattern.match[anchor_] == BytePattern::Match::Letter ? 2 : 1;
    // The last candidate of each form, looked up again once the search has passed it.
    const uint8_t* prev[2] = {end, end};
    while (end > first) {
        const uint8_t* hit = nullptr;
        for (int f = 0; f < count; ++f) {
            if (prev[f] && prev[f] >= end)
                prev[f] = LastOf(first, static_cast<size_t>(end - first), forms[f]);
            if (prev[f] && (!hit || prev[f] > hit)) hit = prev[f];
        }
        if (!hit) return -1;
        if (pattern.MatchesAt(hit - k)) return hit - k - base;
        end = hit;
    }
    return -1;
}

int64_t FindForward(std::span<const uint8_t> data, const BytePattern& pattern, int64_t from) {
    return ByteSearcher(data, pattern).Forward(from);
}

int64_t FindBackward(std::span<const uint8_t> data, const BytePattern& pattern, int64_t from) {
    return ByteSearcher(data, pattern).Backward(from);
}

std::vector<int64_t> FindAll(std::span<const uint8_t> data, const BytePattern& pattern,
                             size_t limit, bool* more) {
    std::vector<int64_t> found;
    if (more) *more = false;
    const ByteSearcher searcher(data, pattern);
    for (int64_t at = searcher.Forward(0); at >= 0; at = searcher.Forward(at + 1)) {
        if (found.size() == limit) {
            if (more) *more = true;
            break;
        }
        found.push_back(at);
    }
    return found;
}

}  // namespace ostrel
