#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for SECONDS (default 60).
# Seeds come from the unit fixtures and, when present, the corpus ($OSTREL_CORPUS).
# usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_GUI=OFF -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" >/dev/null

corpus=${OSTREL_CORPUS:-../shared/corpus}
status=0
for target in "$build"/fuzz/fuzz-*; do
  name=$(basename "$target")
  work="$build/fuzz-work/$name"
  seeds="$work/seeds"
  mkdir -p "$work/corpus" "$seeds"
  # Seeds: every corpus file with each of the name selectors, and the regression fixtures.
  if [ -d "$corpus" ]; then
    i=0
    while IFS= read -r -d '' f; do
      [ "$(stat -c %s "$f")" -le 2000000 ] || continue
      for sel in 0 1 2 3; do
        { printf "\\x$(printf %02x $sel)"; cat "$f"; } >"$seeds/c$i-$sel"
      done
      i=$((i + 1))
    done < <(find "$corpus" -type f ! -name '*.tsv' ! -name '*.md' -print0)
  fi
  # Every regression fixture must still run cleanly.
  if compgen -G "fuzz/regressions/*" >/dev/null; then
    "$target" -runs=0 fuzz/regressions/* >/dev/null 2>&1 || { echo "$name: a regression fixture fails"; status=1; }
  fi
  echo "$name: fuzzing for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=2048 -timeout="${OSTREL_FUZZ_TIMEOUT:-30}" \
      -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds" fuzz/regressions \
      >"$work/log" 2>&1; then
    echo "$name: found a problem, see $work/log"; tail -40 "$work/log"; status=1
  else
    grep -a -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$work/log" | sed "s/^/$name: /"
    grep -a -E "cov: [0-9]+" "$work/log" | tail -1 | sed "s/^/$name: /"
  fi
done
exit $status
