// Find patterns: how typed text becomes bytes, and the forward and backward search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/BytePattern.h"

using namespace ostrel;

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

BytePattern Parse(std::string_view text, PatternMode mode, bool ignore_case = false) {
    std::string error;
    auto p = ParseBytePattern(text, mode, ignore_case, error);
    EXPECT_TRUE(p) << text << ": " << error;
    return p.value_or(BytePattern{});
}

}  // namespace

TEST(BytePattern, ParsesHexTextAndUtf16) {
    using M = BytePattern::Match;
    struct Case {
        const char* text;
        PatternMode mode;
        bool fold;
        std::vector<uint8_t> bytes;
        std::vector<M> match;
    };
    const Case cases[] = {
        {"E8 ?? ?? ?? ??",
         PatternMode::Hex,
         false,
         {0xE8, 0, 0, 0, 0},
         {M::Exact, M::Any, M::Any, M::Any, M::Any}},
        {"E8????????",
         PatternMode::Hex,
         false,
         {0xE8, 0, 0, 0, 0},
         {M::Exact, M::Any, M::Any, M::Any, M::Any}},
        {"? 4d,5a  0x90",
         PatternMode::Hex,
         false,
         {0, 0x4D, 0x5A, 0x90},
         {M::Any, M::Exact, M::Exact, M::Exact}},
        {"4D5A9000",
         PatternMode::Hex,
         true,
         {0x4D, 0x5A, 0x90, 0x00},
         {M::Exact, M::Exact, M::Exact, M::Exact}},
        {"Ab1", PatternMode::Text, false, {'A', 'b', '1'}, {M::Exact, M::Exact, M::Exact}},
        {"Ab1", PatternMode::Text, true, {'a', 'b', '1'}, {M::Letter, M::Letter, M::Exact}},
        {"A\xC3\xA9",
         PatternMode::Utf16,
         true,
         {'a', 0, 0xE9, 0},
         {M::Letter, M::Exact, M::Exact, M::Exact}},
        // A character beyond the BMP: a surrogate pair.
        {"\xF0\x9F\x98\x80",
         PatternMode::Utf16,
         false,
         {0x3D, 0xD8, 0x00, 0xDE},
         {M::Exact, M::Exact, M::Exact, M::Exact}},
    };
    for (const Case& c : cases) {
        const BytePattern p = Parse(c.text, c.mode, c.fold);
        EXPECT_EQ(p.bytes, c.bytes) << c.text;
        EXPECT_EQ(p.match, c.match) << c.text;
    }
}

