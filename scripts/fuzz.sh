#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, replays the regression inputs
# and runs each target for SECONDS (default 60), then prints one summary line per
# target. With TARGET names (fuzz-pe or pe) only those run.
# Seeds: fuzz/make_seeds.py turns the corpus files ($OSTREL_CORPUS, default
# ../shared/corpus) of each target's family into its input form; regression
# inputs named after a target (pe-..., load-...) seed that target too.
# OSTREL_FUZZ_TIMEOUT sets the time limit of one input (default 30 s); OSTREL_FUZZ_BUILD
# the build folder (default build-fuzz).
# usage: scripts/fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${OSTREL_FUZZ_BUILD:-build-fuzz}  # the folder of the fuzz build
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_GUI=OFF -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" >/dev/null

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
status=0
summary=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  family=${name#fuzz-}
  work="$build/fuzz-work/$name"
  seeds="$work/seeds"
  rm -rf "$seeds" "$work"/slow-unit-*
  mkdir -p "$work/corpus" "$seeds"
  python3 fuzz/make_seeds.py "$family" "$corpus" "$seeds" "$build/sigs.dat" >/dev/null
  for f in "${regressions[@]}"; do
    case $(basename "$f") in "$family"-*) cp "$f" "$seeds/" ;; esac
  done
  # Every regression input must still run cleanly, whichever target it was made for.
  if [ ${#regressions[@]} -gt 0 ] && ! "$target" -runs=0 -rss_limit_mb=2048 -timeout="${OSTREL_FUZZ_TIMEOUT:-30}" \
      "${regressions[@]}" >"$work/replay.log" 2>&1; then
    echo "$name: a regression input fails, see $work/replay.log"; tail -40 "$work/replay.log"; status=1
  fi
  echo "$name: fuzzing for ${seconds}s ($(ls "$seeds" | wc -l) seeds)"
  if ! "$target" -max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=2048 \
      -timeout="${OSTREL_FUZZ_TIMEOUT:-30}" -report_slow_units=5 -artifact_prefix="$work/" \
      -print_final_stats=1 \
      "$work/corpus" "$seeds" >"$work/log" 2>&1; then
    echo "$name: found a problem, see $work/log"; tail -40 "$work/log"; status=1
    verdict="FAILED"
  else
    verdict="ok"
  fi
  # The last status line holds cov, ft and corp; the final stats the runs and peak RSS.
  last=$(grep -a -E '^#[0-9]+.*cov: [0-9]+' "$work/log" | tail -1 || true)
  field() { sed -n -E "s/.*[ ]$1 ([^ ]+).*/\\1/p" <<<"$last"; }
  runs=$(sed -n -E 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$work/log" | tail -1)
  rss=$(sed -n -E 's/^stat::peak_rss_mb: *([0-9]+)/\1/p' "$work/log" | tail -1)
  slowest=$(sed -n -E 's/^stat::slowest_unit_time_sec: *([0-9]+)/\1/p' "$work/log" | tail -1)
  # Inputs slower than -report_slow_units are findings too, though libFuzzer goes on.
  slow=$(find "$work" -maxdepth 1 -name 'slow-unit-*' | wc -l)
  [ "$slow" = 0 ] || echo "$name: $slow slow input(s) in $work (slow-unit-*)"
  summary+=("$(printf '%-16s %-6s runs: %-9s cov: %-6s ft: %-7s corpus: %-12s peak rss: %5s MB  slowest: %ss' \
    "$name" "$verdict" "${runs:-?}" "$(field cov:)" "$(field ft:)" "$(field corp:)" "${rss:-?}" \
    "${slowest:-?}")")
done
echo "== fuzz summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
exit $status
