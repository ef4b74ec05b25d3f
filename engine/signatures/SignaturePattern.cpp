/*
 * Compiles a signature pattern into tokens once and matches them against code points. The
 * constructor decodes the UTF-8 pattern, turns each character or bracket list into a Token, and at
 * the same time builds the fixed byte and mask strings that describe a pattern of only ASCII
 * characters and "?"; any other token clears fixed_. An invalid pattern ends parsing and leaves no
 * tokens. MatchesStart walks the tokens over the text, backtracking to the last "*".
 */
#include "signatures/SignaturePattern.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace ostrel {

std::u32string Utf8ToCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    // The ICU macro takes int32_t lengths, so input beyond INT32_MAX bytes is not decoded.
    const auto size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    for (int32_t i = 0; i < size;) {
        UChar32 cp = 0;
        // U8_NEXT moves i past one sequence and gives a negative cp for a malformed one.
        U8_NEXT(data, i, size, cp);
        out += cp < 0 ? U'\uFFFD' : static_cast<char32_t>(cp);
    }
    return out;
}

bool SignaturePattern::Token::Accepts(char32_t c) const {
    switch (kind) {
        case Kind::Char:
            return c == ch;
        case Kind::Any:
            return true;
        case Kind::Digit:
            return c >= U'0' && c <= U'9';
        case Kind::Set: {
            const bool in = std::any_of(ranges.begin(), ranges.end(), [c](const auto& r) {
                return c >= r.first && c <= r.second;
            });
            // Comparing with negated inverts the result: "[!a-c]" with 'b' finds it in a range and
            // returns false.
            return in != negated;
        }
        case Kind::Star:
            break;
    }
    return false;
}

SignaturePattern::SignaturePattern(std::string_view pattern) {
    const std::u32string p = Utf8ToCodePoints(pattern);
    for (size_t i = 0; i < p.size() && valid_; ++i) {
        const char32_t c = p[i];
        Token t{};
        if (c == U'?') {
            t.kind = Token::Kind::Any;
        } else if (c == U'*') {
            t.kind = Token::Kind::Star;
        } else if (c == U'#') {
            t.kind = Token::Kind::Digit;
        } else if (c == U'[') {
            // The list ends at the first "]" after "[", so "]" cannot be a member.
            const size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos) {
                valid_ = false;
                break;
            }
            std::u32string_view list(p.data() + i + 1, close - i - 1);
            i = close;
            // Skipping the push and the fixed-string append makes "[]" add nothing to either.
            if (list.empty()) continue;  // "[]" matches the empty run
            t.kind = Token::Kind::Set;
            // For "[!]" the list becomes empty, no range matches, and negation makes any character
            // accepted.
            if (list.front() == U'!') {
                t.negated = true;
                list.remove_prefix(1);
            }
            for (size_t k = 0; k < list.size(); ++k) {
                // "a-z" is a range; a "-" with nothing on one side is itself.
                if (k + 2 < list.size() && list[k + 1] == U'-') {
                    // A backward range stops the loop through valid_, and all tokens are cleared
                    // afterward.
                    if (list[k] > list[k + 2]) valid_ = false;
                    t.ranges.emplace_back(list[k], list[k + 2]);
                    k += 2;
                } else {
                    t.ranges.emplace_back(list[k], list[k]);
                }
            }
        } else {
            t.kind = Token::Kind::Char;
            t.ch = c;
        }
        if (t.kind == Token::Kind::Any) {
            fixed_bytes_ += '\0';
            fixed_mask_ += '\0';
        } else if (t.kind == Token::Kind::Char && c < 0x80) {
            fixed_bytes_ += static_cast<char>(c);
            fixed_mask_ += '\xFF';
        } else {
            // Star, Digit, Set and non-ASCII characters cannot be described by a byte and a mask.
            fixed_ = false;
        }
        tokens_.push_back(std::move(t));
    }
    if (!valid_) tokens_.clear();
}

bool SignaturePattern::MatchesStart(std::u32string_view text) const {
    if (!valid_) return false;
    // Greedy matching with a return to the last "*"; the implied "*" at the end
    // takes whatever text is left once every token has matched.
    size_t ti = 0, pi = 0;
    // SIZE_MAX marks that no "*" has been seen yet.
    size_t star_p = SIZE_MAX, star_t = 0;
    for (;;) {
        if (pi == tokens_.size()) return true;
        const Token& t = tokens_[pi];
        if (t.kind == Token::Kind::Star) {
            star_p = pi++;
            star_t = ti;
            continue;
        }
        if (ti < text.size() && t.Accepts(text[ti])) {
            ++ti;
            ++pi;
            continue;
        }
        // The star takes one more character and the tokens after it start again. Example: "*B"
        // against "AB" fails B against 'A', then retries at index 1 and matches.
        if (star_p != SIZE_MAX && star_t < text.size()) {
            ti = ++star_t;
            pi = star_p + 1;
            continue;
        }
        return false;
    }
}

bool SignaturePattern::MatchesStart(std::string_view text) const {
    // The temporary code-point string lives until the end of the full expression, so the view
    // stays valid during the call.
    return MatchesStart(std::u32string_view(Utf8ToCodePoints(text)));
}

}  // namespace ostrel
