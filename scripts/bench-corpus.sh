#!/usr/bin/env bash
# Times ostrel-dump against Python's pefile and readpe (pev) over the corpus, side by side
# in one run, and prints the ratios.
#
# What is measured (the best of ROUNDS runs of each side; wall time, and the CPU time
# (user + system) of the processes started, which a busy machine disturbs less):
#   ostrel-dump --jsonl     ONE process analyses every file (`ostrel-dump --jsonl FILE...`,
#                           on every core, and with --jobs 1): every node's view computed
#                           and written as JSON, output to /dev/null.
#   ostrel-dump (tree),     ONE process loads every file and prints its tree: every reader
#     one process           run on its structures, the views (and the whole-file hashes)
#                           left to be computed on demand.
#   pefile (warm)           ONE python3 process imports pefile, then parses every file with
#                           pefile.PE(path), a full parse of all directories; only the
#                           parsing is timed (the interpreter and pefile already loaded).
#   ostrel-dump --json      the driver starts `ostrel-dump --json FILE` once per file: each
#     per file              process's start and the loading of sigs.dat counted every time.
#   ostrel-dump per file    the same with the tree only (no option).
#   readpe per file         the driver starts `readpe -A -f json FILE` once per file.
#   one small PE            each command on the corpus's smallest PE, 50 times: the start-up
#                           of a process on a file of a few KB.
# All sides get the same files: the corpus's PE files (format code 17744 in MANIFEST.tsv).
# usage: scripts/bench-corpus.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
corpus=${OSTREL_CORPUS:-../shared/corpus}
[ -f "$corpus/MANIFEST.tsv" ] || { echo "no corpus at $corpus (set OSTREL_CORPUS)" >&2; exit 1; }
ninja -C "$build" ostrel-dump >/dev/null
py=/usr/bin/python3
"$py" -c "import pefile" 2>/dev/null || { echo "python3-pefile is not installed" >&2; exit 1; }
command -v readpe >/dev/null || { echo "readpe (Debian pev) is not installed" >&2; exit 1; }

exec "$py" - "$build/dump/ostrel-dump" "$corpus" "$rounds" <<'EOF'
import csv, os, resource, subprocess, sys, time

dump, corpus, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(os.path.join(corpus, "MANIFEST.tsv"), newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f, delimiter="\t"))
every = [os.path.join(corpus, r["relpath"]) for r in rows]
pe = [os.path.join(corpus, r["relpath"]) for r in rows if r["code"] == "17744"]


def megabytes(files):
    return sum(os.path.getsize(p) for p in files) / 1e6


def timed(run):
    """Wall and CPU seconds of run(), the CPU time being that of the processes it starts."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run()
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def per_file(command, files):
    def run():
        for path in files:
            subprocess.run([*command, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return run


def one_process(command, files):
    return lambda: subprocess.run([*command, *files], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)


PEFILE = """
import sys, time, warnings
warnings.simplefilter("ignore")
import pefile
start, cpu = time.perf_counter(), time.process_time()
for path in sys.argv[1:]:
    try:
        pefile.PE(path)
    except Exception:
        pass
print(time.perf_counter() - start, time.process_time() - cpu)
"""


def pefile_warm(files):
    """Wall and CPU seconds of pefile's parsing alone, measured inside the interpreter."""
    out = subprocess.run([sys.executable, "-c", PEFILE, *files], capture_output=True,
                         text=True, check=True).stdout.split()
    return float(out[0]), float(out[1])


def best(run, measured=False):
    results = [run() if measured else timed(run) for _ in range(rounds)]
    return min(r[0] for r in results), min(r[1] for r in results)


small = min(pe, key=os.path.getsize)
sides = [
    ("ostrel-dump --jsonl, all files", every, best(one_process([dump, "--jsonl"], every))),
    ("ostrel-dump --jsonl", pe, best(one_process([dump, "--jsonl"], pe))),
    ("ostrel-dump --jsonl --jobs 1", pe, best(one_process([dump, "--jsonl", "--jobs", "1"], pe))),
    ("ostrel-dump (tree), one process", pe, best(one_process([dump], pe))),
    ("pefile.PE, warm interpreter", pe, best(lambda: pefile_warm(pe), measured=True)),
    ("pefile.PE, with python start", pe, best(one_process([sys.executable, "-c", PEFILE], pe))),
    ("ostrel-dump --json per file", pe, best(per_file([dump, "--json"], pe))),
    ("ostrel-dump (tree) per file", pe, best(per_file([dump], pe))),
    ("readpe -A -f json per file", pe, best(per_file(["readpe", "-A", "-f", "json"], pe))),
    ("small PE: ostrel-dump --json", [small] * 50, best(per_file([dump, "--json"], [small] * 50))),
    ("small PE: ostrel-dump (tree)", [small] * 50, best(per_file([dump], [small] * 50))),
    ("small PE: readpe -A", [small] * 50,
     best(per_file(["readpe", "-A", "-f", "json"], [small] * 50))),
]
print(f"corpus: {corpus}; best of {rounds} runs; small PE: {os.path.basename(small)} "
      f"({os.path.getsize(small)} bytes)")
print(f"{'':32}{'files':>6}{'MB':>6}{'wall s':>9}{'CPU s':>8}{'CPU ms/file':>13}")
for name, files, (wall, cpu) in sides:
    print(f"{name:32}{len(files):>6}{megabytes(files):>6.1f}{wall:>9.3f}{cpu:>8.3f}"
          f"{1000 * cpu / len(files):>13.2f}")
t = {name: value for name, _, value in sides}
for a, b in [("pefile.PE, warm interpreter", "ostrel-dump --jsonl"),
             ("pefile.PE, warm interpreter", "ostrel-dump --jsonl --jobs 1"),
             ("pefile.PE, warm interpreter", "ostrel-dump (tree), one process"),
             ("pefile.PE, warm interpreter", "ostrel-dump --json per file"),
             ("readpe -A -f json per file", "ostrel-dump --json per file"),
             ("small PE: readpe -A", "small PE: ostrel-dump --json"),
             ("small PE: readpe -A", "small PE: ostrel-dump (tree)")]:
    print(f"ratio {a} / {b}: {t[a][0] / t[b][0]:.1f} (wall), {t[a][1] / t[b][1]:.1f} (CPU)")
EOF
