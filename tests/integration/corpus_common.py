"""Shared helpers of the corpus tests: where the corpus is, how to read its manifest, and
the independent PE reader (python3-pefile) the differential tests compare with."""
import csv
import os
import re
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


def require_tools(*names):
    """Skips the test (exit status 77) when a tool it compares with is not installed."""
    import shutil
    missing = [n for n in names if not shutil.which(n)]
    if missing:
        print(f"SKIP: {', '.join(missing)} not installed (scripts/setup.sh installs binutils)")
        sys.exit(SKIP)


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


def objdump_instructions(text):
    """(address, [byte, ...]) of each instruction of objdump -d output, a long
    instruction's second line joined to its first."""
    found = []
    for line in text.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$", line)
        if m:
            address, code = int(m.group(1), 16), m.group(2).split()
            if found and not m.group(3).strip() and found[-1][0] + len(found[-1][1]) == address:
                found[-1] = (found[-1][0], found[-1][1] + code)
            else:
                found.append((address, code))
    return found
