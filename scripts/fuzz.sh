#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, replays the regression inputs
# and runs each target for SECONDS (default 60), then prints one summary line per
# target. With TARGET names (fuzz-pe or pe) only those run.
# Seeds: fuzz/make_seeds.py turns the corpus files ($OSTREL_CORPUS, default
# ../shared/corpus) of each target's family into its input form, cut to the longest
# input a target takes (OSTREL_FUZZ_MAX_LEN, default 65536 bytes); regression inputs
# named after a target (pe-..., load-...) seed that target too.
# A target fails when it finds a problem, when a regression input fails in it, or when
# it runs fewer than OSTREL_FUZZ_MIN_RUNS inputs (default 20000) in its time: a target
# that slow tests little, and its slowness is a finding of its own.
# OSTREL_FUZZ_SLOW_FAILS=0 reports such a target (SLOW in the summary) without failing.
# OSTREL_FUZZ_JOBS targets run at once (default: the number of cores).
# OSTREL_FUZZ_TIMEOUT sets the time limit of one input (default 30 s); OSTREL_FUZZ_BUILD
# the build folder (default build-fuzz). A folder configured already (scripts/test.sh's
# sanitizer build, which builds the fuzz targets beside the tests) is used as it is.
# usage: scripts/fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${OSTREL_FUZZ_BUILD:-build-fuzz}  # the folder of the fuzz build
max_len=${OSTREL_FUZZ_MAX_LEN:-65536}
min_runs=${OSTREL_FUZZ_MIN_RUNS:-20000}
jobs=${OSTREL_FUZZ_JOBS:-$(nproc)}
timeout=${OSTREL_FUZZ_TIMEOUT:-30}
# No stack of each allocation kept: recording them was a sixth of a small input's
# time. A finding's input replayed without this shows them again.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Line tables only: a finding's stack names its lines, and full debug information
  # would be most of the build's time.
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" \
    -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_GUI=OFF -DOSTREL_BUILD_TESTS=OFF \
    -DOSTREL_BUILD_BENCH=OFF >/dev/null
elif ! grep -q '^OSTREL_BUILD_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "$build is not a fuzz build (configure it with -DOSTREL_BUILD_FUZZ=ON)"; exit 2
fi
ninja -C "$build" fuzz-targets >/dev/null

targets=()
if [ $# -gt 0 ]; then
  for t in "$@"; do
    t=fuzz-${t#fuzz-}
    [ -x "$build/fuzz/$t" ] || { echo "no fuzz target $t (see $build/fuzz/)"; exit 2; }
    targets+=("$build/fuzz/$t")
  done
else
  for t in "$build"/fuzz/fuzz-*; do [ -x "$t" ] && targets+=("$t"); done
fi

corpus=${OSTREL_CORPUS:-../shared/corpus}
[ -d "$corpus" ] || echo "no corpus at $corpus: seeds only from the regression inputs"
shopt -s nullglob
regressions=(fuzz/regressions/*)
shopt -u nullglob

# Runs one target; its messages go to $work/report, its summary line to
# $work/summary, and $work/failed exists when it failed.
fuzz_target() {
  local target=$1 name family work seeds verdict
  name=$(basename "$target")
  family=${name#fuzz-}
  work="$build/fuzz-work/$name"
  seeds="$work/seeds"
  rm -rf "$seeds" "$work"/slow-unit-* "$work/failed" "$work/report"
  mkdir -p "$work/corpus" "$seeds"
  exec >"$work/report" 2>&1
  python3 fuzz/make_seeds.py "$family" "$corpus" "$seeds" "$build/sigs.dat" >/dev/null
  for f in "${regressions[@]}"; do
    case $(basename "$f") in "$family"-*) cp "$f" "$seeds/" ;; esac
  done
  # Every regression input must still run cleanly, whichever target it was made for,
  # and whole: the length limit of the fuzzing below does not apply.
  if [ ${#regressions[@]} -gt 0 ] && ! "$target" -runs=0 -rss_limit_mb=2048 -timeout="$timeout" \
      "${regressions[@]}" >"$work/replay.log" 2>&1; then
    echo "$name: a regression input fails, see $work/replay.log"; tail -40 "$work/replay.log"
    touch "$work/failed"
  fi
  echo "$name: fuzzing for ${seconds}s ($(ls "$seeds" | wc -l) seeds)"
  verdict="ok"
  if ! "$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
      -timeout="$timeout" -report_slow_units=5 -artifact_prefix="$work/" \
      -print_final_stats=1 \
      "$work/corpus" "$seeds" >"$work/log" 2>&1; then
    echo "$name: found a problem, see $work/log"; tail -40 "$work/log"
    touch "$work/failed"
    verdict="FAILED"
  fi
  # The last status line holds cov, ft and corp; the final stats the runs and peak RSS.
  local last runs rss slowest slow
  last=$(grep -a -E '^#[0-9]+.*cov: [0-9]+' "$work/log" | tail -1 || true)
  field() { sed -n -E "s/.*[ ]$1 ([^ ]+).*/\\1/p" <<<"$last"; }
  runs=$(sed -n -E 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$work/log" | tail -1)
  rss=$(sed -n -E 's/^stat::peak_rss_mb: *([0-9]+)/\1/p' "$work/log" | tail -1)
  slowest=$(sed -n -E 's/^stat::slowest_unit_time_sec: *([0-9]+)/\1/p' "$work/log" | tail -1)
  if [ "$verdict" = ok ] && [ "${runs:-0}" -lt "$min_runs" ]; then
    echo "$name: ran ${runs:-0} inputs in ${seconds}s, fewer than $min_runs: too slow to test much"
    [ "${OSTREL_FUZZ_SLOW_FAILS:-1}" = 0 ] || touch "$work/failed"
    verdict="SLOW"
  fi
  # Inputs slower than -report_slow_units are findings too, though libFuzzer goes on.
  slow=$(find "$work" -maxdepth 1 -name 'slow-unit-*' | wc -l)
  [ "$slow" = 0 ] || echo "$name: $slow slow input(s) in $work (slow-unit-*)"
  printf '%-16s %-6s runs: %-9s cov: %-6s ft: %-7s corpus: %-12s peak rss: %5s MB  slowest: %ss\n' \
    "$name" "$verdict" "${runs:-?}" "$(field cov:)" "$(field ft:)" "$(field corp:)" "${rss:-?}" \
    "${slowest:-?}" >"$work/summary"
}

# The targets run $jobs at a time; their reports are printed in order as they end.
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_target "$target" &
  pids+=($!)
done
status=0
summary=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || true
  work="$build/fuzz-work/$(basename "${targets[$i]}")"
  cat "$work/report"
  [ -e "$work/failed" ] && status=1
  summary+=("$(cat "$work/summary" 2>/dev/null || echo "$(basename "${targets[$i]}") did not end")")
done
echo "== fuzz summary (${seconds}s per target, $jobs at once; at least $min_runs runs each)"
printf '%s\n' "${summary[@]}"
exit $status
