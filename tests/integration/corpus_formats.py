#!/usr/bin/env python3
"""Loads every corpus file through `ostrel-dump --json` and checks the format code
against the manifest, that every node has a view entry, and that the dump exits cleanly."""
import json
import os
import subprocess
import sys

from corpus_common import corpus_dir, manifest


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n["children"])


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    failures = []
    rows = manifest(root)
    for row in rows:
        path = os.path.join(root, row["relpath"])
        proc = subprocess.run([dump, "--json", path], capture_output=True, timeout=60)
        if proc.returncode != 0:
            failures.append(f"{row['relpath']}: exit {proc.returncode}: {proc.stderr.decode(errors='replace')[:200]}")
            continue
        report = json.loads(proc.stdout)
        code = report["format"]["code"]
        if code != int(row["code"]):
            failures.append(f"{row['relpath']}: format code {code}, manifest says {row['code']}")
        keys = [n["key"] for n in walk(report["tree"])]
        if len(keys) != len(set(keys)):
            failures.append(f"{row['relpath']}: duplicate node keys")
        missing = [k for k in keys if k not in report["views"]]
        if missing:
            failures.append(f"{row['relpath']}: no view for {missing[:5]}")
        if keys[:1] != ["file"]:
            failures.append(f"{row['relpath']}: the first node is {keys[:1]}, not file")
    for f in failures:
        print("FAIL", f)
    print(f"{len(rows) - len(failures)} of {len(rows)} corpus files as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
