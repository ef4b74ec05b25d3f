#!/usr/bin/env python3
"""The NE and LE/LX loader tables of `ostrel-dump --json` against the corpus files' bytes,
parsed here on their own: the resident and non-resident names with their ordinals and
entry points, the entry tables, the NE relocation counts and imported-ordinal targets, the
LE/LX object pages and fixup record counts. Every node of these tables must have a view
whose ranges lie inside the file."""
import json
import os
import struct
import subprocess
import sys

from corpus_common import corpus_dir

FOLDERS = ("ne", "le", "lx")
EXTRA = ("malformed/r2_necrash",)
TABLE_KEYS = ("neresnames", "nenonresnames", "neentries", "nerelocs", "nemenudlg", "leentries",
              "lepages", "lefixups")


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n["children"])


class Bytes:
    def __init__(self, data):
        self.data = data

    def u8(self, o):
        return self.data[o] if 0 <= o < len(self.data) else None

    def u16(self, o):
        return struct.unpack_from("<H", self.data, o)[0] if 0 <= o and o + 2 <= len(self.data) else None

    def u32(self, o):
        return struct.unpack_from("<I", self.data, o)[0] if 0 <= o and o + 4 <= len(self.data) else None

    def counted(self, o):
        n = self.u8(o)
        if n is None or o + 1 + n > len(self.data):
            return None
        return self.data[o + 1:o + 1 + n]


def text(raw):
    """The name as the dump shows it; None for names that are not plain ASCII."""
    try:
        return raw.decode("ascii")
    except UnicodeDecodeError:
        return None


# ---- NE ----

def ne_names(b, h, resident):
    if resident:
        pos, end = h + b.u16(h + 0x26), len(b.data)
    else:
        pos = b.u32(h + 0x2C)
        if not pos:
            return []
        end = min(len(b.data), pos + b.u16(h + 0x20))
    out, icl = [], False
    while pos < end:
        raw = b.counted(pos)
        if not raw:
            break
        if not out and resident:
            icl = raw.lower() == b"icl"
        pos += 1 + len(raw)
        ordinal = 0
        if not icl:
            ordinal = b.u16(pos) or 0
            pos += 2
        out.append((ordinal, raw))
    return out


def ne_entries(b, h):
    """ordinal -> (segment, offset) of the used entries."""
    pos = h + b.u16(h + 0x04)
    end = min(len(b.data), pos + b.u16(h + 0x06))
    out, ordinal = {}, 1
    while pos + 2 <= end:
        count, kind = b.data[pos], b.data[pos + 1]
        if count == 0:
            break
        pos += 2
        if kind == 0:
            ordinal += count
            continue
        size = 6 if kind == 0xFF else 3
        for _ in range(count):
            if pos + size > end:
                return out
            if kind == 0xFF:
                out[ordinal] = (b.data[pos + 3], b.u16(pos + 4))
            else:
                out[ordinal] = (kind, b.u16(pos + 1))
            ordinal += 1
            pos += size
    return out


def ne_relocations(b, h, modules):
    """segment -> (count read, [targets of imported-ordinal records])."""
    out = {}
    table, shift = h + b.u16(h + 0x22), b.u16(h + 0x32)
    for i in range(b.u16(h + 0x1C)):
        rec = table + 8 * i
        if rec + 8 > len(b.data):
            break
        sector, length, flags = b.u16(rec), b.u16(rec + 2), b.u16(rec + 4)
        if not sector or not flags & 0x100:
            continue
        start, size = sector << shift, length or 0x10000
        count = b.u16(start + size) if start + size <= len(b.data) else None
        if count is None:
            continue
        targets, pos = [], start + size + 2
        n = 0
        while n < count and pos + 8 <= len(b.data):
            if b.data[pos + 1] & 3 == 1:
                m, o = b.u16(pos + 4), b.u16(pos + 6)
                name = modules[m - 1] if 1 <= m <= len(modules) else f"module {m}"
                targets.append(f"{name}.{o}")
            n += 1
            pos += 8
        out[i + 1] = (n, targets)
    return out


def check_ne(report, b, h, fail):
    views = report["views"]
    entries = ne_entries(b, h)
    for key, resident in (("neresnames", True), ("nenonresnames", False)):
        names = ne_names(b, h, resident)
        rows = (views.get(key) or {}).get("list", {}) or {}
        rows = rows.get("rows", []) if names else []
        if len(rows) != len(names):
            fail(f"{key}: {len(rows)} rows, {len(names)} names in the file")
            continue
        for i, ((ordinal, raw), row) in enumerate(zip(names, rows)):
            if int(row[0]) != ordinal:
                fail(f"{key} row {i}: ordinal {row[0]} != {ordinal}")
            name = text(raw)
            if name is not None and row[1] != name:
                fail(f"{key} row {i}: name {row[1]!r} != {name!r}")
            if i > 0:
                seg_off = entries.get(ordinal)
                want = f"{seg_off[0]}:0x{seg_off[1]:04X}" if seg_off else ""
                if row[2] != want:
                    fail(f"{key} row {i}: entry point {row[2]!r} != {want!r}")
    rows = ((views.get("neentries") or {}).get("list") or {}).get("rows", [])
    used = [r for r in rows if r[2] != "unused"]
    if sorted(int(r[0]) for r in used) != sorted(entries):
        fail(f"neentries: ordinals differ from the file's entry table ({len(used)} vs {len(entries)})")
    modules = []
    refs, names = h + b.u16(h + 0x28), h + b.u16(h + 0x2A)
    for i in range(b.u16(h + 0x1E)):
        raw = b.counted(names + (b.u16(refs + 2 * i) or 0))
        modules.append((text(raw) if raw is not None else "") or "")
    for segment, (count, targets) in ne_relocations(b, h, modules).items():
        view = (views.get(f"nerelocs{segment}") or {}).get("list") or {}
        rows = view.get("rows", [])
        if len(rows) != count:
            fail(f"nerelocs{segment}: {len(rows)} rows, {count} records in the file")
        shown = [r[4] for r in rows if r[1].startswith("imported ordinal")]
        if shown != targets:
            fail(f"nerelocs{segment}: imported-ordinal targets differ")


