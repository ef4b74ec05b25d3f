"""Shared helpers of the corpus tests: where the corpus is and how to read its manifest."""
import csv
import os
import sys

SKIP = 77


def corpus_dir():
    path = os.environ.get("OSTREL_CORPUS") or os.environ.get("OSTREL_CORPUS_DEFAULT") or "../shared/corpus"
    manifest = os.path.join(path, "MANIFEST.tsv")
    if not os.path.isfile(manifest):
        print(f"SKIP: no corpus at {path} (set OSTREL_CORPUS to the folder with MANIFEST.tsv)")
        sys.exit(SKIP)
    return path


def manifest(path):
    with open(os.path.join(path, "MANIFEST.tsv"), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t"))
