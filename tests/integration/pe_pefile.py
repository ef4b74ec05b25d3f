#!/usr/bin/env python3
"""Differential test of the PE reader: every PE file of the corpus through
`ostrel-dump --json` and through python3-pefile, an independent reader. Compares
machine, image base, entry point, the fixed version block's file type and OS,
sections (name, offset, size), imports (modules with function names and ordinals),
exports (ordinals, RVAs, names), delay-load imports (modules with function names and
ordinals), bound imports (modules, time stamps, forwarder references), base relocations
(blocks, entry types and RVAs), the x64 exception table's entry count, the Rich header
(key, entries), the CodeView records of the debug directory (signature, GUID and age,
PDB path), the TLS directory with its callbacks, the fields of the load-configuration
directory; and the facts about the whole file: overlay offset, section entropy,
MD5/SHA-1/SHA-256, import hash and Rich header hash. The analyst's views: the
"Checksum" indicator against pefile's verify_checksum, the indicators pefile's records
decide (writable and executable sections, TLS callbacks, debug paths, time stamps, no
imports), the section table against pefile
(and its names resolved through the COFF string table against `objdump -h`), and the
import columns (hint, ordinal, address-table slot and its value) of the import and
delay-load import lists against pefile.

Where our reading differs from pefile's on purpose, the difference is listed in
EXPECTED with the reason. An expected difference that no longer shows is reported
too, so the list stays true."""
import hashlib
import json
import os
import subprocess
import sys
import time

from corpus_common import corpus_dir, import_pefile, manifest

pefile = import_pefile()


PE_CODE = 17744

# Why our reading differs from pefile's, and where.
ZERO_SECTIONS = ("section headers past the end of the file read as zeros, as the loader sees "
                 "them (the count of the file header holds); pefile leaves them out")
TERMINATOR = ("the import table ends at the first descriptor whose Name or FirstThunk is 0, as "
              "the loader's does; pefile reads on up to an all-zero descriptor")
TRUNCATED_HEADER = ("an optional header cut short by the end of the file reads as zeros (its "
                    "copy does not fit); pefile takes the bytes that are there")
ODD_NAMES = ("pefile drops export names it deems invalid (very long, odd characters); we show "
             "them as stored")
OVERLAY_END = ("the overlay starts after SizeOfHeaders and the sections' raw data; pefile "
               "takes the end of the optional header, the sections and the data directories "
               "(through their RVAs), which part ways where headers, sections and directories "
               "overlap, fold into each other or run past the end of the file")
REPEATED_RELOCATION = ("pefile stops a relocation block at an entry that repeats an earlier one "
                       "(here two ABSOLUTE padding entries); we list every entry the block holds")
UNREAD_IAT = ("the import address table holds a bound VA (0x4004AD), not an RVA; pefile then "
              "reads no address table and gives the lookup table's entry as its value, we show "
              "the value the slot stores")
OLD_DELAY_FORM = ("a delay-load descriptor of the old form (addresses as VAs): the address "
                  "table's slot stores the VA 0x401150, as we show it; pefile takes the image "
                  "base off (0x1150)")

# (file, check) -> why our reading differs from pefile's.
EXPECTED = {
    ("malformed/corkami_virtsectblXP.exe", "sections"): ZERO_SECTIONS,
    ("malformed/corkami_virtsectblXP.exe", "sectiontable"): ZERO_SECTIONS,
    ("malformed/corkami_tinynet.exe", "importcolumns"): UNREAD_IAT,
    ("malformed/corkami_delayimports.exe", "importcolumns"): OLD_DELAY_FORM,
    ("malformed/corkami_imports_badterm.exe", "imports"): TERMINATOR,
    ("malformed/corkami_tinyXP.exe", "imagebase"): TRUNCATED_HEADER,
    ("malformed/corkami_dllweirdexp.dll", "exports"): ODD_NAMES,
    ("malformed/corkami_imports_badterm.exe", "imphash"): TERMINATOR,
    ("malformed/corkami_appendedhdr.exe", "overlay"): OVERLAY_END,
    ("malformed/corkami_foldedhdr.exe", "overlay"): OVERLAY_END,
    ("malformed/corkami_footer.exe", "overlay"): OVERLAY_END,
    ("malformed/corkami_nosectionXP.exe", "overlay"): OVERLAY_END,
    ("malformed/corkami_nullSOH-XP.exe", "overlay"): OVERLAY_END,
    ("malformed/corkami_tiny.exe", "overlay"): OVERLAY_END,
    ("malformed/corkami_tinyW7x64.exe", "overlay"): OVERLAY_END,
    ("malformed/corkami_tinyXP.exe", "overlay"): OVERLAY_END,
    ("malformed/corkami_virtsectblXP.exe", "overlay"): OVERLAY_END,
    ("pe/fwupdx64.efi.signed", "relocations"): REPEATED_RELOCATION,
}