# ---- LE / LX ----

def le_entries(b, h):
    at = b.u32(h + 0x5C)
    out = {}
    if not at:
        return out
    pos, ordinal = h + at, 1
    sizes = {1: 3, 2: 5, 3: 5, 4: 7}
    while pos + 2 <= len(b.data):
        count, kind = b.data[pos], b.data[pos + 1] & 0x7F
        if count == 0:
            break
        pos += 2
        if kind == 0:
            ordinal += count
            continue
        if kind not in sizes:
            break
        obj = b.u16(pos)
        pos += 2
        for _ in range(count):
            size = sizes[kind]
            if pos + size > len(b.data):
                return out
            off = b.u16(pos + 1) if kind in (1, 2) else b.u32(pos + 3 if kind == 4 else pos + 1)
            out[ordinal] = (obj, off)
            ordinal += 1
            pos += size
    return out


def le_fixup_count(b, h, first, count):
    pages = b.u32(h + 0x14)
    fpt, frt = h + b.u32(h + 0x68), h + b.u32(h + 0x6C)
    n = 0
    for page in range(first, first + count):
        if page < 1 or page > pages:
            break
        pos, end = frt + b.u32(fpt + 4 * (page - 1)), frt + b.u32(fpt + 4 * page)
        while pos < end:
            src, flg = b.data[pos], b.data[pos + 1]
            size = 3 if src & 0x20 else 4
            num = 2 if flg & 0x40 else 1
            wide = 4 if flg & 0x10 else 2
            kind = flg & 3
            size += num
            if kind == 0 and src & 0x0F != 2:
                size += wide
            elif kind == 1:
                size += 1 if flg & 0x80 else wide
            elif kind == 2:
                size += wide
            if flg & 4:
                size += 4 if flg & 0x20 else 2
            if src & 0x20:
                size += 2 * b.data[pos + 2]
            pos += size
            n += 1
    return n


def check_le(report, b, h, fail):
    views = report["views"]
    entries = le_entries(b, h)
    rows = ((views.get("leentries") or {}).get("list") or {}).get("rows", [])
    used = {int(r[0]): (int(r[3]), int(r[5], 16)) for r in rows if r[2] != "unused"}
    if used != entries:
        fail(f"leentries: {len(used)} entries differ from the file's {len(entries)}")
    objects, count = h + b.u32(h + 0x40), b.u32(h + 0x44)
    page_rows = ((views.get("lepages") or {}).get("list") or {}).get("rows", [])
    want_pages = 0
    for i in range(count):
        rec = objects + 24 * i
        if rec + 24 > len(b.data):
            break
        first, pages = b.u32(rec + 12), b.u32(rec + 16)
        want_pages += pages
        fixups = le_fixup_count(b, h, first, pages)
        rows = ((views.get(f"lefixups{i + 1}") or {}).get("list") or {}).get("rows", [])
        if len(rows) != fixups:
            fail(f"lefixups{i + 1}: {len(rows)} rows, {fixups} records in the file")
    if len(page_rows) != want_pages:
        fail(f"lepages: {len(page_rows)} rows, {want_pages} pages in the object table")


def main():
    dump = sys.argv[1]
    corpus = corpus_dir()
    paths = [os.path.join(corpus, d, f) for d in FOLDERS
             for f in sorted(os.listdir(os.path.join(corpus, d)))]
    paths += [os.path.join(corpus, e) for e in EXTRA]
    failures, checked = [], 0
    for path in paths:
        proc = subprocess.run([dump, "--json", path], capture_output=True, timeout=300)
        name = os.path.relpath(path, corpus)

        def fail(what, name=name):
            failures.append(f"{name}: {what}")

        if proc.returncode != 0:
            fail(f"ostrel-dump exit {proc.returncode}")
            continue
        report = json.loads(proc.stdout)
        with open(path, "rb") as f:
            b = Bytes(f.read())
        # Every node of the new tables has a view, with ranges inside the file.
        for node in walk(report["tree"]):
            key = node["key"]
            if not key.rstrip("0123456789") in TABLE_KEYS:
                continue
            view = report["views"].get(key) or {}
            lst = view.get("list")
            if not lst:
                fail(f"{key}: no view")
                continue
            for ranges in lst.get("ranges", []):
                for o, n in ranges or []:
                    if o < 0 or n <= 0 or o + n > len(b.data):
                        fail(f"{key}: range [{o}, {n}] outside the file")
        code = report["format"]["code"]
        h = b.u32(0x3C) or 0
        if code == 0x454E:
            check_ne(report, b, h, fail)
        elif code in (0x454C, 0x584C):
            check_le(report, b, h, fail)
        checked += 1
    for f in failures:
        print("FAIL:", f)
    print(f"{checked} files checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
