#!/usr/bin/env python3
"""--disasm entry of the DOS, NE and LE/LX programs of the corpus: where the entry point
lies, worked out here from the headers (CS:IP of the MZ header in the load module, CS:IP
of the NE header through its segment table, the EIP object of the LE/LX header through
its object page table), its segment:offset, the 16-bit or 32-bit code the segment's or
object's flags give, and the instructions there against objdump's decoding of the same
bytes (-b binary -m i8086 or i386). The exports of the NE entry tables are checked to
start where the segment table puts them."""
import json
import os
import re
import struct
import subprocess
import sys

from corpus_common import corpus_dir, manifest, objdump_instructions, require_tools

DUMP = sys.argv[1]
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0] if o + 2 <= len(b) else 0


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0] if o + 4 <= len(b) else 0


def dos_entry(b):
    start = u16(b, 8) * 16
    cs, ip = u16(b, 0x16), u16(b, 0x14)
    return start + ((cs * 16 + ip) & 0xFFFFF), f"{cs:04X}:{ip:04X}", False


def ne_segment(b, h, number):
    table = h + u16(b, h + 0x22)
    record = table + 8 * (number - 1)
    return u16(b, record) << u16(b, h + 0x32), u16(b, record + 4)


def ne_entry(b):
    h = u32(b, 0x3C)
    cs, ip = u16(b, h + 0x16), u16(b, h + 0x14)
    if cs == 0:
        return None
    offset, flags = ne_segment(b, h, cs)
    return offset + ip, f"{cs:04X}:{ip:04X}", bool(flags & 0x2000)


def ne_exports(b):
    """(segment, offset) of each entry of the entry table, by ordinal."""
    h = u32(b, 0x3C)
    pos, end = h + u16(b, h + 4), h + u16(b, h + 4) + u16(b, h + 6)
    ordinal, out = 1, {}
    while pos + 2 <= end:
        count, kind = b[pos], b[pos + 1]
        pos += 2
        if count == 0:
            break
        if kind == 0:
            ordinal += count
            continue
        for _ in range(count):
            if kind == 0xFF:
                out[ordinal] = (b[pos + 3], u16(b, pos + 4))
                pos += 6
            else:
                if kind != 0xFE:
                    out[ordinal] = (kind, u16(b, pos + 1))
                pos += 3
            ordinal += 1
    return out


def le_entry(b, lx):
    h = u32(b, 0x3C)
    obj, eip = u32(b, h + 0x18), u32(b, h + 0x1C)
    if obj == 0:
        return None
    record = h + u32(b, h + 0x40) + 24 * (obj - 1)
    flags, first = u32(b, record + 8), u32(b, record + 12)
    page_size, shift = u32(b, h + 0x28), u32(b, h + 0x2C)
    page = first + eip // page_size
    entry = h + u32(b, h + 0x48) + (page - 1) * (8 if lx else 4)
    data = u32(b, h + 0x80)
    if lx:
        at = data + (u32(b, entry) << shift)
    else:
        number = b[entry] << 16 | b[entry + 1] << 8 | b[entry + 2]
        at = data + (number - 1) * page_size
    return at + eip % page_size, f"{obj:04X}:{eip:08X}", bool(flags & 0x2000)


def objdump_lines(path, start, stop, use32):
    out = subprocess.run(["objdump", "-D", "-z", "-b", "binary", "-m", "i386" if use32 else "i8086",
                          f"--start-address={start}", f"--stop-address={stop}", path],
                         capture_output=True, text=True, errors="replace").stdout
    return objdump_instructions(out)


def compare(path, fmt):
    b = open(path, "rb").read()
    expected = {"DOS": lambda: dos_entry(b), "NE": lambda: ne_entry(b),
                "LE": lambda: le_entry(b, False), "LX": lambda: le_entry(b, True)}[fmt]()
    r = subprocess.run([DUMP, "--disasm", "entry,24", "--json", path], capture_output=True,
                       timeout=120)
    if expected is None or expected[0] >= len(b):
        return 0  # no entry point in the file: nothing to compare
    check(f"{path}: listed ({r.stderr[:200]})", r.returncode == 0)
    if r.returncode != 0:
        return 0
    listing = json.loads(r.stdout)
    offset, place, use32 = expected
    lines = listing["lines"]
    check(f"{path}: the entry point at {offset:#x} {place} "
          f"({lines[0]['offset']:#x} {lines[0]['place']})",
          lines[0]["offset"] == offset and lines[0]["place"] == place)
    check(f"{path}: {'32' if use32 else '16'}-bit code", listing["arch"] == ("x86" if use32 else "x86-16"))
    check(f"{path}: the first start is the entry point",
          listing["starts"][0] == {"name": "Entry point", "address": offset, "place": place})
    end = lines[-1]["offset"] + len(lines[-1]["bytes"].split())
    theirs = objdump_lines(path, offset, end, use32)
    mine = [(l["offset"], l["bytes"].lower().split()) for l in lines]
    cut = next((i for i, l in enumerate(lines) if l["mnemonic"] == ".byte"), len(lines))
    check(f"{path}: instructions as objdump decodes them ({mine[:cut][:3]} / {theirs[:cut][:3]})",
          mine[:cut] == theirs[:cut])
    if fmt == "NE":
        h = u32(b, 0x3C)
        entries = ne_exports(b)
        for s in listing["starts"][1:]:
            m = re.match(r"Export .*\(ordinal (\d+)\)$", s["name"])
            seg, off = entries.get(int(m.group(1)), (0, 0)) if m else (0, 0)
            check(f"{path}: {s['name']} where the entry table puts it",
                  seg and s["place"] == f"{seg:04X}:{off:04X}"
                  and s["address"] == ne_segment(b, h, seg)[0] + off)
    return 1


root = corpus_dir()
require_tools("objdump")
compared = 0
for entry in manifest(root):
    fmt = entry["format"]
    path = os.path.join(root, entry["relpath"])
    if fmt not in ("DOS", "NE", "LE", "LX"):
        continue
    if entry["relpath"].startswith("malformed/"):
        # Hostile headers: a listing or a clear message, never a crash.
        r = subprocess.run([DUMP, "--disasm", "entry,64", "--json", path], capture_output=True,
                           timeout=120)
        check(f"{path}: listed or refused ({r.returncode})", r.returncode in (0, 1))
        continue
    compared += compare(path, fmt)
check(f"entry points compared ({compared})", compared >= 6)
print(f"{compared} compared, {len(failures)} failures")
sys.exit(1 if failures else 0)
