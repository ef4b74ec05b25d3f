#!/usr/bin/env python3
"""Undecorated export names agree with llvm-undname: for every decorated export name of
the corpus PE files (read with pefile), the name the export view shows equals what
llvm-undname prints, up to the platform's spelling that the viewer follows on purpose
(no blank after a comma or before '*' and '&' in function pointers, '> >' for nested
templates, 'destructor' for 'dtor' in special names)."""
import json
import os
import re
import subprocess
import sys

from corpus_common import SKIP, corpus_dir, import_pefile, manifest

pefile = import_pefile()

sys.path.append("/usr/lib/python3/dist-packages")

UNDNAME = "/usr/lib/llvm-14/bin/llvm-undname"
if not os.path.exists(UNDNAME):
    print("SKIP: llvm-undname is not installed")
    sys.exit(SKIP)


def squeeze(text):
    return re.sub(r"\s+", "", text)


def platform_spelling(text):
    for a, b in (("ctor iterator'", "constructor iterator'"), ("dtor iterator'", "destructor iterator'"),
                 ("ctor closure'", "constructor closure'"), ("deleting dtor'", "deleting destructor'"),
                 ("vbase dtor'", "vbase destructor'")):
        text = text.replace(a, b)
    return squeeze(text)


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    checked = 0
    failures = []
    for row in manifest(root):
        if not row["format"].startswith("PE32"):
            continue
        path = os.path.join(root, row["relpath"])
        try:
            pe = pefile.PE(path, fast_load=True)
            pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
        except Exception:
            continue
        exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
        if not exports:
            continue
        decorated = [s.name.decode("latin-1") for s in exports.symbols
                     if s.name and s.name.startswith(b"?") and len(s.name) <= 4096]
        if not decorated:
            continue
        proc = subprocess.run([UNDNAME], input="\n".join(decorated) + "\n", capture_output=True, text=True)
        # llvm-undname echoes each input line, then prints the result and a blank line.
        lines = proc.stdout.split("\n")
        expected = {}
        i = 0
        while i + 1 < len(lines):
            if lines[i] in decorated:
                expected[lines[i]] = lines[i + 1]
                i += 2
            else:
                i += 1
        report = json.loads(subprocess.run([dump, "--json", path], capture_output=True, timeout=120).stdout)
        shown = {r[0] for r in (report["views"].get("exp", {}).get("list") or {}).get("rows", [])}
        for name in decorated:
            want = expected.get(name)
            if not want or want.startswith("error:"):
                continue  # llvm-undname cannot read it either: the viewer shows it as stored
            checked += 1
            if platform_spelling(want) not in {squeeze(s) for s in shown}:
                failures.append(f"{row['relpath']}: {name}\n    llvm-undname: {want}")
    for f in failures[:30]:
        print("FAIL", f)
    print(f"{checked - len(failures)} of {checked} decorated export names agree with llvm-undname")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