MACHINES = {
    0x14C: "x86", 0x162: "R3000", 0x166: "R4000", 0x168: "R10000", 0x169: "MIPS WCE v2",
    0x184: "Alpha", 0x1A2: "SH3", 0x1A4: "SH3E", 0x1A6: "SH4", 0x1C0: "ARM", 0x1C2: "THUMB",
    0x1F0: "IBM PowerPC", 0x200: "Intel IA64", 0x266: "Mips16", 0x268: "Motorola 68000",
    0x284: "Alpha AXP 64Bit", 0x366: "Mips + FPU", 0x466: "Mips16 + FPU",
    0x520: "Infineon TriCore", 0xCEF: "Infineon CEF", 0xEBC: "EFI Byte Code", 0x8664: "AMD64",
    0x9041: "M32R", 0xC0EE: "CEE",
}


FILE_TYPES = {1: "Application", 2: "Dynamic Link Library (DLL)", 3: "Device Driver", 4: "Font",
              5: "Virtual Device Driver", 7: "Static Library"}
FILE_OS = {0x4: "Win 32", 0x40000: "NT", 0x40004: "NT_Win 32", 0x10004: "DOS_Win 32"}


def size_text(value):
    """The byte-size text of the dump (C number conventions)."""
    if value < 1024:
        return f"{value:,.1f} Bytes"
    for unit, scale in (("kB", 1024.0), ("MB", 1024.0 ** 2), ("GB", 1024.0 ** 3)):
        if value / scale < 1024 or unit == "GB":
            return f"{value / scale:,.1f} {unit}"


def text(raw):
    return raw.decode("latin-1") if raw is not None else None


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n["children"])


class Ours:
    def __init__(self, report):
        self.views = report["views"]
        self.nodes = {n["key"]: n for n in walk(report["tree"])}

    def rows(self, key):
        view = self.views.get(key) or {}
        return (view.get("list") or {}).get("rows", [])

    def info(self, key):
        return {r[0]: r[1] for r in self.rows(key) if len(r) >= 2}

    def children(self, key):
        node = self.nodes.get(key)
        return [c["key"] for c in node["children"]] if node else []


def check_header(ours, pe):
    info = ours.info("pe")
    out = []
    machine = pe.FILE_HEADER.Machine
    want = MACHINES.get(machine, f"Unknown ({machine})")
    if info.get("Machine") != want:
        out.append(("machine", f"{info.get('Machine')!r} != {want!r}"))
    base = pe.OPTIONAL_HEADER.ImageBase
    if pe.OPTIONAL_HEADER.Magic == 0x20B:
        want = f"{base & 0xFFFFFFFF}:{base >> 32}"
    else:
        want = f"0x{base & 0xFFFFFFFF:X}"
    if info.get("Preferred Base") != want:
        out.append(("imagebase", f"{info.get('Preferred Base')!r} != {want!r}"))
    ep = pe.OPTIONAL_HEADER.AddressOfEntryPoint
    if pe.get_section_by_rva(ep) is not None:
        want = f"0x{pe.get_offset_from_rva(ep) & 0xFFFFFFFF:X}"
        if info.get("Entrypoint") != want:
            out.append(("entry", f"{info.get('Entrypoint')!r} != {want!r}"))
    # The fixed version block: pefile reads the first version resource it finds.
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    file_type = fixed[0].FileType if fixed else 0
    file_os = fixed[0].FileOS if fixed else 0
    want = FILE_TYPES.get(file_type, f"Unknown (0x{file_type:X})")
    if info.get("File Type") != want:
        out.append(("version", f"File Type {info.get('File Type')!r} != {want!r}"))
    want = FILE_OS.get(file_os, f"Unknown (0x{file_os:X})")
    if info.get("File OS") != want:
        out.append(("version", f"File OS {info.get('File OS')!r} != {want!r}"))
    return out


