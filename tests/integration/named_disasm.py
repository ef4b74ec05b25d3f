#!/usr/bin/env python3
"""Named disassembly of the x86 and x64 PE files of the corpus against objdump and the
import table as pefile reads it: every call or jump objdump decodes through a memory
operand that is an import address table slot (x86 `call *0x40d450`, x64 `call
*0xa4e5(%rip)  # 14000b598`) is listed by `--disasm ADDRESS,1` with that slot as its
reference and pefile's module!function as its name, and `--xrefs MODULE!FUNCTION` finds
the same calls and jumps through the slot as objdump's sweep of the code."""
import json
import os
import re
import subprocess
import sys

from corpus_common import corpus_dir, import_pefile, manifest, require_tools

DUMP = sys.argv[1]
failures = []
# Instructions checked one by one in each file (spread over the file's code).
SAMPLE = 40


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def dump_json(*args):
    r = subprocess.run([DUMP, *args, "--json"], capture_output=True, timeout=120)
    return json.loads(r.stdout) if r.returncode == 0 else None


def slot_names(pefile, path):
    """VA of each import address table slot -> "module!function" (functions by name)."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    names = {}
    for module in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        for imp in module.imports:
            # pefile names some ordinals from tables of its own; the file does not.
            if imp.name and not imp.import_by_ordinal:
                names[imp.address] = module.dll.decode("latin-1") + "!" + imp.name.decode("latin-1")
    return names


def objdump_slot_uses(path):
    """(instruction address, slot address) of each call or jump through a memory
    operand that names an address by itself or relative to the instruction pointer."""
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", path], capture_output=True,
                         text=True, errors="replace").stdout
    uses = []
    for line in out.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\s+(?:(?:rex\.\w+|notrack|bnd|ds)\s+)*(call|jmp)q?\s+"
                     r"\*(?:0x([0-9a-f]+)$|0x[0-9a-f]+\(%rip\)\s+#\s*(?:0x)?([0-9a-f]+))", line)
        if m:
            uses.append((int(m.group(1), 16), int(m.group(3) or m.group(4), 16)))
    return uses


def compare(pefile, path):
    head = subprocess.run(["objdump", "-f", path], capture_output=True, text=True,
                          errors="replace").stdout
    fmt = re.search(r"file format (\S+)", head)
    if not fmt or fmt.group(1) not in ("pei-i386", "pei-x86-64"):
        return 0
    names = slot_names(pefile, path)
    uses = [(at, slot) for at, slot in objdump_slot_uses(path) if slot in names]
    if not uses:
        return 0
    step = max(1, len(uses) // SAMPLE)
    for at, slot in uses[::step]:
        listing = dump_json("--disasm", f"{at:#x},1", path)
        line = listing["lines"][0] if listing and listing["lines"] else {}
        check(f"{path}: {at:#x} uses the slot of {names[slot]} "
              f"({line.get('reference')} {line.get('name')})",
              line.get("reference") == slot and (line.get("name") or "").lower() == names[slot].lower())
    # One import's calls and jumps, found in the whole code, as objdump's sweep finds them.
    slot = max({s for _, s in uses}, key=lambda s: sum(1 for _, x in uses if x == s))
    found = dump_json("--xrefs", names[slot], path)
    mine = sorted(l["address"] for l in (found or {}).get("references", [])
                  if l["mnemonic"] in ("call", "jmp"))
    theirs = sorted(at for at, s in uses if s == slot)
    check(f"{path}: --xrefs {names[slot]} finds objdump's {len(theirs)} calls and jumps "
          f"({len(mine)}; {sorted(set(mine) ^ set(theirs))[:4]})", mine == theirs)
    return 1


pefile = import_pefile()
root = corpus_dir()
require_tools("objdump")
compared = 0
for entry in manifest(root):
    if entry["format"].startswith("PE32") and not entry["relpath"].startswith("malformed/"):
        compared += compare(pefile, os.path.join(root, entry["relpath"]))
check(f"files compared ({compared})", compared >= 8)
print(f"{compared} compared, {len(failures)} failures")
sys.exit(1 if failures else 0)
