// What the hex pane's find bar and `ostrel-dump --find` look for: a run of bytes
// typed as hex with wildcards ("E8 ?? ?? ?? ??"), as text, or as UTF-16LE text,
// optionally matching ASCII letters in either case; and the search for it forward
// or backward over a span of bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class PatternMode { Hex, Text, Utf16 };

// The longest pattern accepted, in bytes.
inline constexpr size_t kMaxPatternBytes = 4096;

struct BytePattern {
    // How one position of the pattern matches a byte of the data.
    enum class Match : uint8_t { Exact, Any, Letter };
    // The byte at each position (its lower-case form for Letter; 0 for Any).
    std::vector<uint8_t> bytes;
    std::vector<Match> match;

    size_t Size() const { return bytes.size(); }
    // Whether the pattern matches the Size() bytes at `at`.
    bool MatchesAt(const uint8_t* at) const;
};

// Reads `text` as a pattern of `mode`. Hex: pairs of hex digits, "??" or a lone "?"
// for any byte, blanks and commas between bytes optional. Text: the UTF-8 bytes of
// the text. Utf16: the text as UTF-16LE code units. `ignore_case` lets ASCII letters
// of Text and Utf16 patterns match either case. Nothing, and the reason in `error`,
// for a pattern that cannot be read.
std::optional<BytePattern> ParseBytePattern(std::string_view text, PatternMode mode,
                                            bool ignore_case, std::string& error);

// One pattern's search over one span, prepared once for several searches: a
// candidate match is looked up by the pattern's fixed byte that is rarest in a
// sample of the span (memchr, memrchr), a pattern without wildcards or folded
// letters by the library's substring search. The span and the pattern must
// outlive it.
class ByteSearcher {
  public:
    ByteSearcher(std::span<const uint8_t> data, const BytePattern& pattern);
    // The first match starting at or after `from`; -1 for none.
    int64_t Forward(int64_t from) const;
    // The last match starting at or before `from`; -1 for none.
    int64_t Backward(int64_t from) const;

  private:
    std::span<const uint8_t> data_;
    const BytePattern* pattern_;
    size_t anchor_ = 0;
    bool all_exact_ = false;
};

// The first match starting at or after `from`; -1 for none.
int64_t FindForward(std::span<const uint8_t> data, const BytePattern& pattern, int64_t from);
// The last match starting at or before `from`; -1 for none.
int64_t FindBackward(std::span<const uint8_t> data, const BytePattern& pattern, int64_t from);

// Every match from the start (matches may overlap), at most `limit` of them;
// `more` tells whether the search stopped at the limit with matches left.
std::vector<int64_t> FindAll(std::span<const uint8_t> data, const BytePattern& pattern,
                             size_t limit, bool* more = nullptr);

}  // namespace ostrel