def check_sections(ours, pe):
    mine = []
    for key in ours.children("sections"):
        i = ours.info(key)
        mine.append((i.get("Section Name"), i.get("Section Offset"), i.get("Section Size")))
    theirs = [(text(s.Name.split(b"\0")[0]).strip(" "), f"0x{s.PointerToRawData:X}",
               size_text(s.SizeOfRawData)) for s in pe.sections]
    if mine != theirs:
        return [("sections", f"ours {mine[:4]}... ({len(mine)}) != pefile {theirs[:4]}... "
                             f"({len(theirs)})")]
    return []


def check_imports(ours, pe):
    mine = []
    for key in ours.children("imp"):
        caption = ours.nodes[key]["caption"]
        name = caption[:caption.rfind(" (")]
        mine.append((name, sorted(r[0] for r in ours.rows(key))))
    theirs = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        # pefile names some well-known ordinals itself; the file only has the number.
        names = [f"Ordinal: 0x{imp.ordinal:X}" if imp.import_by_ordinal else text(imp.name)
                 for imp in entry.imports]
        theirs.append((text(entry.dll), sorted(names)))
    if mine != theirs:
        diff = [(m, t) for m, t in zip(mine, theirs) if m != t][:2]
        return [("imports", f"{len(mine)} vs {len(theirs)} modules; first differences {diff}")]
    return []


def check_checksum(ours, pe):
    rows = [r for r in ours.rows("indicators") if r[0] == "Checksum"]
    stored = pe.OPTIONAL_HEADER.CheckSum
    want = "not set" if stored == 0 else "valid" if pe.verify_checksum() else "invalid"
    mine = rows[0][2] if rows else None
    if mine != want:
        return [("checksum", f"{mine!r} != {want!r} (stored 0x{stored:X}, pefile computes "
                             f"0x{pe.generate_checksum():X}; ours: {rows[0][3] if rows else ''})")]
    return []


def check_indicators(ours, pe):
    """The indicators that pefile's records decide: writable and executable sections,
    TLS callbacks, the debug paths, a zero time stamp, a file without imports."""
    rows = ours.rows("indicators")

    def values(name):
        return sorted(r[2] for r in rows if r[0] == name)

    out = []
    wx = sorted(text(s.Name.split(b"\0")[0]).strip(" ") or f"section {i + 1}"
                for i, s in enumerate(pe.sections)
                if s.Characteristics & 0x20000000 and s.Characteristics & 0x80000000)
    if values("Writable and executable section") != wx:
        out.append(("indicators", f"W+X ours {values('Writable and executable section')} "
                                  f"!= pefile {wx}"))
    tls = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
    callbacks = pefile_tls_callbacks(pe, tls) if tls else []
    want = [str(len(callbacks))] if callbacks else []
    if values("TLS callbacks") != want:
        out.append(("indicators", f"TLS callbacks ours {values('TLS callbacks')} != {want}"))
    paths = sorted(text(getattr(d.entry, "PdbFileName", b"").split(b"\0")[0])
                   for d in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])[:10]
                   if d.struct.Type == 2 and d.entry is not None
                   and getattr(d.entry, "PdbFileName", b"").split(b"\0")[0])
    if values("Debug path") != paths:
        out.append(("indicators", f"debug paths ours {values('Debug path')} != pefile {paths}"))
    repro = any(d.struct.Type == 16 for d in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])[:10])
    want = ["reproducible build"] if repro else ["zero"] if pe.FILE_HEADER.TimeDateStamp == 0 \
        else []
    if values("Time stamp") != want:
        out.append(("indicators", f"time stamp ours {values('Time stamp')} != {want}"))
    want = [] if getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) else ["none"]
    if values("No imports") != want:
        out.append(("indicators", f"no imports ours {values('No imports')} != {want}"))
    return out


