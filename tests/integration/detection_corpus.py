#!/usr/bin/env python3
"""The "detection" view of every corpus PE file through `ostrel-dump --json`: each
verdict the corpus can show (a file made by that toolchain) is found with its version,
and no packer, protector or installer is claimed for a file that is none."""
import json
import os
import subprocess
import sys

from corpus_common import corpus_dir, manifest

PE_CODE = 17744

# (file, kind, name, version): the version must start with the given text (None: any).
EXPECTED = [
    ("dotnet/IconLib.dll", "Runtime", ".NET", "v"),
    ("dotnet/mono_System.Drawing.dll", "Runtime", ".NET", "v4.0"),
    ("dotnet/edge_nativeclr-win32-x64.node", "Runtime", ".NET", "v4.0"),
    ("dotnet/edge_nativeclr-win32-x64.node", "Linker", "Microsoft Linker", "Visual Studio 20"),
    ("pe/7za-ia32.exe", "Linker", "Microsoft Linker", "Visual Studio"),
    ("pe/ms_seh_x64_xcpt4.exe", "Compiler", "Microsoft C++ compiler (LTCG)", "Visual Studio 2022"),
    ("pe/rizin_ooex_vs2010_dbg.exe", "Linker", "Microsoft Linker", "Visual Studio 2010"),
    ("pe/mingw64_libgcc_s_seh-1.dll", "Compiler", "MinGW / GCC", "12"),
    ("pe/wine32_notepad.exe", "Compiler", "MinGW / GCC", None),
    # GNU-built EFI application: only its COFF symbol table tells.
    ("pe/fwupdx64.efi.signed", "Compiler", "MinGW / GCC", ""),
]
# Kinds that must not show on a file no rule above expects them for.
CLAIMS = {"Packer", "Protector", "Installer", "Language"}


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    failures, files = [], 0
    wanted = {}
    for rel, kind, name, version in EXPECTED:
        wanted.setdefault(rel, []).append((kind, name, version))
    for row in manifest(root):
        if int(row["code"]) != PE_CODE:
            continue
        rel = row["relpath"]
        files += 1
        proc = subprocess.run([dump, "--json", os.path.join(root, rel)], capture_output=True,
                              timeout=120)
        if proc.returncode != 0:
            failures.append(f"{rel}: ostrel-dump exit {proc.returncode}")
            continue
        view = (json.loads(proc.stdout)["views"].get("detection") or {}).get("list") or {}
        rows = view.get("rows", [])
        for kind, name, version in wanted.pop(rel, []):
            hit = [r for r in rows if r[0] == kind and r[1] == name]
            if not hit:
                failures.append(f"{rel}: no {kind} {name!r} in {rows}")
            elif version is not None and not hit[0][2].startswith(version):
                failures.append(f"{rel}: {kind} {name!r} version {hit[0][2]!r}, want {version!r}...")
            elif not hit[0][3]:
                failures.append(f"{rel}: {kind} {name!r} without evidence")
        expected_names = {(k, n) for r, k, n, _ in EXPECTED if r == rel}
        for r in rows:
            if r[0] in CLAIMS and (r[0], r[1]) not in expected_names:
                failures.append(f"{rel}: unexpected {r[0]} {r[1]!r}: {r[3]}")
    for rel in wanted:
        failures.append(f"{rel}: not in the corpus")
    for f in failures:
        print("FAIL", f)
    print(f"{files} PE files checked, {len(EXPECTED)} expected verdicts, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
