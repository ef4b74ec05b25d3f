#!/usr/bin/env python3
"""The file ranges beside the detail-list rows (`"ranges"` of `ostrel-dump --json`)
against the bytes of the corpus files: every range lies inside its file, and a
sample of rows names the bytes that hold the value the row shows - header fields
read back from the file, section rows inside the section table (a long section name in the COFF string table), import, export and
module names read at their ranges."""
import json
import os
import struct
import subprocess
import sys

from corpus_common import corpus_dir, manifest

PE, NE, LE, LX = 0x4550, 0x454E, 0x454C, 0x584C
CHECKED = {"import names": 0, "export names": 0, "section rows": 0, "long section names": 0,
           "metadata strings": 0}


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n["children"])


class File:
    def __init__(self, dump, path):
        proc = subprocess.run([dump, "--json", path], capture_output=True, timeout=120)
        self.ok = proc.returncode == 0
        self.report = json.loads(proc.stdout) if self.ok else {}
        with open(path, "rb") as f:
            self.data = f.read()
        self.failures = []

    def fail(self, what):
        self.failures.append(what)

    def lists(self):
        for key, view in self.report.get("views", {}).items():
            if view.get("list"):
                yield key, view["list"]

    def rows(self, key):
        """(row, ranges) of the view `key`."""
        view = (self.report.get("views", {}).get(key) or {}).get("list") or {}
        return list(zip(view.get("rows", []), view.get("ranges", [])))

    def row(self, key, caption):
        for row, ranges in self.rows(key):
            if row and row[0] == caption:
                return row, ranges
        return None, None

    def keys(self, prefix):
        return [n["key"] for n in walk(self.report.get("tree", [])) if n["key"].startswith(prefix)
                and n["key"][len(prefix):].isdigit()]

    def at(self, ranges):
        return b"".join(self.data[o:o + n] for o, n in ranges or [])

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def field(self, key, caption, offset, length, value=None):
        """The row `caption` of `key` names exactly `length` bytes at `offset`, and they
        hold `value` (bytes) when given."""
        row, ranges = self.row(key, caption)
        if row is None:
            self.fail(f"{key}: no row {caption!r}")
        elif ranges != [[offset, length]]:
            self.fail(f"{key}: {caption}: ranges {ranges} != {[[offset, length]]}")
        elif value is not None and self.data[offset:offset + length] != value:
            self.fail(f"{key}: {caption}: bytes {self.data[offset:offset + length].hex()} "
                      f"!= {value.hex()}")
        return row


def stored(text):
    """A name as the views show stored 8-bit characters: each byte one character."""
    return text.encode("latin-1", errors="replace")


def check_all_ranges(f):
    """Every list has one entry per row, and every range lies inside the file."""
    size = len(f.data)
    for key, lst in f.lists():
        if len(lst["ranges"]) != len(lst["rows"]):
            f.fail(f"{key}: {len(lst['ranges'])} ranges for {len(lst['rows'])} rows")
        for ranges in lst["ranges"]:
            for offset, length in ranges or []:
                if offset < 0 or length <= 0 or offset + length > size:
                    f.fail(f"{key}: range [{offset}, {length}] outside the file ({size} bytes)")


def check_dos(f):
    row = f.field("dos", "Offset To Next Header", 0x3C, 4)
    if row and int(row[1], 16) != f.u32(0x3C):
        f.fail(f"dos: e_lfanew row {row[1]} != {f.u32(0x3C):#x}")
    return f.u32(0x3C)


