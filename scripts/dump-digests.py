#!/usr/bin/env python3
"""Digests of what ostrel-dump reports, to hold a change of the code's shape to the
same output: `ostrel-dump --json` of every corpus file and of every whole-file
regression input, and `ostrel-dump --jsonl -r` of the corpus (standard output and
standard error).

The file-system times of the "file" view change whenever a file is read, so their
values are left out of the digests, and the path of each file is replaced by its key
(corpus/REL or regression/NAME), so that the digests do not depend on where the
checkout and the corpus lie; everything else counts to the byte.

usage: scripts/dump-digests.py DUMP [--record] [--list FILE]
  checks the digests in tests/dump-digests.tsv (default), or writes them anew with
  --record. Exit status 0 when all agree, 1 when any differs, 77 without a corpus."""
import argparse
import hashlib
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_LIST = os.path.join(ROOT, "tests", "dump-digests.tsv")
TIMES = ("Date Create", "Date Last Access", "Date Last Write")


def corpus_dir():
    return os.environ.get("OSTREL_CORPUS", os.path.join(ROOT, "..", "shared", "corpus"))


def without_times(report):
    view = (report.get("views") or {}).get("file") or {}
    for row in (view.get("list") or {}).get("rows", []):
        if row and row[0] in TIMES:
            row[1:] = ["<time>"] * (len(row) - 1)
    return report


def normal(text):
    """The report with its times left out, in a fixed serialisation."""
    return json.dumps(without_times(json.loads(text)), ensure_ascii=False,
                      separators=(",", ":")).encode()


def digest(data):
    return hashlib.sha256(data).hexdigest()


def inputs(corpus):
    with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as f:
        rows = f.read().splitlines()[1:]
    for line in rows:
        rel = line.split("\t")[0]
        yield "corpus/" + rel, os.path.join(corpus, rel)
    regressions = os.path.join(ROOT, "fuzz", "regressions")
    for name in sorted(os.listdir(regressions)):
        if name.startswith("load-"):  # whole files, as the load-flow target takes them
            yield "regression/" + name, os.path.join(regressions, name)


def measure(dump, corpus):
    out = {}
    for key, path in inputs(corpus):
        proc = subprocess.run([dump, "--json", path], capture_output=True, cwd=corpus, timeout=300)
        # The report names the file by the path it was given, which depends on where
        # the checkout and the corpus lie: the digest holds the input's key instead.
        stdout = proc.stdout.replace(json.dumps(path)[1:-1].encode(), key.encode())
        stderr = proc.stderr.replace(path.encode(), key.encode())
        body = normal(stdout) if proc.returncode == 0 else stdout
        out[key] = digest(body + b"\0" + stderr + b"\0" + str(proc.returncode).encode())
    proc = subprocess.run([dump, "--jsonl", "-r", "."], capture_output=True, cwd=corpus,
                          timeout=1800)
    lines = b"\n".join(normal(line) for line in proc.stdout.splitlines() if line.strip())
    out["jsonl/corpus"] = digest(lines + b"\0" + proc.stderr + b"\0" +
                                 str(proc.returncode).encode())
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dump")
    parser.add_argument("--record", action="store_true")
    parser.add_argument("--list", default=DEFAULT_LIST)
    args = parser.parse_args()
    corpus = corpus_dir()
    if not os.path.isfile(os.path.join(corpus, "MANIFEST.tsv")):
        print(f"SKIP: no corpus at {corpus} (set OSTREL_CORPUS)")
        return 77
    dump = os.path.abspath(args.dump)
    found = measure(dump, corpus)
    if args.record:
        with open(args.list, "w", encoding="utf-8") as f:
            for key in sorted(found):
                f.write(f"{key}\t{found[key]}\n")
        print(f"{len(found)} digests written to {args.list}")
        return 0
    with open(args.list, encoding="utf-8") as f:
        recorded = dict(line.rstrip("\n").split("\t") for line in f if line.strip())
    differ = sorted(k for k in set(found) | set(recorded) if found.get(k) != recorded.get(k))
    for key in differ:
        print(f"DIFFERS {key}")
    print(f"{len(found)} digests, {len(differ)} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
