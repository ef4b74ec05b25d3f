// The fuzzy hash against libfuzzy's, on inputs made to reach every branch of the digest:
// sizes around the block-size steps, inputs with no piece ends at all, inputs that end
// a piece on every byte, and real programs.
#include <fuzzy.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Entropy.h"
#include "pe/FileHashes.h"

namespace ostrel {
namespace {

std::string Reference(std::span<const uint8_t> bytes) {
    std::array<char, FUZZY_MAX_RESULT> out{};
    if (fuzzy_hash_buf(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data()) != 0)
        return "<failed>";
    return out.data();
}

void ExpectSame(const std::vector<uint8_t>& bytes, const std::string& what) {
    EXPECT_EQ(FuzzyHash(bytes), Reference(bytes)) << what << ", " << bytes.size() << " bytes";
}

TEST(FuzzyHash, MatchesLibfuzzyOnMadeInputs) {
    std::mt19937 rng(20261214);
    auto random_bytes = [&](size_t n, int alphabet) {
        std::vector<uint8_t> v(n);
        for (auto& b : v)
            b = static_cast<uint8_t>(rng() % static_cast<unsigned>(alphabet));
        return v;
    };
    // Sizes at and around the steps where the block size doubles (3 * 2^i * 64).
    std::vector<size_t> sizes = {0, 1, 2, 6, 7, 8, 63, 64, 100, 191, 192, 193, 1000};
    for (size_t step = 192; step <= (size_t{3} << 20); step *= 2)
        for (size_t n : {step - 1, step, step + 1, step + step / 3})
            sizes.push_back(n);
    for (size_t n : sizes) {
        ExpectSame(random_bytes(n, 256), "random");
        ExpectSame(random_bytes(n, 4), "four byte values");  // long low-entropy runs
        // Seven zeros at the end leave the rolling hash at zero, which changes how the
        // digest ends.
        auto padded = random_bytes(n, 256);
        padded.insert(padded.end(), 7 + n % 5, 0);
        ExpectSame(padded, "ending in zeros");
    }
    // Constant bytes: the rolling hash never changes after seven of them, so either no
    // piece ever ends or one ends on every byte.
    for (int value : {0, 1, 0x41, 0x90, 0xFF})
        for (size_t n : {size_t{7}, size_t{500}, size_t{70000}})
            ExpectSame(std::vector<uint8_t>(n, static_cast<uint8_t>(value)), "constant");
    // Some constant values end a piece of a large block size on every byte (the 64th
    // character is then rewritten over and over, and the smaller sizes are dropped).
    for (int value = 0; value < 256; ++value)
        ExpectSame(std::vector<uint8_t>(4096, static_cast<uint8_t>(value)), "constant 4096");
    // Text and a repeated pattern with a change in the middle.
    std::string text;
    while (text.size() < 300000)
        text += "The quick brown fox " + std::to_string(text.size() % 977) + " jumps. ";
    ExpectSame(std::vector<uint8_t>(text.begin(), text.end()), "text");
    std::vector<uint8_t> pattern(200000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i % 251);
    pattern[100000] ^= 0x5A;
    ExpectSame(pattern, "pattern");
}

TEST(FuzzyHash, MatchesLibfuzzyOnCorpusFiles) {
    const std::filesystem::path corpus = test::CorpusDir();
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "corpus not found: " << corpus;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        ExpectSame(bytes, entry.path().string());
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace ostrel

namespace ostrel {

// The one walk that makes every whole-file fact gives what each digest gives alone,
// whichever facts are asked for together, on sizes around its parts and with signed
// parts that cross them.
TEST(FileDigests, OneWalkMatchesEachDigestAlone) {
    std::mt19937 random(7);
    for (const size_t size : {size_t{0}, size_t{100}, (size_t{256} << 10) - 1,
                              (size_t{256} << 10) + 3, size_t{900'001}}) {
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random() % 7 == 0 ? 0 : random());
        const int64_t n = static_cast<int64_t>(size);
        const std::vector<ByteRange> whole =
            size ? std::vector<ByteRange>{{0, n}} : std::vector<ByteRange>{};
        const std::vector<ByteRange> signed_parts = {
            {0, std::min<int64_t>(n, 216)},
            {std::min<int64_t>(n, 220), std::max<int64_t>(0, n / 2 - 220)},
            {std::min<int64_t>(n, n / 2 + 9), std::max<int64_t>(0, n - n / 2 - 9)}};
        for (const unsigned wanted : {digest::kAll, digest::kSha256, digest::kFuzzy | digest::kMd5,
                                      digest::kAuthSha1 | digest::kCounts}) {
            FileDigests d;
            MakeFileDigests(bytes, signed_parts, wanted, d);
            auto expect = [&](unsigned bit, const std::string& got, const std::string& want) {
                EXPECT_EQ(got, (wanted & bit) ? want : std::string()) << size << " " << wanted;
            };
            expect(digest::kMd5, d.md5, DigestHex("md5", bytes, whole));
            expect(digest::kSha1, d.sha1, DigestHex("sha1", bytes, whole));
            expect(digest::kSha256, d.sha256, DigestHex("sha256", bytes, whole));
            expect(digest::kAuthSha1, d.auth_sha1, DigestHex("sha1", bytes, signed_parts));
            expect(digest::kAuthSha256, d.auth_sha256, DigestHex("sha256", bytes, signed_parts));
            expect(digest::kFuzzy, d.fuzzy, FuzzyHash(bytes));
            if (wanted & digest::kCounts) {
                EXPECT_DOUBLE_EQ(EntropyOfCounts(d.counts), ShannonEntropy(bytes));
            }
        }
    }
}

}  // namespace ostrel
