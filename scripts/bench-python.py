#!/usr/bin/env python3
"""Times the Python module against python3-pefile over the corpus's PE files, side by
side in one interpreter, and ostrel.scan beside ostrel-dump --jsonl.

What is measured (the best of ROUNDS runs of each side, wall time):
  ostrel.open + records   ostrel.open(path), then every section, every imported
                          function of every module and every export read (their
                          records made and one field of each touched)
  pefile.PE + dump_dict   pefile.PE(path), a full parse of all directories, then
                          pe.dump_dict(), the records as plain values
  ostrel.scan             "".join(ostrel.scan(files)): every file's --jsonl report, on
                          every core (at most 8 threads)
  ostrel-dump --jsonl     one process writing the same reports, to a pipe; once more
                          with OSTREL_PLAIN_HEAP=1 (the heap as the module has it)
Both sides of each pair get the same files, already in the page cache.
usage: PYTHONPATH=build/python scripts/bench-python.py [BUILD_DIR] [ROUNDS]
"""
import csv
import os
import subprocess
import sys
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
sys.path.insert(0, os.path.join(build, "python"))
import ostrel  # noqa: E402
import pefile  # noqa: E402

corpus = os.environ.get("OSTREL_CORPUS", os.path.join(os.path.dirname(__file__), "..", "..",
                                                      "shared", "corpus"))
with open(os.path.join(corpus, "MANIFEST.tsv"), newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f, delimiter="\t"))
files = [os.path.join(corpus, r["relpath"]) for r in rows]
pe_files = [os.path.join(corpus, r["relpath"]) for r in rows if r["code"] == "17744"]
dump = os.path.join(build, "dump", "ostrel-dump")
for path in files:  # into the page cache
    with open(path, "rb") as f:
        f.read()


def best(fn):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def ours():
    touched = 0
    for path in pe_files:
        a = ostrel.open(path)
        pe = a.pe
        for s in pe.sections:
            touched += s.virtual_address
        for m in pe.imports:
            for fn in m.functions:
                touched += fn.hint or 0
        for e in pe.exports:
            touched += e.rva
    return touched


def theirs():
    for path in pe_files:
        try:
            pe = pefile.PE(path)
        except pefile.PEFormatError:
            continue
        pe.dump_dict()


def scan():
    return "".join(ostrel.scan(files))


def dump_jsonl(env=None):
    return subprocess.run([dump, "--jsonl", *files], stdout=subprocess.PIPE, check=False,
                          env=env).stdout


def dump_jsonl_plain_heap():
    return dump_jsonl(dict(os.environ, OSTREL_PLAIN_HEAP="1"))


t_ours, t_theirs = best(ours), best(theirs)
t_scan, t_dump, t_plain = best(scan), best(dump_jsonl), best(dump_jsonl_plain_heap)
size = sum(os.path.getsize(p) for p in files)
pe_size = sum(os.path.getsize(p) for p in pe_files)
print(f"{len(pe_files)} PE files, {pe_size / 1e6:.1f} MB; best of {rounds} rounds; "
      f"{os.cpu_count()} cores")
print(f"  ostrel.open + sections/imports/exports  {t_ours:8.3f} s")
print(f"  pefile.PE + dump_dict                   {t_theirs:8.3f} s   "
      f"({t_theirs / t_ours:.1f}x the module's time)")
print(f"{len(files)} corpus files, {size / 1e6:.1f} MB")
print(f"  ostrel.scan                             {t_scan:8.3f} s   "
      f"({len(files) / t_scan:.0f} files/s)")
print(f"  ostrel-dump --jsonl                     {t_dump:8.3f} s   "
      f"({len(files) / t_dump:.0f} files/s)")
print(f"  ostrel-dump --jsonl, C library's heap   {t_plain:8.3f} s   "
      f"({len(files) / t_plain:.0f} files/s; the module leaves the interpreter's heap as it is)")