def objdump_section_names(path):
    proc = subprocess.run(["objdump", "-h", path], capture_output=True, text=True, timeout=60)
    names = []
    for line in proc.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 7 and parts[0].isdigit():
            names.append(parts[1])
    return names


def check_section_table(ours, pe, path):
    # Name (a "/4" name is resolved, compared with objdump's below), addresses, sizes
    # and the characteristics' value before their names.
    mine = [(r[0],) + tuple(r[1:5]) + (r[5].split(" ")[0],) for r in ours.rows("sectiontable")]
    theirs = [(text(s.Name.split(b"\0")[0]).strip(" "), f"0x{s.VirtualAddress:X}",
               f"0x{s.Misc_VirtualSize:X}", f"0x{s.PointerToRawData:X}",
               f"0x{s.SizeOfRawData:X}", f"0x{s.Characteristics:X}") for s in pe.sections]
    long_names = any(t[0].startswith("/") for t in theirs)
    plain = [m if not t[0].startswith("/") else t[:1] + m[1:] for m, t in zip(mine, theirs)]
    out = []
    if len(mine) != len(theirs) or plain != theirs:
        out.append(("sectiontable", f"ours {mine[:3]}... ({len(mine)}) != pefile {theirs[:3]}... "
                                    f"({len(theirs)})"))
    if long_names:
        names = objdump_section_names(path)
        if [m[0] for m in mine] != names:
            out.append(("sectionnames", f"ours {[m[0] for m in mine]} != objdump {names}"))
    return out


def check_import_columns(ours, pe):
    """The columns beside each function's name, of the import and delay-load import
    lists: hint, ordinal, the address table's slot and what it stores."""
    base = pe.OPTIONAL_HEADER.ImageBase
    out = []
    for node, entries, delay in (("imp", getattr(pe, "DIRECTORY_ENTRY_IMPORT", []), False),
                                 ("delayimp", getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []),
                                  True)):
        for key, entry in zip(ours.children(node), entries):
            mine = sorted(tuple(r[:1] + r[2:6]) for r in ours.rows(key))
            theirs = []
            for imp in entry.imports:
                name = f"Ordinal: 0x{imp.ordinal:X}" if imp.import_by_ordinal else text(imp.name)
                if delay:
                    value = imp.bound
                else:
                    value = imp.bound if imp.bound is not None else imp.struct_table.AddressOfData
                theirs.append((name, "" if imp.import_by_ordinal else str(imp.hint),
                               str(imp.ordinal) if imp.import_by_ordinal else "",
                               f"0x{imp.address - base:X}",
                               "" if value is None else f"0x{value:X}"))
            theirs.sort()
            if [m[0] for m in mine] != [t[0] for t in theirs]:
                continue  # the names differ: check_imports and check_delay_imports say so
            if mine != theirs:
                diff = [(m, t) for m, t in zip(mine, theirs) if m != t][:2]
                out.append(("importcolumns", f"{key} {text(entry.dll)}: {diff}"))
    return out


def check_exports(ours, pe):
    mine = {}
    for name, ordinal, rva in ours.rows("exp"):
        mine[int(ordinal.split(" ")[0])] = (int(rva, 16), name)
    theirs = {}
    for sym in getattr(getattr(pe, "DIRECTORY_ENTRY_EXPORT", None), "symbols", []):
        if not sym.address:
            continue
        rva, names = theirs.setdefault(sym.ordinal, (sym.address, set()))
        if sym.name is not None:
            names.add(text(sym.name))
    out = []
    if set(mine) != set(theirs):
        only_ours = sorted(set(mine) - set(theirs))[:5]
        only_theirs = sorted(set(theirs) - set(mine))[:5]
        out.append(("exports", f"ordinals only ours {only_ours}, only pefile {only_theirs}"))
    for ordinal in sorted(set(mine) & set(theirs)):
        rva, name = mine[ordinal]
        want_rva, names = theirs[ordinal]
        # Decorated names are shown undecorated; pefile keeps them as stored.
        decorated = any(n.startswith("?") for n in names)
        named_ok = (name == "n/a" and not names) or name in names or \
            (decorated and not name.startswith("?"))
        if rva != want_rva or not named_ok:
            out.append(("exports", f"ordinal {ordinal}: ours {(hex(rva), name)}, pefile "
                                   f"{(hex(want_rva), sorted(names)[:3])}"))
            break
    return out


