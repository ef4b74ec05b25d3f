// GetCompiler over a database of 5,000 entries: the signatures of the default
// signature file, filled up with synthetic ones (all synthetic when it is absent).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "signatures/PESignature.h"
#include "signatures/SignatureImport.h"

namespace {

constexpr int kEntries = 5000;

std::string HexByte(unsigned v) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// Entry points of the usual kinds: a frame set-up, a PUSHAD, a call, a jump.
const std::vector<std::string> kStarts = {"558BEC", "60E8",         "E8", "EB",
                                          "6A",     "558BEC6AFF68", "B8", "5356"};

ostrel::clsPESignature& Database() {
    static ostrel::clsPESignature db = [] {
        ostrel::clsPESignature d;
        ostrel::SignatureFileError error;
        if (const auto text = ostrel::ReadSignatureText(OSTREL_SIGNATURE_SOURCE, error))
            ostrel::ImportUserDB(d, *text);
        std::mt19937 rng(7);
        while (d.Count() < kEntries) {
            std::string sig = kStarts[rng() % kStarts.size()];
            const int bytes = 8 + static_cast<int>(rng() % 56);
            for (int i = 0; i < bytes; ++i)
                sig += rng() % 6 == 0 ? "??" : HexByte(rng());
            d.AddSignature("Synthetic " + std::to_string(d.Count()), sig);
        }
        while (d.Count() > kEntries)
            d.RemoveSignature(d.Count());
        return d;
    }();
    return db;
}

std::string Text(std::string_view start, unsigned seed) {
    std::string text(start);
    std::mt19937 rng(seed);
    while (text.size() < 510)
        text += HexByte(rng());
    return text.substr(0, 510);
}

void Query(benchmark::State& state, const std::string& text) {
    const auto& db = Database();
    std::string answer;
    for (auto _ : state) {
        answer = db.GetCompiler(text);
        benchmark::DoNotOptimize(answer);
    }
    state.SetLabel(answer.substr(0, 60));
}

// The start of a C runtime's entry point with its exception frame, which many
// signatures share.
void BM_GetCompiler_FrameStart(benchmark::State& state) {
    Query(state,
          Text("558BEC6AFF6800000000680000000064A100000000506489250000000083EC585356578965E8", 1));
}
BENCHMARK(BM_GetCompiler_FrameStart);

void BM_GetCompiler_RandomBytes(benchmark::State& state) {
    Query(state, Text("", 2));
}
BENCHMARK(BM_GetCompiler_RandomBytes);

void BM_GetCompiler_Pushad(benchmark::State& state) {
    Query(state, Text("60E8000000005D", 3));
}
BENCHMARK(BM_GetCompiler_Pushad);

// A program's first answer: the shipped database read from its file, then the first
// query, which prepares the patterns. This is paid once per process.
void BM_LoadAndFirstQuery(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ostrel-bench-sigs-" + std::to_string(::getpid()) + ".dat"))
                                 .string();
    {
        ostrel::clsPESignature shipped;
        ostrel::SignatureFileError error;
        if (const auto text = ostrel::ReadSignatureText(OSTREL_SIGNATURE_SOURCE, error))
            ostrel::ImportUserDB(shipped, *text);
        shipped.Save(path);
        state.counters["entries"] = shipped.Count();
    }
    const std::string text = Text("558BEC6AFF68", 4);
    for (auto _ : state) {
        ostrel::clsPESignature db;
        db.Load(path);
        std::string answer = db.GetCompiler(text);
        benchmark::DoNotOptimize(answer);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadAndFirstQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
