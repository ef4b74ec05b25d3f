// The fuzzy hash (context-triggered piecewise hash, "ssdeep") of a buffer, exactly as
// libfuzzy's fuzzy_hash_buf gives it, in two light passes instead of one heavy one.
//
// The hash keeps a piece hash for each block size 3 * 2^i in use and, where a rolling
// hash of the last seven bytes says so, emits a character of the piece hash and starts
// the next piece. Which block sizes are in use, and how many characters each has, follow
// from the rolling hash alone; the piece hashes matter only for the two block sizes the
// digest finally shows. So the first pass runs the rolling hash and the bookkeeping of
// every block size, and the second computes the piece hashes of just those two.
// Only the low six bits of a piece hash reach the digest; they depend on nothing but
// the low six bits before, so 32-bit arithmetic gives them exactly.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "pe/FileHashes.h"

namespace ostrel {
namespace {

constexpr int kLevels = 31;             // block sizes 3 * 2^0 to 3 * 2^30
constexpr uint32_t kDigestLength = 64;  // characters per block size at most
constexpr uint32_t kHashPrime = 0x01000193, kHashInit = 0x28021967;
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint64_t BlockSize(int level) {
    return uint64_t{3} << level;
}

// The rolling hash over the last seven bytes (zeros before the start).
class Roller {
  public:
    explicit Roller(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // The hash after the byte at `at`, which has seven bytes before it.
    uint32_t Step(size_t at) { return Add(bytes_[at], bytes_[at - 7]); }
    // The same for the first seven bytes.
    uint32_t StepNearStart(size_t at) { return Add(bytes_[at], at >= 7 ? bytes_[at - 7] : 0); }

  private:
    uint32_t Add(uint32_t c, uint32_t gone) {
        h2_ += 7 * c - h1_;
        h1_ += c - gone;
        h3_ = (h3_ << 5) ^ c;
        return h1_ + h2_ + h3_;
    }
    std::span<const uint8_t> bytes_;
    uint32_t h1_ = 0, h2_ = 0, h3_ = 0;
};

// Calls step(at, sum) for every byte with the rolling hash after it.
template <typename Step>
void Roll(std::span<const uint8_t> bytes, Step&& step) {
    Roller roller(bytes);
    const size_t head = std::min<size_t>(bytes.size(), 7);
    for (size_t at = 0; at < head; ++at)
        step(at, roller.StepNearStart(at));
    for (size_t at = head; at < bytes.size(); ++at)
        step(at, roller.Step(at));
}

// Whether the rolling hash `sum` ends a piece of block size level `level`: sum + 1 is
// a multiple of the block size, that is of 2^level (the low bits of sum are all ones,
// which few pass once the level is past the first few) and of 3.
bool Ends(uint32_t sum, int level) {
    const uint32_t low = (uint32_t{1} << level) - 1;
    if ((sum & low) != low) [[likely]]
        return false;
    return sum % 3 == 2;
}

// The piece hash after one more byte. Its low six bits are all the digest takes, and
// they depend only on the low six bits before: multiplying by the prime modulo 64 (19)
// gives them as well, in two cheap steps instead of a full multiplication.
uint32_t Piece(uint32_t h, uint8_t c) {
    return (h * (kHashPrime % 64)) ^ c;
}

struct Shape {
    int first = 0, end = 1;                  // the block sizes in use: [first, end)
    std::array<uint32_t, kLevels> length{};  // characters emitted (at most 63 counted)
    uint32_t last_sum = 0;                   // the rolling hash after the last byte
};

// First pass: the block sizes in use and their lengths, from the rolling hash alone.
Shape Measure(std::span<const uint8_t> bytes) {
    const uint64_t size = bytes.size();
    // The last block size that may be started: one past the first whose 64 pieces
    // cover the whole input.
    int limit = 0;
    while (BlockSize(limit) * kDigestLength < size && limit < kLevels - 2)
        ++limit;
    ++limit;
    Shape s;
    uint32_t low = 0;  // 2^first - 1: the quick test before the one by three
    Roll(bytes, [&](size_t, uint32_t sum) {
        if ((sum & low) != low) [[likely]]
            return;
        if (sum % 3 != 2) return;
        for (int i = s.first; i < s.end; ++i) {
            if (!Ends(sum, i)) break;
            if (s.length[i] == 0 && s.end <= limit) {
                s.length[s.end] = 0;  // the next block size starts
                ++s.end;
            }
            if (s.length[i] < kDigestLength - 1) {
                ++s.length[i];
            } else if (s.end - s.first >= 2 && BlockSize(s.first) * kDigestLength < size &&
                       s.length[s.first + 1] >= kDigestLength / 2) {
                // The smallest block size can no longer be the one shown.
                ++s.first;
                low = (uint32_t{1} << s.first) - 1;
            }
        }
    });
    // The hash after the last byte depends on the last seven bytes only.
    const auto tail = bytes.last(std::min<size_t>(bytes.size(), 7));
    Roller last(tail);
    for (size_t at = 0; at < tail.size(); ++at)
        s.last_sum = last.StepNearStart(at);
    return s;
}

struct Pieces {
    std::string digest;         // the characters emitted, the 64th overwritten while it lasts
    uint32_t hash = kHashInit;  // the piece hash since the last piece ended
    char last = '\0';           // the 64th character, once emitted
};

}  // namespace

std::string FuzzyHash(std::span<const uint8_t> bytes) {
    if (bytes.size() > 0xFFFFFFFFu) return {};
    const Shape s = Measure(bytes);
    const uint64_t size = bytes.size();

    // The block size shown: the first whose 64 pieces cover the input, or a smaller
    // one when that has fewer than 32 characters.
    int shown = s.first;
    while (BlockSize(shown) * kDigestLength < size)
        ++shown;
    if (shown >= s.end) shown = s.end - 1;
    while (shown > s.first && s.length[shown] < kDigestLength / 2)
        --shown;
    const bool have_double = shown < s.end - 1;

    // Second pass: the piece hashes of the block size shown and of its double. The
    // double shows at most 31 characters and then one hash of everything after its
    // 31st piece ("halfh"), which is never restarted from there on.
    Pieces one, two;
    one.digest.reserve(kDigestLength);
    two.digest.reserve(kDigestLength / 2);
    uint32_t two_count = 0;
    char two_half = '\0';  // the double's character at its latest piece from the 32nd on
    Roll(bytes, [&](size_t at, uint32_t sum) {
        const uint8_t c = bytes[at];
        one.hash = Piece(one.hash, c);
        two.hash = Piece(two.hash, c);
        if (!Ends(sum, shown)) [[likely]]
            return;
        if (one.digest.size() < kDigestLength - 1) {
            one.digest += kBase64[one.hash % 64];
            one.hash = kHashInit;
        } else {
            one.last = kBase64[one.hash % 64];
        }
        if (!have_double || !Ends(sum, shown + 1)) return;
        if (two_count < kDigestLength / 2 - 1) {
            two.digest += kBase64[two.hash % 64];
            two.hash = kHashInit;
        } else {
            two_half = kBase64[two.hash % 64];
        }
        ++two_count;
    });

    std::string out = std::to_string(BlockSize(shown)) + ":" + one.digest;
    if (s.last_sum != 0)
        out += kBase64[one.hash % 64];
    else if (one.last != '\0')
        out += one.last;
    out += ':';
    if (have_double) {
        out += two.digest;
        if (s.last_sum != 0)
            out += kBase64[two.hash % 64];
        else if (two_half != '\0')
            out += two_half;
    } else if (s.last_sum != 0) {
        // Only the smallest block size can be alone (larger inputs start a second).
        out += kBase64[one.hash % 64];
    }
    return out;
}

}  // namespace ostrel