TLS_FIELDS = ("StartAddressOfRawData", "EndAddressOfRawData", "AddressOfIndex",
              "AddressOfCallBacks", "SizeOfZeroFill", "Characteristics")


def number(value):
    return int(value, 16) if value.startswith("0x") else int(value)


def pefile_tls_callbacks(pe, tls):
    """The callbacks: VAs from AddressOfCallBacks up to a zero entry, read through
    pefile's own RVA mapping; an entry it cannot read ends the array."""
    width = 8 if pe.OPTIONAL_HEADER.Magic == 0x20B else 4
    read = pe.get_qword_at_rva if width == 8 else pe.get_dword_at_rva
    base = pe.OPTIONAL_HEADER.ImageBase
    want, va = [], tls.struct.AddressOfCallBacks
    if va >= base:
        for i in range(len(pe.__data__) // width):
            value = read(va - base + i * width)
            if not value:
                break
            want.append(value)
    return want


def check_tls(ours, pe):
    info = ours.info("tls")
    tls = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
    if tls is None:
        if "tls" in ours.nodes and info.get("TLS Directory") != "not in the file":
            return [("tls", "ours reads a TLS directory, pefile none")]
        return []
    mine = {name: number(info[name]) for name in TLS_FIELDS if name in info}
    theirs = {name: getattr(tls.struct, name) for name in TLS_FIELDS}
    if mine != theirs:
        return [("tls", f"fields ours {mine} != pefile {theirs}")]
    want = pefile_tls_callbacks(pe, tls)
    got = []
    while f"Callback {len(got) + 1}" in info:
        got.append(number(info[f"Callback {len(got) + 1}"]))
    if got != want:
        return [("tls", f"callbacks ours {[hex(v) for v in got[:4]]} ({len(got)}) != pefile "
                        f"{[hex(v) for v in want[:4]]} ({len(want)})")]
    return []


# pefile's names of load-configuration fields that we name as the headers of the
# current toolchains do.
PEFILE_NAMES = {"Reserved1": "DependentLoadFlags"}


def check_load_config(ours, pe):
    info = ours.info("loadconfig")
    lc = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    if lc is None:
        return []
    out = []
    plus = pe.OPTIONAL_HEADER.Magic == 0x20B
    for names in lc.struct.__keys__:
        name = names[0]
        if not plus and name.startswith("GuardRFVerifyStackPointerFunctionPointer"):
            break  # pefile's PE32 layout runs two fields into one from here on
        mine = info.get(PEFILE_NAMES.get(name, name))
        if mine is None:
            # We read no further than the declared Size and the file; the "Bytes
            # Read" row says where the file cut it short.
            if "Bytes Read" not in info:
                out.append(("loadconfig", f"{name}: pefile reads it, we do not"))
            break
        if number(mine) != getattr(lc.struct, name):
            out.append(("loadconfig", f"{name}: ours {mine} != pefile "
                                      f"0x{getattr(lc.struct, name):X}"))
    return out[:3]


def check_facts(ours, pe, data):
    out = []
    hashes = ours.info("hashes")
    for name, algorithm in (("MD5", "md5"), ("SHA-1", "sha1"), ("SHA-256", "sha256")):
        want = hashlib.new(algorithm, data).hexdigest()
        if hashes.get(name) != want:
            out.append(("hashes", f"{name} {hashes.get(name)!r} != {want!r}"))
    # The import hash, ordinals named from the same tables.
    if getattr(pe, "DIRECTORY_ENTRY_IMPORT", None):
        want = pe.get_imphash()
        if hashes.get("Imphash") != want:
            out.append(("imphash", f"{hashes.get('Imphash')!r} != {want!r}"))
    want = pe.get_rich_header_hash() or None
    if hashes.get("Rich Header Hash (MD5)") != want:
        out.append(("rich", f"{hashes.get('Rich Header Hash (MD5)')!r} != {want!r}"))
    # The overlay: pefile counts the certificate table in; ours starts behind it.
    start = pe.get_overlay_data_start_offset()
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4] if \
        len(pe.OPTIONAL_HEADER.DATA_DIRECTORY) > 4 else None
    if start is not None and security is not None and security.Size and \
            security.VirtualAddress == start:
        end = security.VirtualAddress + security.Size
        start = end if end < len(data) else None
    mine = ours.info("overlay").get("Offset") if "overlay" in ours.nodes else None
    want = f"0x{start:X}" if start is not None else None
    if mine != want:
        out.append(("overlay", f"{mine!r} != {want!r}"))
    # Section entropy, where pefile reads the sections we do.
    rows = [r for r in ours.rows("entropy") if not r[0].startswith("(")]
    if len(rows) == len(pe.sections):
        for row, section in zip(rows, pe.sections):
            # pefile reads from the raw offset rounded down to 0x200 where the file
            # alignment is 0x200 or more; both read the same bytes where it is aligned.
            if section.PointerToRawData % 0x200 and pe.OPTIONAL_HEADER.FileAlignment >= 0x200:
                continue
            want = section.get_entropy()
            if abs(float(row[3]) - want) > 0.0006:
                out.append(("entropy", f"{row[0]} {row[3]} != {want:.4f}"))
                break
    return out


