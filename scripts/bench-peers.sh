#!/usr/bin/env bash
# Compares ostrel-dump with peers that compute the same facts, side by side in one run,
# and prints every figure with its ratio and target.
#
# The full report holds the whole-file facts a triage scan wants (MD5, SHA-1, SHA-256,
# both Authenticode digests, the import hash, the fuzzy hash, the entropies), so the
# peers are ones that compute them too:
#   triage script     ONE warm python3 process does, for each file: read it; MD5, SHA-1
#                     and SHA-256 (hashlib); ssdeep.hash; pefile.PE(data=...),
#                     dump_dict(), get_imphash() and each section's get_entropy().
#                     Only the work is timed (interpreter and modules already loaded).
#   readpe -A         (Debian's pev) one process per file, on the ten smallest PE files.
#   digest tools      md5sum, sha1sum, sha256sum and ssdeep run one after another, on
#                     the largest file and on a synthetic 40 MB PE: the floor of the
#                     whole-file digests.
# Figures (medians of ROUNDS runs, wall time):
#   --jsonl           one ostrel-dump process over every file (all cores)
#   --json per file   one ostrel-dump process per file
#   small files       ostrel-dump --json per file, ten smallest files, beside readpe -A
#   large files       ostrel-dump --json on the largest file and the 40 MB PE, beside
#                     the digest tools
#   peak memory       of ostrel-dump --json on the 40 MB PE, beside 1.5 x file + 32 MB
# Files: the corpus's PE files (format code 17744 in MANIFEST.tsv), or those of the
# folder given as FILES_DIR (every file below it).
# usage: scripts/bench-peers.sh [BUILD_DIR] [ROUNDS] [FILES_DIR]   (defaults: build, 3)
#   OSTREL_DUMP=PATH uses another ostrel-dump (say the one a .deb installed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
files_dir=${3:-}
corpus=${OSTREL_CORPUS:-../shared/corpus}
ninja -C "$build" ostrel-dump make-synthetic-pe >/dev/null
dump=${OSTREL_DUMP:-$build/dump/ostrel-dump}
py=/usr/bin/python3
for m in pefile ssdeep; do
  "$py" -c "import $m" 2>/dev/null || { echo "python3-$m is not installed" >&2; exit 1; }
done
for c in readpe md5sum sha1sum sha256sum ssdeep; do
  command -v "$c" >/dev/null || { echo "$c is not installed (scripts/setup.sh)" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/make-synthetic-pe" "$tmp/synthetic40.dll" 50000 50000 39999000

exec "$py" - "$dump" "$corpus" "$rounds" "$tmp/synthetic40.dll" "$files_dir" <<'EOF'
import csv, os, statistics, subprocess, sys, time

dump, corpus, rounds, synthetic, files_dir = sys.argv[1:6]
rounds = int(rounds)
if files_dir:
    files = sorted(os.path.join(d, n) for d, _, ns in os.walk(files_dir) for n in ns)
else:
    with open(os.path.join(corpus, "MANIFEST.tsv"), newline="", encoding="utf-8") as f:
        files = [os.path.join(corpus, r["relpath"]) for r in csv.DictReader(f, delimiter="\t")
                 if r["code"] == "17744"]
files = [p for p in files if os.path.isfile(p)]
by_size = sorted(files, key=os.path.getsize)
smallest, largest = by_size[:10], by_size[-1]
quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def median(run):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def per_file(command, paths):
    return lambda: [subprocess.run([*command, p], **quiet) for p in paths]


TRIAGE = r"""
import hashlib, sys, time, warnings
warnings.simplefilter("ignore")
import pefile, ssdeep
paths, rounds = sys.argv[2:], int(sys.argv[1])
times = []
for _ in range(rounds):
    start = time.perf_counter()
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        facts = [hashlib.md5(data).hexdigest(), hashlib.sha1(data).hexdigest(),
                 hashlib.sha256(data).hexdigest(), ssdeep.hash(data)]
        try:
            pe = pefile.PE(data=data)
            pe.dump_dict()
            facts.append(pe.get_imphash())
            facts.extend(s.get_entropy() for s in pe.sections)
        except Exception:
            pass
    times.append(time.perf_counter() - start)
times.sort()
print(times[len(times) // 2])
"""


def triage(paths):
    out = subprocess.run([sys.executable, "-c", TRIAGE, str(rounds), *paths],
                         capture_output=True, text=True, check=True)
    return float(out.stdout)


def digest_tools(path):
    return median(lambda: [subprocess.run([c, path], **quiet)
                           for c in ("md5sum", "sha1sum", "sha256sum", "ssdeep")])


def peak_mb(path):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", dump, "--json", path],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(out.stderr.strip().splitlines()[-1]) / 1024


def row(name, ours, theirs, peer, target, faster=True):
    ratio = theirs / ours if faster else ours / theirs
    ok = ratio >= target if faster else ratio <= target
    sign = ">=" if faster else "<="
    print(f"{name:<34} {ours:8.3f} s  {peer:<24} {theirs:8.3f} s  ratio {ratio:6.2f}"
          f"  (target {sign} {target})  {'ok' if ok else 'MISSED'}")


mb = sum(os.path.getsize(p) for p in files) / 1e6
print(f"{len(files)} PE files, {mb:.1f} MB; {rounds} rounds, medians; dump: {dump}")
subprocess.run([dump, "--jsonl", *files[:3]], **quiet)  # warm the page cache
script = triage(files)
row("--jsonl (one process)", median(lambda: subprocess.run([dump, "--jsonl", *files], **quiet)),
    script, "triage script", 20)
row("--json, one process per file", median(per_file([dump, "--json"], files)),
    script, "triage script", 10)
row("ten smallest, one process each", median(per_file([dump, "--json"], smallest)),
    median(per_file(["readpe", "-A"], smallest)), "readpe -A", 1)
for label, path in (("largest", largest), ("40 MB synthetic", synthetic)):
    size = os.path.getsize(path)
    row(f"{label} ({size / 1e6:.1f} MB) --json",
        median(lambda: subprocess.run([dump, "--json", path], **quiet)),
        digest_tools(path), "digest tools in a row", 0.45, faster=False)
    limit = 1.5 * size / 2**20 + 32
    peak = peak_mb(path)
    print(f"{label} peak memory {peak:8.1f} MB  limit 1.5 x file + 32 MB = {limit:.1f} MB"
          f"  {'ok' if peak <= limit else 'MISSED'}")
EOF
