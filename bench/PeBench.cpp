// Full analysis of PE files: the load flow plus the view of every node, as a user
// clicking through the whole tree (and the dump tool) computes them; and what the
// hex pane's "where am I" costs: gathering every node's ranges once per file, then
// each look-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SyntheticPe.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/Locate.h"
#include "app/NodeViews.h"

namespace {

using ostrel::test::Bytes;

// Handles are gathered by one full walk before any view is built, then each node's view is made in
// walk order; the sum counts rows only for views that carry a list, so nodes without a list add
// nothing to the "rows" counter.
size_t ViewEveryNode(ostrel::Context& ctx) {
    std::vector<int> handles;
    ctx.tree.Walk([&](int h, int) { handles.push_back(h); });
    size_t rows = 0;
    for (int h : handles) {
        auto v = ostrel::ViewOfNode(ctx, h);
        if (v.list) rows += v.list->Count();
    }
    return rows;
}

// Each iteration reloads the same bytes into the same context and views every node, so the timed
// cost is the load plus all views. The counters come from the last iteration, and bytes processed
// is iterations times file size: 3 iterations over a 40 MB file report 120 MB.
void Analyse(benchmark::State& state, const std::string& name, const Bytes& bytes) {
    ostrel::SilentHost host;
    ostrel::MemorySettings settings;
    ostrel::Context ctx(host, settings);
    size_t rows = 0;
    for (auto _ : state) {
        ostrel::LoadBytes(ctx, name, bytes);
        rows = ViewEveryNode(ctx);
    }
    state.counters["nodes"] = static_cast<double>(ctx.tree.Count());
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The largest PE file of the corpus, by the manifest.
std::string LargestCorpusPe() {
    // The environment variable, when set, overrides the built-in corpus root.
    const char* env = std::getenv("OSTREL_CORPUS");
    const std::filesystem::path root = env ? env : OSTREL_CORPUS_DEFAULT;
    std::ifstream manifest(root / "MANIFEST.tsv");
    std::string line, best;
    uint64_t best_size = 0;
    // Each manifest line is split on tabs into path, format, code and size. A manifest that cannot
    // be opened yields no lines, so an empty path is returned.
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string path, format, code, bytes;
        std::getline(fields, path, '\t');
        std::getline(fields, format, '\t');
        std::getline(fields, code, '\t');
        std::getline(fields, bytes, '\t');
        // rfind at position 0 is a prefix test: any format beginning with "PE32" is kept,
        // including "PE32+".
        if (format.rfind("PE32", 0) != 0) continue;
        // A size field that is not a number parses as 0 and can never beat the starting best of 0.
        const uint64_t size = std::strtoull(bytes.c_str(), nullptr, 10);
        // Strict comparison: of equal sizes, the first listed file wins.
        if (size > best_size) {
            best_size = size;
            best = (root / path).string();
        }
    }
    return best;
}

void BM_LargestCorpusPe(benchmark::State& state) {
    const std::string path = LargestCorpusPe();
    if (path.empty()) {
        state.SkipWithError("no corpus (set OSTREL_CORPUS)");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // The whole file is read at once; a file that fails to open gives empty bytes.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    state.SetLabel(std::filesystem::path(path).filename().string());
    Analyse(state, path, bytes);
}
BENCHMARK(BM_LargestCorpusPe)->Unit(benchmark::kMillisecond);

// The first "where am I" of a file: every node's view runs and its ranges are indexed.
void MeasureLocateIndex(benchmark::State& state, const std::string& name, const Bytes& bytes) {
    ostrel::SilentHost host;
    ostrel::MemorySettings settings;
    ostrel::Context ctx(host, settings);
    ostrel::LoadBytes(ctx, name, bytes);
    for (auto _ : state) {
        // Dropping the index makes every Locate rebuild it, so each iteration times the full
        // indexing, not a cached look-up.
        ctx.locations.reset();
        benchmark::DoNotOptimize(ostrel::Locate(ctx, 0x3C));
    }
    state.counters["nodes"] = static_cast<double>(ctx.tree.Count());
    // The index read here is the one the last iteration built.
    state.counters["ranges"] = static_cast<double>(ctx.locations->RangeCount());
}

void BM_LocateIndexLargestCorpusPe(benchmark::State& state) {
    const std::string path = LargestCorpusPe();
    if (path.empty()) {
        state.SkipWithError("no corpus (set OSTREL_CORPUS)");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    state.SetLabel(std::filesystem::path(path).filename().string());
    MeasureLocateIndex(state, path, bytes);
}
BENCHMARK(BM_LocateIndexLargestCorpusPe)->Unit(benchmark::kMillisecond);

void BM_LocateIndexSynthetic50kExports50kImports(benchmark::State& state) {
    MeasureLocateIndex(state, "synthetic.dll", ostrel::bench::SyntheticPe(50000, 50000));
}
BENCHMARK(BM_LocateIndexSynthetic50kExports50kImports)->Unit(benchmark::kMillisecond);

// Each later "where am I": one look-up in the index, then the path of what it found.
void BM_LocateLookup(benchmark::State& state) {
    ostrel::SilentHost host;
    ostrel::MemorySettings settings;
    ostrel::Context ctx(host, settings);
    const Bytes bytes = ostrel::bench::SyntheticPe(50000, 50000);
    ostrel::LoadBytes(ctx, "synthetic.dll", bytes);
    // This first call builds the index outside the timed loop, so the loop times only look-ups.
    ostrel::Locate(ctx, 0);
    int64_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ostrel::Locate(ctx, offset));
        // The offset steps by 4099 and wraps at the file size, spreading look-ups over the file:
        // with 10,000 bytes it runs 0, 4099, 8198, 2297.
        offset = (offset + 4099) % static_cast<int64_t>(bytes.size());
    }
}
BENCHMARK(BM_LocateLookup)->Unit(benchmark::kMicrosecond);

void BM_Synthetic50kExports50kImports(benchmark::State& state) {
    const Bytes bytes = ostrel::bench::SyntheticPe(50000, 50000);
    Analyse(state, "synthetic.dll", bytes);
}
BENCHMARK(BM_Synthetic50kExports50kImports)->Unit(benchmark::kMillisecond);

void BM_Synthetic40MB(benchmark::State& state) {
    const Bytes bytes = ostrel::bench::SyntheticPe(50000, 50000, 39'999'000);
    Analyse(state, "synthetic40.dll", bytes);
}
BENCHMARK(BM_Synthetic40MB)->Unit(benchmark::kMillisecond);

void BM_SortList100k(benchmark::State& state) {
    ostrel::DetailList list;
    list.SetInfoValueColumns();
    for (int i = 0; i < 100000; ++i)
        list.AddRow({"Name" + std::to_string((i * 7919) % 100000), "0x" + std::to_string(i)});
    bool ascending = true;
    for (auto _ : state) {
        list.Sort(0, ascending, ostrel::SortType::Natural);
        // The direction flips every iteration, so no sort starts from rows already in the order it
        // asks for.
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortList100k)->Unit(benchmark::kMillisecond);

}  // namespace
