#!/usr/bin/env bash
# Times ostrel-dump --json on the hostile files of tests/integration/resource_limits.py
# (counts near their maximum, tables that point at themselves or run on into fake
# entries) beside the corpus's largest real file in the same run, and a --jsonl scan of
# the corpus, the hostile files and cuts of every corpus file with two jobs. Each with
# the program's own heap, as users run it.
#
# What is printed, the best of ROUNDS runs of each: wall and CPU time (user + system)
# and peak resident memory, and each hostile file's CPU time as a multiple of the real
# file's. The targets: every file within 2 s and 256 MB, the scan within 512 MB.
# usage: scripts/bench-limits.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
corpus=${OSTREL_CORPUS:-../shared/corpus}
ninja -C "$build" ostrel-dump >/dev/null

exec python3 - "$build/dump/ostrel-dump" "$corpus" "$rounds" <<'EOF'
import os, sys, tempfile

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "integration"))
from dump_limits import run_dump
from resource_limits import HOSTILE, scan_set

dump, corpus, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])


def best(args):
    """Wall s, CPU s and peak MB of the best of `rounds` runs (each figure its own best)."""
    runs = [run_dump(dump, args, timeout=600, keep_stdout=False) for _ in range(rounds)]
    for r in runs:
        if r.problem():
            sys.exit(f"{' '.join(args)}: {r.problem()}")
    return (min(r.seconds for r in runs), min(r.cpu_seconds for r in runs),
            min(r.max_rss_kb for r in runs) / 1024)


with tempfile.TemporaryDirectory() as tmp:
    paths = scan_set(corpus, tmp)
    real = [p for p in paths if not p.startswith(tmp)]
    rows = []
    if real:
        peer = max(real, key=os.path.getsize)
        rows.append((f"real: {os.path.basename(peer)}", peer, best(["--json", peer])))
    for name, _ in HOSTILE:
        path = os.path.join(tmp, name)
        rows.append((name, path, best(["--json", path])))
    names = os.path.join(tmp, "names.txt")
    with open(names, "w") as f:
        f.write("".join(p + "\n" for p in paths))
    scan = best(["--jsonl", "--jobs", "2", "--files-from", names])

print(f"best of {rounds} runs; ostrel-dump --json per file")
print(f"{'file':34}{'MB':>7}{'wall s':>9}{'CPU s':>8}{'peak MB':>9}{'CPU / real':>12}")
peer_cpu = rows[0][2][1] if real else None
for name, path, (wall, cpu, peak) in rows:
    ratio = f"{cpu / peer_cpu:>12.1f}" if peer_cpu else ""
    print(f"{name:34}{os.path.getsize(path) / 1e6:>7.2f}{wall:>9.3f}{cpu:>8.3f}{peak:>9.0f}{ratio}")
print(f"--jsonl --jobs 2 over {len(paths)} files (corpus, hostile files, cuts): "
      f"{scan[0]:.2f} s wall, {scan[1]:.2f} s CPU, {scan[2]:.0f} MB peak")
EOF
