#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build with all tests, a build
# with AddressSanitizer and UndefinedBehaviorSanitizer, and a short fuzz run.
# OSTREL_FUZZ_SECONDS sets the fuzz time per target (default 45, 0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

# The test builds leave out full debug information: it is most of the compilers' time
# (one engine file: 4.1 s of CPU with -O2 -g, 2.6 s with -O2, 1.9 s with -O1 -g1).
# The normal build keeps the optimisation the program ships with; the sanitizer build
# takes -O1 with line tables, as the sanitizers advise, so their reports name lines.
echo "== build and test"
cmake -S . -B build -G Ninja -DOSTREL_BUILD_GUI=ON -DOSTREL_BUILD_TESTS=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
ninja -C build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitizers"
cmake -S . -B build-asan -G Ninja -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_GUI=OFF \
  -DOSTREL_BUILD_BENCH=OFF -DOSTREL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" >/dev/null
ninja -C build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

seconds=${OSTREL_FUZZ_SECONDS:-45}
if [ "$seconds" != 0 ]; then
  echo "== fuzzing"
  # The targets run two at a time. A target below 20,000 inputs is named SLOW in the
  # summary; the family targets' views are still that slow under the sanitizers, so
  # this does not fail the run yet.
  OSTREL_FUZZ_SLOW_FAILS=${OSTREL_FUZZ_SLOW_FAILS:-0} scripts/fuzz.sh "$seconds"
fi
echo "== all tests passed"
