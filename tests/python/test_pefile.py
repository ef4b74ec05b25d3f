"""The module's PE records against python3-pefile on every corpus PE file: sections,
imports (names, ordinals, hints), exports (ordinals, RVAs, names, forwarders), the
Rich header, the TLS directory with its callbacks, base relocations, the import hash and
the version strings. The differences the dump's own comparison expects (pe_pefile.py)
hold here too."""
import os
import sys

import pytest

import ostrel

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration"))
pefile = pytest.importorskip("pefile")
from pe_pefile import EXPECTED, TLS_FIELDS, pefile_tls_callbacks  # noqa: E402

PE_CODE = 17744


def text(raw):
    return raw.decode("latin-1") if raw is not None else None


def check_sections(a, pe):
    ours = [(s.name, s.virtual_address, s.virtual_size, s.pointer_to_raw_data,
             s.size_of_raw_data, s.characteristics) for s in a.pe.sections]
    theirs = [(text(s.Name.split(b"\0")[0]).strip(" "), s.VirtualAddress, s.Misc_VirtualSize,
               s.PointerToRawData, s.SizeOfRawData, s.Characteristics) for s in pe.sections]
    return [] if ours == theirs else [("sections", f"{ours[:3]} != {theirs[:3]}")]


def check_imports(a, pe):
    ours = [(m.dll, [(f.name, f.ordinal, f.hint) for f in m.functions]) for m in a.pe.imports]
    theirs = [(text(e.dll), [(None, i.ordinal, None) if i.import_by_ordinal
                             else (text(i.name), None, i.hint) for i in e.imports])
              for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    if ours == theirs:
        return []
    diff = [(m, t) for m, t in zip(ours, theirs) if m != t][:1]
    return [("imports", f"{len(ours)} vs {len(theirs)} modules; {str(diff)[:300]}")]


def check_exports(a, pe):
    ours = {e.ordinal: e for e in a.pe.exports if e.rva}
    theirs = {}
    for sym in getattr(getattr(pe, "DIRECTORY_ENTRY_EXPORT", None), "symbols", []):
        if sym.address:
            entry = theirs.setdefault(sym.ordinal, [sym.address, set(), text(sym.forwarder)])
            if sym.name is not None:
                entry[1].add(text(sym.name))
    if set(ours) != set(theirs):
        return [("exports", f"ordinals only ours {sorted(set(ours) - set(theirs))[:5]}, "
                            f"only pefile {sorted(set(theirs) - set(ours))[:5]}")]
    for ordinal, e in ours.items():
        rva, names, forwarder = theirs[ordinal]
        named = e.name in names if e.name is not None else not names
        if e.rva != rva or not named or e.forwarder != forwarder:
            return [("exports", f"ordinal {ordinal}: {e!r} != {(rva, names, forwarder)}")]
    return []


def check_rich(a, pe):
    rich = pe.parse_rich_header()
    ours = a.pe.rich
    if rich is None:
        return [("rich", "ours reads a Rich header, pefile none")] if ours and ours.entries else []
    if ours is None:
        return [("rich", "pefile reads a Rich header, we none")]
    values = rich["values"]
    theirs = [(values[i] >> 16, values[i] & 0xFFFF, values[i + 1])
              for i in range(0, len(values), 2)]
    mine = [(e.product_id, e.build, e.count) for e in ours.entries]
    if ours.key != int.from_bytes(rich["key"], "little") or mine != theirs or not ours.valid:
        return [("rich", f"{ours!r} {mine[:3]} != {theirs[:3]}")]
    return []


def check_tls(a, pe):
    tls = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
    ours = a.pe.tls
    if tls is None:
        return [("tls", "ours reads a TLS directory, pefile none")] if ours else []
    if ours is None:
        return [("tls", "pefile reads a TLS directory, we none")]
    mine = (ours.start_address_of_raw_data, ours.end_address_of_raw_data,
            ours.address_of_index, ours.address_of_callbacks, ours.size_of_zero_fill,
            ours.characteristics)
    theirs = tuple(getattr(tls.struct, name) for name in TLS_FIELDS)
    if mine != theirs:
        return [("tls", f"{mine} != {theirs}")]
    want = pefile_tls_callbacks(pe, tls)
    got = [c.va for c in ours.callbacks]
    return [] if got == want else [("tls", f"callbacks {got[:4]} != {want[:4]}")]


def check_relocations(a, pe):
    ours = [(b.virtual_address, [(e.type, e.rva) for e in b.entries]) for b in a.pe.relocations]
    theirs = [(b.struct.VirtualAddress, [(e.type, e.rva) for e in b.entries])
              for b in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])]
    return [] if ours == theirs else [("relocations", f"{len(ours)} vs {len(theirs)} blocks")]


def check_imphash(a, pe):
    if not getattr(pe, "DIRECTORY_ENTRY_IMPORT", None):
        return []
    ours = a.pe.hashes.imphash if a.pe.hashes else None
    want = pe.get_imphash()
    return [] if ours == want else [("imphash", f"{ours!r} != {want!r}")]


def check_version_strings(a, pe):
    """Our string table is one of those pefile reads, value for value."""
    version = a.pe.version
    ours = version.strings.values.fields() if version and version.strings else None
    tables = [{k.decode("utf-8", "replace"): v.decode("utf-8", "replace").split("\0")[0]
               for k, v in st.entries.items()}
              for fi in getattr(pe, "FileInfo", None) or [] for entry in fi
              if hasattr(entry, "StringTable") for st in entry.StringTable]
    if ours is None:
        return [("version", f"pefile reads string tables {tables[:1]}, we none")] \
            if any(tables) else []
    ours = {k: v.split("\0")[0] for k, v in ours.items()}
    return [] if ours in tables else [("version", f"{ours} not among {tables[:2]}")]


CHECKS = (check_sections, check_version_strings, check_imports, check_exports, check_rich, check_tls,
          check_relocations, check_imphash)


def test_pe_records_agree_with_pefile(corpus):
    failures, compared = [], 0
    for row, path in corpus:
        if int(row["code"]) != PE_CODE:
            continue
        try:
            pe = pefile.PE(path)
        except pefile.PEFormatError:
            continue
        a = ostrel.open(path)
        compared += 1
        for check in CHECKS:
            for name, detail in check(a, pe):
                if (row["relpath"], name) not in EXPECTED:
                    failures.append(f"{row['relpath']}: {name}: {detail}")
    assert compared > 0
    assert not failures, "\n".join(failures[:20])
