// The whole-file facts a report shows beside the structure: digests of the loaded
// bytes, the Authenticode digests, the fuzzy hash and the byte counts the entropy
// comes from. Each is made at most once per loaded file; the ones asked for together
// are made in one walk over the bytes, spread over the cores.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace ostrel {

// What a caller asks for (bits of a mask).
namespace digest {
inline constexpr unsigned kMd5 = 1, kSha1 = 2, kSha256 = 4;
inline constexpr unsigned kAuthSha1 = 8, kAuthSha256 = 16;  // Authenticode (PE only)
inline constexpr unsigned kFuzzy = 32, kCounts = 64;
inline constexpr unsigned kPlain = kMd5 | kSha1 | kSha256;
inline constexpr unsigned kAll = kPlain | kAuthSha1 | kAuthSha256 | kFuzzy | kCounts;
}  // namespace digest

struct FileDigests {
    std::string md5, sha1, sha256;  // lower-case hexadecimal
    std::string auth_sha1, auth_sha256;
    std::string fuzzy;                   // empty when it cannot be made
    std::array<uint64_t, 256> counts{};  // how often each byte value occurs
};

// The facts of one loaded file, made on first demand. Safe to use from several
// threads; what it hands out never changes once made.
class FileDigestCache {
  public:
    // The facts of `wanted`: `make(missing, into)` makes those not made yet (under the
    // cache's lock, so nothing is made twice).
    template <typename Make>
    FileDigests Get(unsigned wanted, Make&& make) {
        std::lock_guard lock(mutex_);
        if (const unsigned missing = wanted & ~have_) {
            make(missing, value_);
            have_ |= missing;
        }
        return value_;
    }

  private:
    std::mutex mutex_;
    unsigned have_ = 0;
    FileDigests value_;
};

}  // namespace ostrel