def check_rich(ours, pe):
    rich = pe.parse_rich_header()
    rows = ours.rows("rich")
    if rich is None:
        return [("rich", f"ours {rows[:1]}, pefile none")] if rows else []
    if len(rows) < 2:
        return [("rich", "pefile reads a Rich header, we show none")]
    out = []
    key = int.from_bytes(rich["key"], "little")
    if rows[0][1] != f"0x{key:X}":
        out.append(("rich", f"key {rows[0][1]} != 0x{key:X}"))
    values = rich["values"]
    theirs = [(values[i] >> 16, values[i] & 0xFFFF, values[i + 1]) for i in range(0, len(values), 2)]
    mine = [(int(r[1], 16), int(r[2]), int(r[3])) for r in rows[2:]]
    if mine != theirs:
        out.append(("rich", f"entries ours {mine[:3]}... ({len(mine)}) != pefile {theirs[:3]}... "
                            f"({len(theirs)})"))
    # The linker's own key is its checksum: ours recomputed must agree with it.
    if not rows[1][1].endswith("(matches)"):
        out.append(("rich", f"checksum {rows[1][1]} (stored key 0x{key:X})"))
    return out


def check_codeview(ours, pe):
    mine = {}
    for entry, kind, field, value in ours.rows("debuginfo"):
        if kind == "CodeView":
            mine.setdefault(int(entry), {})[field] = value
    theirs = {}
    for i, dbg in enumerate(getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])[:10]):
        cv = dbg.entry
        if dbg.struct.Type != 2 or cv is None or not hasattr(cv, "CvSignature"):
            continue
        signature = cv.CvSignature.decode("latin-1")
        record = {"Signature": signature, "Age": str(cv.Age),
                  "PDB Path": text(getattr(cv, "PdbFileName", b"").split(b"\0")[0])}
        if signature == "RSDS":
            record["GUID"] = cv.Signature_String[:32]
        theirs[i + 1] = record
    for index, record in mine.items():
        if "GUID" in record:
            record["GUID"] = record["GUID"].strip("{}").replace("-", "")
        for field in ("Offset", "Time Stamp"):
            record.pop(field, None)
    if mine != theirs:
        return [("codeview", f"ours {mine} != pefile {theirs}")]
    return []


def check_delay_imports(ours, pe):
    mine = []
    for key in ours.children("delayimp"):
        caption = ours.nodes[key]["caption"]
        mine.append((caption[:caption.rfind(" (")], sorted(r[0] for r in ours.rows(key))))
    theirs = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []):
        names = [f"Ordinal: 0x{imp.ordinal:X}" if imp.import_by_ordinal else text(imp.name)
                 for imp in entry.imports]
        theirs.append((text(entry.dll), sorted(names)))
    if mine != theirs:
        diff = [(m, t) for m, t in zip(mine, theirs) if m != t][:1]
        return [("delayimports", f"{len(mine)} vs {len(theirs)} modules; first difference "
                                 f"{str(diff)[:300]}")]
    return []


