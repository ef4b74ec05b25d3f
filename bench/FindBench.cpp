// The hex pane's find: one search over 40 MB of mixed bytes (random runs, zeros,
// ASCII and UTF-16LE text), the largest image that loads without a raised load
// limit, for patterns that never match (the whole range is searched). A search
// above 50 ms would hold up the window; the pane then searches off its thread.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "MixedBytes.h"
#include "core/BytePattern.h"
#include "core/FileImage.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& Mixed40MB() {
    static const Bytes bytes = ostrel::bench::MixedBytes(11);
    return bytes;
}

void Search(benchmark::State& state, const char* text, ostrel::PatternMode mode, bool fold,
            bool backward) {
    const Bytes& bytes = Mixed40MB();
    std::string error;
    const auto pattern = ostrel::ParseBytePattern(text, mode, fold, error);
    if (!pattern) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t found = 0;
    for (auto _ : state) {
        found = backward ? ostrel::FindBackward(bytes, *pattern, static_cast<int64_t>(bytes.size()))
                         : ostrel::FindForward(bytes, *pattern, 0);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The worst case: every byte is a candidate for the pattern's first letter and
// the pattern's other bytes are letters too.
void SearchRunOfOneLetter(benchmark::State& state) {
    static const Bytes run(static_cast<size_t>(ostrel::kMaxImageSize), 'a');
    std::string error;
    const auto pattern =
        ostrel::ParseBytePattern("aaaaaaaaaaaaaaab", ostrel::PatternMode::Text, true, error);
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::FindForward(run, *pattern, 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * run.size()));
}

// Worse: two letters at random, both as common as the pattern's, so that half the
// positions are candidates and many match for a while. Such a search can take far
// longer than 50 ms, which is why the pane searches large ranges off its thread.
void SearchTwoLettersAtRandom(benchmark::State& state) {
    static const Bytes letters = [] {
        Bytes b(static_cast<size_t>(ostrel::kMaxImageSize));
        std::mt19937 random(3);
        for (uint8_t& c : b)
            c = random() % 2 ? 'a' : 'b';
        return b;
    }();
    std::string error;
    const auto pattern = ostrel::ParseBytePattern("ABABABABABABABABABABABABABABABABABABABAB",
                                                  ostrel::PatternMode::Text, true, error);
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::FindForward(letters, *pattern, 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * letters.size()));
}

}  // namespace

BENCHMARK(SearchRunOfOneLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchTwoLettersAtRandom)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, HexExact, "DE AD BE EF 01", ostrel::PatternMode::Hex, false, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, HexWildcards, "E8 ?? ?? ?? ?? C3 CC", ostrel::PatternMode::Hex, false,
                  false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, HexWildcardsBackward, "E8 ?? ?? ?? ?? C3 CC", ostrel::PatternMode::Hex,
                  false, true)
    ->Unit(benchmark::kMillisecond);
// Only common bytes: zeros are a candidate at a quarter of the positions.
BENCHMARK_CAPTURE(Search, HexZerosAndWildcard, "00 00 ?? 00 01 02 03 04", ostrel::PatternMode::Hex,
                  false, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, TextIgnoreCase, "somefunctionnamesomefunctionnamex",
                  ostrel::PatternMode::Text, true, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, Utf16IgnoreCase, "functionnamex", ostrel::PatternMode::Utf16, true, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, Utf16IgnoreCaseBackward, "functionnamex", ostrel::PatternMode::Utf16,
                  true, true)
    ->Unit(benchmark::kMillisecond);