def check_pe(f, header):
    # The file header's Machine, and the section rows inside the table the
    # file header's NumberOfSections and SizeOfOptionalHeader place.
    f.field("pe", "Machine", header + 4, 2)
    f.field("pe", "Magic Number", header + 24, 2)
    count = f.u16(header + 6)
    table = header + 24 + f.u16(header + 20)
    end = table + 40 * count
    for key in f.keys("sec"):
        CHECKED["section rows"] += len(f.rows(key))
        for row, ranges in f.rows(key):
            if row[0] == "Long Section Name":
                # In the COFF string table: the name's bytes and their NUL.
                CHECKED["long section names"] += 1
                held = [bytes(f.data[o:o + n]) for o, n in ranges or []]
                if held != [row[1].encode("latin-1") + b"\0"]:
                    f.fail(f"{key}: Long Section Name {row[1]!r} at {ranges} reads {held}")
                continue
            for offset, length in ranges or []:
                if offset < table or offset + length > end:
                    f.fail(f"{key}: {row[0]}: [{offset}, {length}] outside the section table "
                           f"[{table}, {end})")
        name_row, name_ranges = f.row(key, "Section Name")
        position = int(key[3:])
        if name_ranges and name_ranges != [[table + 40 * (position - 1), 8]]:
            f.fail(f"{key}: Section Name at {name_ranges}")

    sections = []  # (rva, size, raw): the sections as a plain reading maps them
    for i in range(count):
        at = table + 40 * i
        if at + 40 <= len(f.data):
            vsize, va, rawsize, raw = struct.unpack_from("<IIII", f.data, at + 8)
            sections.append((va, max(vsize, rawsize), raw & ~0x1FF))

    def mapped(rva):
        return [raw + rva - va for va, size, raw in sections if va <= rva < va + size]

    width = 8 if f.u16(header + 24) == 0x20B else 4
    for row, ranges in f.rows("imp"):
        # The descriptor (20 bytes), then the module name with its NUL.
        if not ranges:
            continue
        name = f.at(ranges[1:]).rstrip(b"\0")
        if ranges[0][1] != 20 or name != stored(row[0]):
            f.fail(f"imp: module {row[0]!r}: ranges {ranges} hold {name!r}")
    for key in f.keys("imp"):
        for row, ranges in f.rows(key):
            name = row[0]
            if not ranges or ranges[0][1] != width:
                f.fail(f"{key}: {name!r}: thunk {ranges} is not {width} bytes")
                continue
            thunk = int.from_bytes(f.at(ranges[:1]), "little")
            if name.startswith("Ordinal: 0x"):
                if len(ranges) != 1 or thunk & 0x7FFFFFFF != int(name[11:], 16):
                    f.fail(f"{key}: {name!r}: thunk {thunk:#x} at {ranges}")
                continue
            # Hint and name (with its NUL), one range when they lie together.
            # The thunk holds the address of the hint.
            if mapped(thunk & 0x7FFFFFFF) not in ([], [ranges[1][0]]):
                f.fail(f"{key}: {name!r}: thunk {thunk:#x} at {ranges[0]} does not address "
                       f"the hint at {ranges[1][0]}")
            entry = f.at(ranges[1:])
            CHECKED["import names"] += 1
            if entry[2:].rstrip(b"\0") != stored(name):
                f.fail(f"{key}: {name!r}: ranges {ranges[1:]} hold {entry!r}")

    tables = set()  # where the address table starts, by each row's slot and ordinal
    for row, ranges in f.rows("exp"):
        # Address slot, name-pointer slot, ordinal slot, name, then the directory's
        # Base; the address slot and Base for an export without a name.
        if not ranges or ranges[-1][1] != 4:
            f.fail(f"exp: {row[0]!r}: ranges {ranges}")
            continue
        slot = int(row[1].split()[0]) - int.from_bytes(f.at(ranges[-1:]), "little")
        tables.add(ranges[0][0] - 4 * slot)
        ranges = ranges[:-1]
        if row[0] == "n/a":
            if len(ranges) != 1:
                f.fail(f"exp: unnamed {row[1]}: ranges {ranges}")
            continue
        if not ranges or [n for _, n in ranges[:3]] != [4, 4, 2]:
            f.fail(f"exp: {row[0]!r}: ranges {ranges}")
            continue
        if int.from_bytes(f.at(ranges[:1]), "little") != int(row[2], 16):
            f.fail(f"exp: {row[0]!r}: address slot does not hold {row[2]}")
        raw = f.at(ranges[3:]).rstrip(b"\0")
        CHECKED["export names"] += 1
        # Decorated names are shown undecorated: only the stored form is compared.
        if not raw.startswith(b"?") and raw != stored(row[0]):
            f.fail(f"exp: {row[0]!r}: name range holds {raw!r}")
    if len(tables) > 1:
        f.fail(f"exp: the ordinals less Base place the address table at {sorted(tables)[:4]}")
    check_dotnet(f)


