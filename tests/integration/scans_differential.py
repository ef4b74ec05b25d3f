#!/usr/bin/env python3
"""The whole-file passes of ostrel-dump against binutils, over the corpus: --strings
against GNU strings (ASCII and UTF-16LE, minimum 5), --disasm at the entry point of the
x86 and x64 PE files against objdump (where each instruction starts, and its bytes), and
--entropy's blocks against Shannon entropy worked out here. Also the command line of
those options on a file made here: usage errors, an address no section holds, the load
limit."""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

from corpus_common import SKIP, corpus_dir, manifest, objdump_instructions

DUMP = sys.argv[1]
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def run(*args):
    return subprocess.run([DUMP, *args], capture_output=True, timeout=120)


def gnu_strings(path, encoding):
    out = subprocess.run(["strings", "-a", "-n", "5", "-t", "d", "-e", encoding, path],
                         capture_output=True, check=True).stdout
    found = []
    for line in out.split(b"\n"):
        m = re.match(rb"^\s*(\d+) (.*)$", line)
        if m:
            found.append((int(m.group(1)), m.group(2).decode("latin-1")))
    return found


def compare_strings(path):
    ours = json.loads(run("--strings", "--json", path).stdout)
    for enc, gnu_enc in (("ASCII", "s"), ("UTF-16LE", "l")):
        mine = [(s["offset"], s["text"]) for s in ours if s["encoding"] == enc]
        theirs = gnu_strings(path, gnu_enc)
        if enc == "ASCII":
            check(f"{path}: ASCII strings as GNU strings finds them "
                  f"({len(mine)} / {len(theirs)}; first difference "
                  f"{next((a, b) for a, b in zip(mine + [None], theirs + [None]) if a != b) if mine != theirs else None})",
                  mine == theirs)
            continue
        # GNU strings goes on behind a string it found, so it misses a UTF-16LE run of
        # the other byte parity that starts inside it; every string it finds is ours.
        missing = set(theirs) - set(mine)
        check(f"{path}: UTF-16LE strings GNU strings finds are found ({sorted(missing)[:3]})",
              not missing)
        spans = sorted((o, o + 2 * len(t)) for o, t in theirs)
        for o, t in set(mine) - set(theirs):
            inside = any(a <= o < b for a, b in spans)
            check(f"{path}: UTF-16LE string at {o} only inside one GNU strings found", inside)


def compare_disassembly(path):
    head = subprocess.run(["objdump", "-f", path], capture_output=True, text=True,
                          errors="replace").stdout
    fmt = re.search(r"file format (\S+)", head)
    start = re.search(r"start address 0x([0-9a-f]+)", head)
    if not fmt or fmt.group(1) not in ("pei-i386", "pei-x86-64") or not start:
        return 0
    entry = int(start.group(1), 16)
    r = run("--disasm", "entry,24", "--json", path)
    if r.returncode != 0:
        return 0  # an entry point outside the file's sections: nothing to compare
    lines = json.loads(r.stdout)["lines"]
    if not lines or lines[0]["offset"] == 0:
        return 0  # no entry point (a DLL's 0): the headers, which objdump does not list
    end = lines[-1]["address"] + len(lines[-1]["bytes"].split())
    od = subprocess.run(["objdump", "-d", "-z", f"--start-address={entry}", f"--stop-address={end}",
                         path], capture_output=True, text=True, errors="replace").stdout
    theirs = objdump_instructions(od)
    mine = [(l["address"], l["bytes"].lower().split()) for l in lines if l["mnemonic"] != ".byte"]
    # objdump names undecodable bytes "(bad)"; compare up to the first of them.
    cut = next((i for i, l in enumerate(lines) if l["mnemonic"] == ".byte"), len(lines))
    check(f"{path}: instructions at the entry point as objdump decodes them "
          f"({mine[:cut][:3]} / {theirs[:cut][:3]})", mine[:cut] == theirs[:cut])
    return 1


