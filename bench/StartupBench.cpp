// Whole runs of ostrel-dump as a process on a small PE (a few KB), the case of a batch
// that starts one process per file: start-up is then nearly the whole cost. readpe
// (Debian pev), when installed, runs on the same file for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SyntheticPe.h"

extern char** environ;

namespace {

const std::string& SmallPe() {
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("ostrel-bench-small-" + std::to_string(::getpid()) + ".exe");
        const auto bytes = ostrel::bench::SyntheticPe(8, 8);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::atexit([] { std::filesystem::remove(SmallPe()); });
        return file.string();
    }();
    return path;
}

// Runs `argv` with its output thrown away; false when it could not be started.
bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return true;
}

void Process(benchmark::State& state, std::vector<std::string> args) {
    args.push_back(SmallPe());
    for (auto _ : state)
        if (!Run(args)) {
            state.SkipWithError(("cannot start " + args[0]).c_str());
            return;
        }
}

void BM_Start_DumpTree(benchmark::State& state) {
    Process(state, {OSTREL_DUMP_PATH});
}
void BM_Start_DumpJson(benchmark::State& state) {
    Process(state, {OSTREL_DUMP_PATH, "--json"});
}
void BM_Start_ReadpeAll(benchmark::State& state) {
    Process(state, {"readpe", "-A", "-f", "json"});
}
BENCHMARK(BM_Start_DumpTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Start_DumpJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Start_ReadpeAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