def check_dotnet(f):
    """The metadata root's signature, and the heap strings of the metadata table rows."""
    row, ranges = f.row("metadataheader", "Signature")
    if row is None:
        return
    # A root that was not read shows its signature as 0 and names no bytes.
    if row[1] != "424A5342" and ranges is None:
        return
    if not ranges or len(ranges) != 1 or f.at(ranges) != b"BSJB":
        f.fail(f"metadataheader: Signature at {ranges} holds {f.at(ranges)!r}")
    for key in f.keys("tab"):
        columns = [c["caption"] for c in (f.report["views"][key]["list"] or {}).get("columns", [])]
        for row, ranges in f.rows(key):
            # The row's record, then the strings it names (where they are not empty).
            strings = [f.at([r]).rstrip(b"\0").decode("utf-8", "replace") for r in ranges[1:]]
            CHECKED["metadata strings"] += len(strings)
            shown = [v for c, v in zip(columns, row) if c in ("Name", "Namespace") and v]
            if strings != shown:
                f.fail(f"{key}: row {row[0]}: strings {strings} at {ranges[1:]} != {shown}")


def check_module_names(f):
    """NE and LE/LX exports: a length byte, the name and the ordinal."""
    for row, ranges in f.rows("exp"):
        entry = f.at(ranges)
        CHECKED["export names"] += 1
        name = row[0][:-len("-nres")] if row[0].endswith("-nres") else row[0]
        if not entry or entry[1:1 + entry[0]] != stored(name):
            f.fail(f"exp: {row[0]!r}: ranges {ranges} hold {entry!r}")
        elif int.from_bytes(entry[1 + entry[0]:], "little") != int(row[1].split()[0]):
            f.fail(f"exp: {row[0]!r}: ordinal {row[1]} not at the end of {entry!r}")


def check_ne(f, header):
    row = f.field("ne", "Checksum", header + 8, 4)
    if row and int(row[1], 16) != f.u32(header + 8):
        f.fail(f"ne: Checksum {row[1]} != {f.u32(header + 8):#x}")
    row = f.field("ne", "Linker Version", header + 2, 2)
    if row and row[1] != f"{f.data[header + 2]}.{f.data[header + 3]}":
        f.fail(f"ne: Linker Version {row[1]}")
    check_module_names(f)


def check_le(f, header):
    row = f.field("le", "Device ID", header + 0xC0, 2)
    if row and int(row[1]) != f.u16(header + 0xC0):
        f.fail(f"le: Device ID {row[1]} != {f.u16(header + 0xC0)}")
    row = f.field("le", "Version", header + 0x0C, 4)
    if row and int(row[1]) != f.u32(header + 0x0C):
        f.fail(f"le: Version {row[1]} != {f.u32(header + 0x0C)}")
    check_module_names(f)


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    failures, counts = [], {}
    for entry in manifest(root):
        rel = entry["relpath"]
        code = int(entry["code"])
        f = File(dump, os.path.join(root, rel))
        if not f.ok:
            continue  # files that do not load are corpus_formats' concern
        check_all_ranges(f)
        if code in (PE, NE, LE, LX):
            header = check_dos(f)
            kind = {PE: "PE", NE: "NE", LE: "LE/LX", LX: "LE/LX"}[code]
            {"PE": check_pe, "NE": check_ne, "LE/LX": check_le}[kind](f, header)
            counts[kind] = counts.get(kind, 0) + 1
        failures += [f"{rel}: {what}" for what in f.failures]
    for what in failures:
        print("FAIL", what)
    print(f"row ranges checked in {sum(counts.values())} files "
          f"({', '.join(f'{n} {k}' for k, n in sorted(counts.items()))}; "
          f"{', '.join(f'{n} {k}' for k, n in CHECKED.items())}), {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
