// The whole-file passes: the strings and the entropy blocks of the largest corpus
// file (any format) and of 40 MB of mixed bytes, the largest image that loads
// without a raised load limit. Each pass is to take under 100 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MixedBytes.h"
#include "core/EntropyBlocks.h"
#include "core/FileImage.h"
#include "core/FileStrings.h"
#include "pe/FileHashes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The largest file of the corpus, by the manifest; empty without a corpus.
const Bytes& LargestCorpusFile(std::string& name) {
    // Both statics are filled once per process, so the manifest is read and the file loaded only
    // on the first call; later calls just set the name.
    static std::string largest;
    static const Bytes bytes = [] {
        const char* env = std::getenv("OSTREL_CORPUS");
        const std::filesystem::path root = env ? env : OSTREL_CORPUS_DEFAULT;
        std::ifstream manifest(root / "MANIFEST.tsv");
        std::string line;
        uint64_t best = 0;
        while (std::getline(manifest, line)) {
            std::istringstream fields(line);
            std::string path, format, code, size;
            std::getline(fields, path, '\t');
            std::getline(fields, format, '\t');
            std::getline(fields, code, '\t');
            std::getline(fields, size, '\t');
            // No format filter here, unlike the PE benchmarks; an unparsable size counts as 0. The
            // comma expression updates the best size and the path together, and only a strictly
            // larger size replaces them.
            const uint64_t n = std::strtoull(size.c_str(), nullptr, 10);
            if (n > best) best = n, largest = (root / path).string();
        }
        // Without a manifest or any sized entry the bytes stay empty, which callers take as "no
        // corpus".
        if (largest.empty()) return Bytes();
        std::ifstream in(largest, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    name = std::filesystem::path(largest).filename().string();
    return bytes;
}

const Bytes& Mixed40MB() {
    static const Bytes bytes = ostrel::bench::MixedBytes(7);
    return bytes;
}

void Strings(benchmark::State& state, const Bytes& bytes) {
    size_t found = 0;
    for (auto _ : state)
        found = ostrel::FindStrings(bytes, {{"a", {0, 1 << 20}}, {"b", {1 << 20, 1 << 24}}})
                    .strings.size();
    state.counters["strings"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Entropy(benchmark::State& state, const Bytes& bytes) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::BlockEntropy(bytes, {}).entropy.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_StringsLargestCorpusFile(benchmark::State& state) {
    std::string name;
    const Bytes& bytes = LargestCorpusFile(name);
    // SkipWithError returns void, so its call can be returned directly.
    if (bytes.empty()) return state.SkipWithError("no corpus (set OSTREL_CORPUS)");
    state.SetLabel(name);
    Strings(state, bytes);
}
BENCHMARK(BM_StringsLargestCorpusFile)->Unit(benchmark::kMillisecond);

void BM_Strings40MB(benchmark::State& state) {
    Strings(state, Mixed40MB());
}
BENCHMARK(BM_Strings40MB)->Unit(benchmark::kMillisecond);

void BM_EntropyLargestCorpusFile(benchmark::State& state) {
    std::string name;
    const Bytes& bytes = LargestCorpusFile(name);
    if (bytes.empty()) return state.SkipWithError("no corpus (set OSTREL_CORPUS)");
    state.SetLabel(name);
    Entropy(state, bytes);
}
BENCHMARK(BM_EntropyLargestCorpusFile)->Unit(benchmark::kMillisecond);

void BM_Entropy40MB(benchmark::State& state) {
    Entropy(state, Mixed40MB());
}
BENCHMARK(BM_Entropy40MB)->Unit(benchmark::kMillisecond);

// The fuzzy hash of the Hashes view, over 40 MB.
void BM_FuzzyHash40MB(benchmark::State& state) {
    const auto& bytes = Mixed40MB();
    for (auto _ : state) {
        std::string hash = ostrel::FuzzyHash(bytes);
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FuzzyHash40MB)->Unit(benchmark::kMillisecond);

}  // namespace
