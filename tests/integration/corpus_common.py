"""Shared helpers of the corpus tests: where the corpus is, how to read its manifest, and
the independent PE reader (python3-pefile) the differential tests compare with."""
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


def import_pefile():
    """The pefile module; the test is skipped without it."""
    try:
        import pefile
    except ImportError:
        # The distribution's module, when python3 is not the distribution's interpreter.
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import pefile
        except ImportError:
            print("SKIP: python3-pefile is not installed (scripts/setup.sh installs it)")
            sys.exit(SKIP)
    return pefile
