#!/usr/bin/env python3
"""Truncation sweep: every corpus file cut at many lengths (the first 64 bytes, just
before, at and after the offsets its headers and tables start and end at, and spread over
the rest of the file) goes through `ostrel-dump --jsonl` without a crash, a hang or a
sanitizer report, and gives a JSON object for every cut (the report, or an error object).

The cuts of one corpus file go through one process (a scan of several files, as users run
it): the signature database and the sanitizer runtime start once per corpus file instead of
once per cut. When that process fails, each of its cuts is run alone to name the one at
fault. OSTREL_TRUNCATION_CUTS sets the number of cuts per file (default 50)."""
import json
import os
import shutil
import struct
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from corpus_common import corpus_dir, manifest
from dump_limits import SANITIZED, run_dump

SMALL = [0, 1, 2, 4, 8, 27, 28, 29, 32, 60, 63, 64]


def u16(d, o):
    return struct.unpack_from("<H", d, o)[0] if 0 <= o and o + 2 <= len(d) else 0


def u32(d, o):
    return struct.unpack_from("<I", d, o)[0] if 0 <= o and o + 4 <= len(d) else 0


def pe_offsets(d, pe):
    """Header and table offsets of a PE file whose signature is at `pe`."""
    out = [pe, pe + 4, pe + 24]
    opt = pe + 24
    opt_size = u16(d, pe + 20)
    nsec = min(u16(d, pe + 6), 96)
    magic = u16(d, opt)
    out += [opt + 96 if magic == 0x10B else opt + 112, opt + opt_size]
    table = opt + opt_size
    sections = []
    for i in range(nsec):
        s = table + 40 * i
        if s + 40 > len(d):
            break
        vsize, va, rsize, raw = struct.unpack_from("<IIII", d, s + 8)
        sections.append((va, max(vsize, rsize), raw))
        out += [raw, raw + rsize]
    out.append(table + 40 * nsec)
    dirs = opt + (96 if magic == 0x10B else 112)
    for i in range(min(u32(d, dirs - 4), 16)):
        rva = u32(d, dirs + 8 * i)
        for va, size, raw in sections:
            if va <= rva < va + size:
                out.append(raw + rva - va)  # where the directory's table starts
    return out


def header_offsets(d):
    """Offsets at which the file's structures start or end, by format."""
    out = []
    if d[:2] in (b"MZ", b"ZM"):
        lfanew = u32(d, 0x3C)
        out += [0x1C, 0x40, u16(d, 0x18), u16(d, 0x08) * 16, lfanew]
        sig = d[lfanew:lfanew + 4]
        if sig == b"PE\0\0":
            out += pe_offsets(d, lfanew)
        elif sig[:2] == b"NE":
            out += [lfanew + 0x40] + [lfanew + u16(d, lfanew + o) for o in (0x22, 0x24, 0x26, 0x28, 0x2A)]
            out.append(u32(d, lfanew + 0x2C))
        elif sig[:2] in (b"LE", b"LX"):
            out += [lfanew + 0xC4] + [lfanew + u32(d, lfanew + o) for o in (0x40, 0x48, 0x50, 0x58, 0x5C, 0x70, 0x74)]
            out.append(u32(d, lfanew + 0x80))
    elif d[:4] == b"\x7fELF":
        e = ">" if d[5:6] == b"\x02" else "<"
        if len(d) < 0x40:
            return out
        if d[4] == 2:
            phoff, shoff = struct.unpack_from(e + "QQ", d, 0x20)
            ehsize, phent, phnum, shent, shnum = struct.unpack_from(e + "HHHHH", d, 0x34)
        else:
            phoff, shoff = struct.unpack_from(e + "II", d, 0x1C)
            ehsize, phent, phnum, shent, shnum = struct.unpack_from(e + "HHHHH", d, 0x28)
        out += [ehsize, phoff, phoff + phent * phnum, shoff, shoff + shent * shnum]
    elif d[:4] == b"\x4c\0\0\0":  # shell link: header, then the item ID list
        out += [0x4C, 0x4E, 0x4E + u16(d, 0x4C)]
    elif d[:8] == b"\0\0\0\0\x20\0\0\0":  # 32-bit .res: an empty entry, then the first
        out += [32, 32 + u32(d, 32 + 4), 32 + u32(d, 32 + 4) + u32(d, 32)]
    return out


def cut_lengths(d, count):
    n = len(d)
    chosen = []

    def take(c):
        if 0 <= c < n and c not in chosen and len(chosen) < count:
            chosen.append(c)

    for c in SMALL[: max(count // 4, 3)]:
        take(c)
    for b in header_offsets(d):
        if len(chosen) >= count * 3 // 4:
            break
        for c in (b - 1, b, b + 1):
            take(c)
    k = 1
    while len(chosen) < min(count, n):
        spread = count - len(chosen) + k
        for i in range(1, spread + 1):
            take(n * i // (spread + 1))
        k += 1
    return sorted(chosen)


def check_alone(dump, paths, timeout):
    """The cuts that fail on their own, with what went wrong."""
    found = []
    for path in paths:
        problem = run_dump(dump, ["--json", path], timeout).problem()
        if problem:
            found.append(f"{os.path.basename(os.path.dirname(path))}: {problem}")
    return found


def check_file(dump, tmp, relpath, data, lengths, timeout):
    folder = os.path.join(tmp, relpath.replace("/", "_"))
    paths = []
    for length in lengths:
        # Each cut keeps the file's name (the extension matters to some readers).
        os.makedirs(os.path.join(folder, str(length)))
        paths.append(os.path.join(folder, str(length), os.path.basename(relpath)))
        with open(paths[-1], "wb") as f:
            f.write(data[:length])
    outcome = run_dump(dump, ["--jsonl", *paths], timeout)
    problem = outcome.problem()
    if not problem:
        lines = outcome.stdout.splitlines()
        try:
            files = [json.loads(line)["file"] for line in lines]
            if files != paths:
                problem = f"{len(lines)} JSON objects for {len(paths)} cuts"
        except (ValueError, KeyError) as e:
            problem = f"a line is no JSON report ({e})"
    if problem:
        alone = check_alone(dump, paths, timeout)
        problem = "; ".join(f"cut at {a}" for a in alone) if alone else f"in a scan of all cuts: {problem}"
    shutil.rmtree(folder)
    return f"{relpath}: {problem}" if problem else None


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    count = int(os.environ.get("OSTREL_TRUNCATION_CUTS") or 50)
    timeout = 300 if SANITIZED else 120  # for all the cuts of a file together
    jobs = []
    for row in manifest(root):
        with open(os.path.join(root, row["relpath"]), "rb") as f:
            data = f.read()
        jobs.append((row["relpath"], data, cut_lengths(data, count)))

    with tempfile.TemporaryDirectory() as tmp, ThreadPoolExecutor(max_workers=2) as pool:
        results = pool.map(lambda job: check_file(dump, tmp, *job, timeout), jobs)
        failures = [f for f in results if f]

    for f in failures:
        print("FAIL", f)
    cuts = sum(len(j[2]) for j in jobs)
    print(f"truncation sweep: {cuts} cut files of {len(jobs)} corpus files ({count} cuts per file"
          f"{', sanitizer build' if SANITIZED else ''}), {len(failures)} corpus files failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
