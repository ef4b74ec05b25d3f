// The pattern language of signatures, matched character by character (exact case):
//   ?        any one character
//   *        any run of characters, including none
//   #        any one decimal digit
//   [list]   any one character of the list; "a-z" is a range, a "-" first or last is itself
//   [!list]  any one character not in the list ("[!]" is any one character)
//   []       nothing: it matches the empty run
//   other    that character itself
// A "[" without a closing "]" and a range running backwards make the pattern invalid;
// an invalid pattern matches nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class SignaturePattern {
  public:
    // Reads `pattern` (UTF-8). A signature is matched as `pattern` followed by "*".
    explicit SignaturePattern(std::string_view pattern);

    bool Valid() const { return valid_; }
    // True when the pattern holds nothing but ASCII characters and "?": it then matches
    // exactly the ASCII texts of at least FixedLength() characters whose characters equal
    // FixedBytes() wherever FixedMask() is 0xFF.
    bool Fixed() const { return valid_ && fixed_; }
    size_t FixedLength() const { return fixed_bytes_.size(); }
    const std::string& FixedBytes() const { return fixed_bytes_; }  // "?" positions are 0
    const std::string& FixedMask() const { return fixed_mask_; }    // 0xFF or 0 per character

    // Whether the whole `text` (UTF-8) matches the pattern followed by "*", that is,
    // whether some start of `text` matches the pattern.
    bool MatchesStart(std::u32string_view text) const;
    bool MatchesStart(std::string_view text) const;

  private:
    struct Token {
        enum class Kind : uint8_t { Char, Any, Digit, Set, Star } kind;
        bool negated = false;
        char32_t ch = 0;
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Set
        bool Accepts(char32_t c) const;
    };
    std::vector<Token> tokens_;
    bool valid_ = true;
    bool fixed_ = true;
    std::string fixed_bytes_;
    std::string fixed_mask_;
};

// UTF-8 to code points; a malformed sequence gives U+FFFD.
std::u32string Utf8ToCodePoints(std::string_view text);

}  // namespace ostrel
