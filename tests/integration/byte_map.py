#!/usr/bin/env python3
"""Where the bytes of corpus files lie (`ostrel-dump --where`): every byte of a PE
file's headers (and of small PE files every byte at all) and of an NE file's headers
and tables belongs to a structure or to a gap named by what it is (the DOS stub, the
padding before the PE header and after the section table, the gaps between sections,
the overlay); the stored fields of PE and NE headers are found by their field views."""
import json
import os
import struct
import subprocess
import sys

from corpus_common import corpus_dir

DUMP = sys.argv[1]
failures = []

# (file, whole file or its headers only)
PE_FILES = [
    ("malformed/corkami_compiled.exe", True),  # DOS stub and Rich header
    ("malformed/corkami_standard.exe", True),
    ("pe/notifu.exe", False),
    ("pe/wine64_winemine.exe", False),
    ("pe/mingw64_libgcc_s_seh-1.dll", False),
]


def where(path, offsets):
    proc = subprocess.run([DUMP, "--where", offsets, "--json", path], capture_output=True,
                          text=True, timeout=300)
    if proc.returncode != 0:
        failures.append(f"{path}: --where {offsets} exit {proc.returncode}: {proc.stderr}")
        return []
    return [json.loads(line) for line in proc.stdout.splitlines()]


def check_all_placed(rel, path, end):
    found = where(path, f"0-{end - 1}")
    unplaced = [o["offset"] for o in found if o["location"] is None]
    if len(found) != end:
        failures.append(f"{rel}: {len(found)} lines for {end} bytes")
    if unplaced:
        failures.append(f"{rel}: {len(unplaced)} bytes in no structure, from {unplaced[0]:#x}")
    return {o["offset"]: o["location"] for o in found}


corpus = corpus_dir()
for rel, whole in PE_FILES:
    path = os.path.join(corpus, rel)
    with open(path, "rb") as f:
        data = f.read()
    lfanew = struct.unpack_from("<I", data, 0x3C)[0]
    opt = lfanew + 24
    size_of_headers = struct.unpack_from("<I", data, opt + 60)[0]
    end = len(data) if whole else min(size_of_headers, len(data))
    places = check_all_placed(rel, path, end)
    # Stored fields no list row shows: SectionAlignment, NumberOfRvaAndSizes (PE32
    # and PE32+ alike: it is the last dword before the directories) and the first
    # section's VirtualSize.
    magic = struct.unpack_from("<H", data, opt)[0]
    rva_count = opt + (92 if magic == 0x10B else 108)
    table = opt + struct.unpack_from("<H", data, lfanew + 20)[0]
    for offset, name in ((opt + 32, "SectionAlignment"), (rva_count, "NumberOfRvaAndSizes"),
                         (table + 8, "VirtualSize")):
        loc = places.get(offset)
        if not loc or not loc.get("field") or not loc["path"].endswith(name):
            failures.append(f"{rel}: {offset:#x} is {loc}, not the field {name}")
    if lfanew > 0x40:
        loc = places.get(0x40)
        if not loc or loc["path"] != "File Layout \u203a DOS Stub":
            failures.append(f"{rel}: 0x40 is {loc}, not the DOS stub")

# The Rich header of a linked file, and the padding behind it.
compiled = os.path.join(corpus, "malformed/corkami_compiled.exe")
with open(compiled, "rb") as f:
    data = f.read()
rich = data.find(b"Rich")
lfanew = struct.unpack_from("<I", data, 0x3C)[0]
for o in where(compiled, f"{rich},{rich + 8}-{lfanew - 1}"):
    loc = o["location"] or {}
    want = "rich" if o["offset"] == rich else "layout"
    if loc.get("key") != want:
        failures.append(f"corkami_compiled.exe: {o['offset']:#x} is {loc}, not in {want}")

# Every field of an NE header, through the header's field view.
ne = os.path.join(corpus, "ne/anim8.exe")
with open(ne, "rb") as f:
    data = f.read()
lfanew = struct.unpack_from("<I", data, 0x3C)[0]
for o in where(ne, f"{lfanew}-{lfanew + 0x3F}"):
    if o["location"] is None:
        failures.append(f"anim8.exe: NE header byte {o['offset']:#x} is in no structure")
    elif o["offset"] == lfanew + 0x10 and o["location"]["path"] != "NE Header \u203a HeapSize":
        failures.append(f"anim8.exe: HeapSize is {o['location']}")

# Every byte of an NE file's headers: the DOS header and stub, the NE header and the
# tables it places, up to the end of the non-resident names.
nonres_end = struct.unpack_from("<I", data, lfanew + 0x2C)[0] + struct.unpack_from("<H", data, lfanew + 0x20)[0]
check_all_placed("ne/anim8.exe", ne, nonres_end)

for f in failures:
    print("FAIL", f)
print(f"{len(PE_FILES)} PE files and the headers of an NE file: {len(failures)} failures")
sys.exit(1 if failures else 0)