def compare_entropy(path):
    blocks = json.loads(run("--entropy", "--json", path).stdout)
    data = open(path, "rb").read()[:40_000_000]
    size = blocks["block_size"]
    check(f"{path}: block size", size == max(1, -(-len(data) // 256)))
    for i in (0, len(blocks["blocks"]) // 2, len(blocks["blocks"]) - 1):
        part = data[i * size:(i + 1) * size]
        counts = [0] * 256
        for b in part:
            counts[b] += 1
        h = -sum(c / len(part) * math.log2(c / len(part)) for c in counts if c)
        check(f"{path}: entropy of block {i}", abs(h - blocks["blocks"][i]) < 1e-4)


def command_line():
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "plain.exe")
        b = bytearray(0x400)
        b[0:2] = b"MZ"
        b[0x100:0x10B] = b"Hello world"
        b[0x200:0x203] = b"\xB8\x34\x12"
        with open(exe, "wb") as f:
            f.write(b)
        r = run("--strings", exe)
        check("strings TSV", r.stdout.decode().splitlines() == ["offset\tencoding\tsection\tstring",
                                                               "0x100\tASCII\t\tHello world"])
        r = run("--strings", "--min", "12", "--json", exe)
        check("strings --min", json.loads(r.stdout) == [])
        r = run("--disasm", "0x200,1", exe)
        # The header claims no load module (no pages): the bytes lie in no segment.
        check("disasm of a DOS file (16-bit, by file offset)",
              r.stdout.decode().splitlines()[1:] == ["0x200\t\tB8 34 12\tmov\tax, 0x1234\t\t"])
        r = run("--xrefs", "0x200", exe)
        check("xrefs outside PE files: exit 1 and why",
              r.returncode == 1 and b"in the code of PE files" in r.stderr)
        check("xrefs goes alone", run("--xrefs", "0", "--disasm", "0", exe).returncode == 2)
        r = run("--disasm", "0x100000", exe)
        check("disasm past the end: exit 1 and why",
              r.returncode == 1 and b"past the end of the file" in r.stderr)
        check("disasm needs an address", run("--disasm", "0xZ", exe).returncode == 1)
        check("disasm count is checked", run("--disasm", "0,0", exe).returncode == 2)
        check("scans go alone", run("--strings", "--entropy", exe).returncode == 2)
        check("scans take one file", run("--strings", exe, exe).returncode == 2)
        r = run("--entropy", exe)
        lines = r.stdout.decode().splitlines()
        check("entropy TSV", lines[0] == "offset\tsize\tentropy\tsection" and len(lines) == 257
              and lines[1] == "0x0\t4\t1.5000\t")

        big = os.path.join(tmp, "big.bin")
        with open(big, "wb") as f:
            f.truncate(40_000_100)
        r = run("--no", big)
        check("over 40 MB: the question", r.returncode == 1
              and r.stderr.startswith(b"File ist bigger then 40MB!"))
        r = run("--no", "--load-limit", "50000000", big)
        check("a raised limit loads without asking", r.returncode == 0 and r.stderr == b"")
        r = run("--no", "--load-limit", "40000050", big)
        check("above the raised limit: the question again", r.returncode == 1
              and r.stderr.startswith(b"File ist bigger then 40000050 bytes!"))
        check("load limit needs bytes", run("--load-limit", "x", big).returncode == 2)


command_line()
root = corpus_dir()
have = shutil.which("strings") and shutil.which("objdump")
if not have:
    print("SKIP: binutils (strings, objdump) is not installed (scripts/setup.sh installs it)")
    sys.exit(SKIP)
compared = 0
for entry in manifest(root):
    path = os.path.join(root, entry["relpath"])
    # A shell link is read from its path and keeps no file image: nothing to scan.
    if not os.path.isfile(path) or entry["format"] == "LNK":
        continue
    compare_strings(path)
    compare_entropy(path)
    # objdump places the sections of a malformed file otherwise than the loader does.
    if entry["format"].startswith("PE32"):
        compared += compare_disassembly(path)
check(f"entry points compared with objdump ({compared})", compared >= 10)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