TEST(BytePattern, RejectsBadPatternsWithAReason) {
    struct Case {
        const char* text;
        PatternMode mode;
        const char* error;
    };
    const Case cases[] = {
        {"E8F", PatternMode::Hex, "odd number of hex digits in \"E8F\""},
        {"E8 G0", PatternMode::Hex, "\"G\" is not a hex digit or ?"},
        {"E?", PatternMode::Hex,
         "a wildcard stands for a whole byte (\"??\"), not half of one: \"E?\""},
        {"", PatternMode::Hex, "the pattern is empty"},
        {"  ", PatternMode::Hex, "the pattern is empty"},
        {"", PatternMode::Text, "the pattern is empty"},
        {"?? ?", PatternMode::Hex, "the pattern has no byte that is not a wildcard"},
        {"\xC3", PatternMode::Utf16, "the text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseBytePattern(c.text, c.mode, false, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string error;
    EXPECT_FALSE(
        ParseBytePattern(std::string(kMaxPatternBytes + 1, 'a'), PatternMode::Text, false, error));
    EXPECT_TRUE(
        ParseBytePattern(std::string(kMaxPatternBytes, 'a'), PatternMode::Text, false, error));
}

TEST(BytePattern, FindsForwardAndBackward) {
    //                                   0123456789012345678
    const std::vector<uint8_t> data = Bytes("xE8abcdE8zzzzqE8xyz");
    struct Case {
        const char* pattern;
        PatternMode mode;
        bool fold;
        int64_t from;
        int64_t forward, backward;
    };
    const Case cases[] = {
        // Wildcards last: a match needs the whole pattern inside the data.
        {"45 38 ?? ?? ?? ??", PatternMode::Hex, false, 0, 1, -1},
        {"45 38 ?? ?? ?? ??", PatternMode::Hex, false, 18, -1, 7},
        {"45 38 ?? ?? ?? ??", PatternMode::Hex, false, 2, 7, 1},
        // Wildcards first and at both ends of the data.
        {"?? 45 38", PatternMode::Hex, false, 0, 0, 0},
        {"?? 79 7A", PatternMode::Hex, false, 0, 16, -1},
        {"?? 79 7A", PatternMode::Hex, false, 100, -1, 16},
        {"78", PatternMode::Hex, false, 0, 0, 0},
        {"7A", PatternMode::Hex, false, 18, 18, 18},
        {"xyz", PatternMode::Text, false, 16, 16, 16},
        {"xyz", PatternMode::Text, false, 17, -1, 16},
        // No match, and a pattern longer than the data.
        {"e8", PatternMode::Text, false, 0, -1, -1},
        {"xE8abcdE8zzzzqE8xyzz", PatternMode::Text, false, 0, -1, -1},
        // Case folding, also with wildcards.
        {"e8", PatternMode::Text, true, 0, 1, -1},
        {"e8", PatternMode::Text, true, 100, -1, 14},
        {"ZZQ", PatternMode::Text, true, 0, 11, -1},
        {"ZZQ", PatternMode::Text, false, 0, -1, -1},
    };
    for (const Case& c : cases) {
        const BytePattern p = Parse(c.pattern, c.mode, c.fold);
        EXPECT_EQ(FindForward(data, p, c.from), c.forward) << c.pattern << " from " << c.from;
        EXPECT_EQ(FindBackward(data, p, c.from), c.backward) << c.pattern << " from " << c.from;
    }
    EXPECT_EQ(FindForward({}, Parse("00", PatternMode::Hex), 0), -1);
    EXPECT_EQ(FindBackward(data, Parse("78", PatternMode::Hex), -1), -1);
}

TEST(BytePattern, FindsUtf16AtOddOffsetsAndInEitherCase) {
    // "Ab" at 3 (an odd offset) and "aB" at 8, both UTF-16LE.
    std::vector<uint8_t> data = {0xEE, 0xEE, 0xEE, 'A', 0, 'b', 0, 0xEE, 'a', 0, 'B', 0, 0xEE};
    EXPECT_EQ(FindForward(data, Parse("Ab", PatternMode::Utf16), 0), 3);
    EXPECT_EQ(FindForward(data, Parse("aB", PatternMode::Utf16), 0), 8);
    const BytePattern folded = Parse("ab", PatternMode::Utf16, true);
    EXPECT_EQ(FindForward(data, folded, 0), 3);
    EXPECT_EQ(FindForward(data, folded, 4), 8);
    EXPECT_EQ(FindBackward(data, folded, 12), 8);
    EXPECT_EQ(FindBackward(data, folded, 7), 3);
    // Only the character's low byte folds: 'A' followed by 0x20 is no match.
    data[4] = 0x20;
    EXPECT_EQ(FindForward(data, folded, 0), 8);
}

TEST(BytePattern, FindAllStopsAtTheLimitAndSaysSo) {
    const std::vector<uint8_t> data = Bytes("aaaa");
    const BytePattern p = Parse("aa", PatternMode::Text);
    bool more = false;
    EXPECT_EQ(FindAll(data, p, 10, &more), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_FALSE(more);
    EXPECT_EQ(FindAll(data, p, 2, &more), (std::vector<int64_t>{0, 1}));
    EXPECT_TRUE(more);
    EXPECT_EQ(FindAll(data, p, 3, &more).size(), 3u);
    EXPECT_FALSE(more) << "exactly the limit is not more";
}

// A long run of candidates for the first byte, the match at the far end: found in
// both directions, with exact, folded and wildcard patterns.
TEST(BytePattern, LongRunsOfCandidates) {
    std::vector<uint8_t> data(1 << 20, 'a');
    const auto last = static_cast<int64_t>(data.size()) - 1;
    data[0] = 'c';
    data[static_cast<size_t>(last)] = 'b';
    const BytePattern patterns[] = {Parse("ab", PatternMode::Text),
                                    Parse("AB", PatternMode::Text, true),
                                    Parse("61 ?? 62", PatternMode::Hex)};
    for (const BytePattern& p : patterns) {
        const int64_t at = last + 1 - static_cast<int64_t>(p.Size());
        EXPECT_EQ(FindForward(data, p, 0), at);
        EXPECT_EQ(FindBackward(data, p, last), at);
        EXPECT_EQ(FindBackward(data, p, at - 1), -1);
    }
    EXPECT_EQ(FindBackward(data, Parse("CA", PatternMode::Text, true), last), 0);
}
