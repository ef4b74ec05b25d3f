#!/usr/bin/env python3
"""Writes the seed inputs of one fuzz target into a folder.

The family targets put their own header in front of the input (an MZ header with
the new header's signature, the ELF magic, the empty first entry of a .res file),
so the corpus files of the family are turned into that input form: the part the
target adds is cut off and every file offset keeps its meaning. The corpus files
are those of MANIFEST.tsv (its code column is the format the file loads as).
Each seed is cut to SEED_LEN bytes, the longest input scripts/fuzz.sh lets the
targets take: the headers and tables of a file lie in its first bytes, and a
small input runs thousands of times a second where a whole file of megabytes
runs a few times.

usage: make_seeds.py TARGET CORPUS OUT [SIGS_DAT]
       make_seeds.py --file TARGET INPUT OUTPUT
The second form writes the file a family target loads for INPUT (a crash input,
say), to be opened with ostrel-dump or the window.
"""
import os
import struct
import sys

MAX_SEED = 2_000_000  # larger corpus files are left out
SEED_LEN = int(os.environ.get("OSTREL_FUZZ_MAX_LEN", 65_536))  # as -max_len in scripts/fuzz.sh

PE, NE, LE, LX, W3, ELF, RES, LNK = 17744, 17742, 17740, 22604, 13143, 1179403647, 90001, 76
MZ_HEADER, OFFSET_STEP, MAX_STEPS = 64, 4, 0x0FFF  # as MzFamilyImage in FuzzCommon.h


def corpus_files(corpus):
    """(path, format code) of each file listed in the corpus manifest."""
    manifest = os.path.join(corpus, "MANIFEST.tsv")
    if not os.path.isfile(manifest):
        return []
    out = []
    with open(manifest, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        path_col, code_col = header.index("relpath"), header.index("code")
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) <= max(path_col, code_col):
                continue
            path = os.path.join(corpus, cols[path_col])
            if os.path.isfile(path) and os.path.getsize(path) <= MAX_SEED:
                out.append((path, int(cols[code_col] or 0)))
    return out


def mz_family(data, magic):
    """Step count of e_lfanew and the bytes behind the signature `magic`, or None
    when the new header cannot be placed there by the target."""
    if len(data) < 0x40:
        return None
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    steps, rest = divmod(offset - MZ_HEADER, OFFSET_STEP)
    if offset < MZ_HEADER or rest or steps > MAX_STEPS:
        return None
    if data[offset:offset + len(magic)] != magic:
        return None
    return struct.pack("<H", steps) + data[offset + len(magic):]


def res_entries(data):
    """Data of every entry of a .res file (the picture and text decoders' input)."""
    pos = 0
    while pos + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, pos)
        if header < 8 or pos + header + size > len(data):
            return
        if size:
            yield data[pos + header:pos + header + size]
        pos = (pos + header + size + 3) & ~3


HTTP_REPLIES = [
    b"\x00HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n1.9.6",
    b"\x05HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nVersion 2.0.1\r\n",
    b"\x00HTTP/1.1 302 Found\r\nLocation: http://fuzz.example/v.txt\r\n\r\n"
    b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n1.9.5",
    b"\x02HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
]


def seeds(target, corpus, sigs):
    files = corpus_files(corpus)
    for path, code in files:
        data = open(path, "rb").read()
        name = os.path.basename(path)
        seed = None
        if target in ("load", "records"):  # the same input form
            lower = name.lower()
            seed = bytes([1 if lower.endswith(".res") else 2 if lower.endswith(".lnk") else 0]) + data
        elif target == "diff" and len(data) <= 256 * 1024:
            lower = name.lower()
            selector = 1 if lower.endswith(".res") else 2 if lower.endswith(".lnk") else 0
            seed = bytes([selector, 0x3C, 0x01, 0x10]) + data
        elif target in ("pe", "digests", "scans", "disasm") and code == PE:
            seed = mz_family(data, b"PE\0\0")
        elif target == "ne" and code == NE:
            seed = mz_family(data, b"NE")
        elif target == "le" and code in (LE, LX, W3):
            body = mz_family(data, {LE: b"LE", LX: b"LX", W3: b"W3"}[code])
            seed = body and bytes([(LE, LX, W3).index(code)]) + body
        elif target == "elf" and code == ELF:
            seed = data[4:]
        elif target == "res" and code == RES:
            seed = data[32:]
        elif target == "lnk" and code == LNK:
            seed = data
        elif target == "pictures" and code == RES:
            for i, entry in enumerate(res_entries(data)):
                yield f"{name}-{i}", entry
        elif target == "signatures" and name.endswith(".txt"):
            seed = b"\x01" + data
        if seed:
            yield name, seed
    if target == "signatures" and sigs and os.path.isfile(sigs):
        yield "sigs.dat", b"\x00" + open(sigs, "rb").read()
        yield "pattern", b"\x0255 8B EC ?? ?? 6A FF\0" + bytes.fromhex("558BEC83EC6AFF")
    if target == "http":
        for i, reply in enumerate(HTTP_REPLIES):
            yield f"reply{i}", reply


RES_HEAD = bytes([0, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0]) + bytes(16)


def mz_image(data, magic, min_offset=0):
    """The image MzFamilyImage in FuzzCommon.h builds."""
    if len(data) < 2:
        return None
    steps = struct.unpack_from("<H", data)[0] & MAX_STEPS
    offset = max(min_offset, MZ_HEADER + steps * OFFSET_STEP)
    head = bytearray(offset)
    struct.pack_into("<14H", head, 0, 0x5A4D, 0x90, 3, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0, 0x40, 0)
    struct.pack_into("<I", head, 0x3C, offset)
    return bytes(head) + magic + data[2:]


def loaded_file(target, data):
    """The file (name, bytes) the target loads for the input `data`."""
    if target in ("load", "records"):
        return ["input.exe", "input.res", "input.lnk", "input"][data[0] % 4], data[1:]
    if target == "disasm" and data and data[-1] % 4:
        return "input.exe", mz_image(data, [b"NE", b"LE", b"LX"][data[-1] % 4 - 1], MZ_HEADER + 4)
    if target in ("pe", "digests", "scans", "disasm"):
        return "input.exe", mz_image(data, b"PE\0\0")
    if target == "ne":
        return "input.exe", mz_image(data, b"NE", MZ_HEADER + 4)
    if target == "le":
        return "input.exe", mz_image(data[1:], [b"LE", b"LX", b"W3"][data[0] % 3], MZ_HEADER + 4)
    if target == "elf":
        return "input", b"\x7fELF" + data
    if target == "res":
        return "input.res", RES_HEAD + data
    return "input", data


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--file":
        target, source, out = sys.argv[2].removeprefix("fuzz-"), sys.argv[3], sys.argv[4]
        name, image = loaded_file(target, open(source, "rb").read())
        if image is None:
            sys.exit("input too short for " + target)
        with open(out, "wb") as f:
            f.write(image)
        print(f"{out}: loaded as {name}")
        return
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    target, corpus, out = sys.argv[1:4]
    sigs = sys.argv[4] if len(sys.argv) > 4 else None
    os.makedirs(out, exist_ok=True)
    count = 0
    for name, seed in seeds(target, corpus, sigs):
        with open(os.path.join(out, name), "wb") as f:
            f.write(seed[:SEED_LEN])
        count += 1
    print(count)


if __name__ == "__main__":
    main()