def utc(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def check_bound_imports(ours, pe):
    mine, current = [], None
    for name, stamp, refs, of in ours.rows("boundimp"):
        if of:
            current[2].append(name)
        else:
            current = (name, stamp, [])
            mine.append(current)
    theirs = [(text(e.name), utc(e.struct.TimeDateStamp), [text(f.name) for f in e.entries])
              for e in getattr(pe, "DIRECTORY_ENTRY_BOUND_IMPORT", [])]
    if mine != theirs:
        return [("boundimports", f"ours {str(mine)[:200]} != pefile {str(theirs)[:200]}")]
    return []


# The relocation types by the names the dump gives them.
RELOCATION_TYPES = {"ABSOLUTE": 0, "HIGH": 1, "LOW": 2, "HIGHLOW": 3, "HIGHADJ": 4,
                    "MIPS_JMPADDR": 5, "ARM_MOV32": 5, "RISCV_HIGH20": 5, "THUMB_MOV32": 7,
                    "RISCV_LOW12I": 7, "RISCV_LOW12S": 8, "LOONGARCH32_MARK_LA": 8,
                    "LOONGARCH64_MARK_LA": 8, "IA64_IMM64": 9, "MIPS_JMPADDR16": 9, "DIR64": 10}


def check_relocations(ours, pe):
    mine = []
    for key in ours.children("relocs"):
        mine.append([(RELOCATION_TYPES.get(t, t.removeprefix("type ")), int(rva, 16))
                     for t, rva, _ in ours.rows(key)])
    mine = [[(int(t), rva) for t, rva in block] for block in mine]
    theirs = [[(e.type, e.rva) for e in block.entries]
              for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])]
    if mine != theirs:
        first = next((i for i, (m, t) in enumerate(zip(mine, theirs)) if m != t), None)
        return [("relocations", f"{len(mine)} vs {len(theirs)} blocks; first different block "
                                f"{first}")]
    return []


def check_exceptions(ours, pe):
    if pe.FILE_HEADER.Machine != 0x8664:
        return []
    mine = len(ours.rows("exceptions"))
    theirs = len(getattr(pe, "DIRECTORY_ENTRY_EXCEPTION", []))
    if mine != theirs:
        return [("exceptions", f"{mine} entries, pefile {theirs}")]
    return []


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    failures, seen, files = [], set(), 0
    for row in manifest(root):
        if int(row["code"]) != PE_CODE:
            continue
        rel = row["relpath"]
        path = os.path.join(root, rel)
        files += 1
        proc = subprocess.run([dump, "--json", path], capture_output=True, timeout=120)
        if proc.returncode != 0:
            failures.append(f"{rel}: ostrel-dump exit {proc.returncode}")
            continue
        ours = Ours(json.loads(proc.stdout))
        try:
            pe = pefile.PE(path)
        except pefile.PEFormatError as e:
            print(f"note: {rel}: pefile rejects the file ({e}); nothing to compare")
            continue
        with open(path, "rb") as f:
            data = f.read()
        found = check_header(ours, pe) + check_sections(ours, pe) + check_imports(ours, pe) + \
            check_exports(ours, pe) + check_delay_imports(ours, pe) + \
            check_bound_imports(ours, pe) + check_relocations(ours, pe) + check_exceptions(ours, pe) + \
            check_rich(ours, pe) + check_codeview(ours, pe) + \
            check_tls(ours, pe) + check_load_config(ours, pe) + \
            check_facts(ours, pe, data) + check_checksum(ours, pe) + \
            check_section_table(ours, pe, path) + check_import_columns(ours, pe) + \
            check_indicators(ours, pe)
        for check, detail in found:
            if (rel, check) in EXPECTED:
                seen.add((rel, check))
            else:
                failures.append(f"{rel}: {check}: {detail}")
    for key, reason in EXPECTED.items():
        if key not in seen:
            failures.append(f"{key[0]}: {key[1]}: expected a difference ({reason}), found none; "
                            "remove it from EXPECTED")
    for f in failures:
        print("FAIL", f)
    print(f"{files} PE files compared with pefile {pefile.__version__}, "
          f"{len(seen)} expected differences, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
