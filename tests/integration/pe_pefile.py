#!/usr/bin/env python3
"""Differential test of the PE reader: every PE file of the corpus through
`ostrel-dump --json` and through python3-pefile, an independent reader. Compares
machine, image base, entry point, the fixed version block's file type and OS,
sections (name, offset, size), imports (modules with function names and ordinals),
exports (ordinals, RVAs, names), delay-load imports (modules with function names and
ordinals), bound imports (modules, time stamps, forwarder references), base relocations
(blocks, entry types and RVAs) and the x64 exception table's entry count.

Where our reading differs from pefile's on purpose, the difference is listed in
EXPECTED with the reason. An expected difference that no longer shows is reported
too, so the list stays true."""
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
REPEATED_RELOCATION = ("pefile stops a relocation block at an entry that repeats an earlier one "
                       "(here two ABSOLUTE padding entries); we list every entry the block holds")

# (file, check) -> why our reading differs from pefile's.
EXPECTED = {
    ("malformed/corkami_virtsectblXP.exe", "sections"): ZERO_SECTIONS,
    ("malformed/corkami_imports_badterm.exe", "imports"): TERMINATOR,
    ("malformed/corkami_tinyXP.exe", "imagebase"): TRUNCATED_HEADER,
    ("malformed/corkami_dllweirdexp.dll", "exports"): ODD_NAMES,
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
        found = check_header(ours, pe) + check_sections(ours, pe) + check_imports(ours, pe) + \
            check_exports(ours, pe) + check_delay_imports(ours, pe) + \
            check_bound_imports(ours, pe) + check_relocations(ours, pe) + check_exceptions(ours, pe)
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
