#!/usr/bin/env python3
"""The NE, ELF, shell-link and .res readers against independent tools, over the corpus:
readelf -h (identification bytes of ELF files), lnkinfo (targets and strings of shell
links), wrestool -l (resource lists of NE files) and windres + ld + wrestool (resource
lists of compiled resource files, which wrestool cannot read itself).
Usage: other_formats_differential.py OSTREL_DUMP OSTREL_FORMAT_PROBE"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

from corpus_common import SKIP, corpus_dir, manifest

failures = []
checked = Counter()


def run(args, **kw):
    return subprocess.run(args, capture_output=True, timeout=120, **kw)


def fail(path, text):
    failures.append(f"{path}: {text}")


# ---- ELF: readelf -h ----

ELF_ABI = {"UNIX - System V": 0, "UNIX - HP-UX": 1, "UNIX - NetBSD": 2, "UNIX - GNU": 3,
           "UNIX - Solaris": 6, "UNIX - AIX": 7, "UNIX - IRIX": 8, "UNIX - FreeBSD": 9,
           "UNIX - TRU64": 10, "UNIX - OpenBSD": 12}


def expected_abi(text):
    number = ELF_ABI.get(text)
    if number is None:
        m = re.match(r"<unknown: ([0-9a-fA-F]+)>", text)
        if not m:
            return None
        number = int(m.group(1), 16)
    return {0: "UNIX System V ABI", 1: "HP-UX operating system", 2: "NetBSD"}.get(
        number, f"unknown (0x{number:X})")


def check_elf(dump, path):
    proc = run(["readelf", "-h", path])
    if proc.returncode != 0:
        return fail(path, "readelf failed")
    fields = {}
    for key, value in re.findall(r"^\s+([^:]+):\s+(.*?)\s*$", proc.stdout.decode(), re.M):
        fields.setdefault(key, value)  # the first "Version" is the identification byte
    want = {
        "Architecture": {"ELF32": "32 bit", "ELF64": "64 bit"}.get(fields.get("Class"), "unknown"),
        "Data Format": ("little-endian" if "little endian" in fields.get("Data", "")
                        else "big-endian" if "big endian" in fields.get("Data", "") else "unknown"),
        "Format Version": {"1 (current)": "1 (Current)", "0": "None"}.get(fields.get("Version"),
                                                                          "unknown"),
        "File OS": expected_abi(fields.get("OS/ABI", "")),
    }
    got = dict(line.split("\t", 1) for line in
               run([dump, "--view", "elf", path]).stdout.decode().splitlines()[1:])
    for key, value in want.items():
        if got.get(key) != value:
            fail(path, f"{key}: ostrel {got.get(key)!r}, readelf says {value!r}")
    checked["ELF files"] += 1


# ---- Shell links: lnkinfo ----

LNKINFO_FIELDS = {"Local path": "local", "Network path": "network",
                  "Environment variables location": "environment", "Description": "description",
                  "Relative path": "relative", "Working directory": "workdir",
                  "Command line arguments": "arguments", "Icon location": "icon"}


def check_link(dump, probe, path):
    proc = run(["lnkinfo", path])
    if proc.returncode != 0:
        return fail(path, "lnkinfo failed")
    theirs = {}
    for line in proc.stdout.decode("utf-8", "replace").splitlines():
        m = re.match(r"^\t([A-Za-z ]+?)\t+: (.*)$", line)
        if m and m.group(1) in LNKINFO_FIELDS and LNKINFO_FIELDS[m.group(1)] not in theirs:
            theirs[LNKINFO_FIELDS[m.group(1)]] = m.group(2)
    theirs["target"] = theirs.get("local") or theirs.get("network") or theirs.get("environment", "")
    ours = dict(line.split("\t", 1) for line in
                run([probe, "lnk", path]).stdout.decode("utf-8", "replace").splitlines())
    keys = ["target", "description", "relative", "workdir", "arguments", "icon"]
    # With an icon environment block lnkinfo shows that block's path instead of the
    # icon location string, which is what the reader gives.
    if "Contains an icon location block" in proc.stdout.decode("utf-8", "replace"):
        keys.remove("icon")
    for key in keys:
        if ours.get(key, "") != theirs.get(key, ""):
            fail(path, f"{key}: ostrel {ours.get(key)!r}, lnkinfo says {theirs.get(key, '')!r}")
    # What the user sees: the target in the load's message box.
    report = json.loads(run([dump, "--json", path]).stdout)
    shown = [m["text"] for m in report["messages"]]
    if shown != [theirs["target"]]:
        fail(path, f"message boxes {shown!r}, expected the target {theirs['target']!r}")
    checked["shell links"] += 1


# ---- Resource lists: wrestool -l ----

WRESTOOL_LINE = re.compile(r"--type=('[^']*'|\d+) --name=('[^']*'|\d+)(?: --language=(\d+))?"
                           r" \[(?:type=\S+ )?offset=0x([0-9a-f]+) size=(\d+)\]")


def wrestool(path):
    proc = run(["wrestool", "-l", path])
    entries = []
    for line in proc.stdout.decode("utf-8", "replace").splitlines():
        m = WRESTOOL_LINE.match(line)
        if m:
            entries.append({"type": m.group(1).strip("'"), "name": m.group(2).strip("'"),
                            "named": m.group(2).startswith("'"), "language": m.group(3),
                            "offset": int(m.group(4), 16), "size": int(m.group(5))})
    return entries, proc.stderr.decode("utf-8", "replace").strip()


def probe_resources(probe, path, as_res=False):
    args = [probe, "resources", path] + (["--as-res"] if as_res else [])
    rows = []
    for line in run(args).stdout.decode("utf-8", "replace").splitlines():
        t, name, size, offset, language, type_text = line.split("\t")
        rows.append({"type": t, "name": name, "size": int(size), "offset": int(offset),
                     "language": language, "type_text": type_text})
    return rows


def check_ne(probe, path):
    theirs, problem = wrestool(path)
    ours = probe_resources(probe, path)
    # Type numbers are compared where wrestool gives one (named types keep only the
    # low byte of the name's offset here); names where they are numbers.
    missing = []
    for e in theirs:
        match = [r for r in ours if r["offset"] == e["offset"] and r["size"] == e["size"]
                 and (not e["type"].isdigit() or r["type"] == e["type"])
                 and (e["named"] or r["name"] == e["name"])]
        if not match:
            missing.append(e)
    if missing:
        fail(path, f"{len(missing)} resources of wrestool not found, first {missing[0]}")
    # When wrestool read the whole table, both lists are the same length.
    if not problem and len(theirs) != len(ours):
        fail(path, f"{len(ours)} resources, wrestool lists {len(theirs)}")
    if problem and len(ours) < len(theirs):
        fail(path, f"{len(ours)} resources, fewer than wrestool's {len(theirs)} ({problem})")
    checked["NE resource lists"] += 1


def check_res(probe, path, tools, work):
    windres, ld = tools
    obj, dll = os.path.join(work, "r.o"), os.path.join(work, "r.dll")
    if run([windres, "-J", "res", "-O", "coff", "-i", path, "-o", obj]).returncode != 0 or \
            run([ld, "-shared", "-e", "0", obj, "-o", dll]).returncode != 0:
        print(f"NOTE {path}: windres could not convert it; not compared")
        return
    theirs, _ = wrestool(dll)
    want = Counter((e["type"], e["name"], e["language"], e["size"]) for e in theirs)
    got = Counter((r["type"] if r["type"] != "0" else r["type_text"], r["name"], r["language"],
                   r["size"]) for r in probe_resources(probe, path, as_res=True))
    if want != got:
        fail(path, f"resource lists differ: only ostrel {sorted(got - want)[:3]}, "
                   f"only windres {sorted(want - got)[:3]}")
    checked[".res resource lists"] += 1


def main():
    dump, probe = sys.argv[1], sys.argv[2]
    root = corpus_dir()
    rows = manifest(root)
    have = {tool: shutil.which(tool) for tool in ["readelf", "lnkinfo", "wrestool"]}
    res_tools = (shutil.which("i686-w64-mingw32-windres"), shutil.which("i686-w64-mingw32-ld"))
    for tool, where in have.items():
        if not where:
            print(f"NOTE: {tool} is not installed (scripts/setup.sh installs it); its part is skipped")
    with tempfile.TemporaryDirectory() as work:
        for row in rows:
            path = os.path.join(root, row["relpath"])
            code = int(row["code"])
            if code == 1179403647 and have["readelf"]:
                check_elf(dump, path)
            elif code == 76 and have["lnkinfo"]:
                check_link(dump, probe, path)
            elif code == 17742 and have["wrestool"]:
                check_ne(probe, path)
            elif row["format"] == "RES" and have["wrestool"] and all(res_tools):
                check_res(probe, path, res_tools, work)
    for f in failures:
        print("FAIL", f)
    total = sum(checked.values())
    print(", ".join(f"{n} {what}" for what, n in sorted(checked.items())) or "nothing compared")
    if total == 0:
        print("SKIP: no comparison tool or no corpus file to compare")
        return SKIP
    print(f"{total - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
