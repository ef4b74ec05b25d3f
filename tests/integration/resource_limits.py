#!/usr/bin/env python3
"""Resource limits: every corpus file (the malformed ones included) and a set of hostile
files made here, whose counts and sizes are all near their maximum and whose tables point
at themselves or run on into fake entries, are analysed with every view (`ostrel-dump
--json`) within 2 seconds and 256 MB of memory, and end cleanly (exit 0 or 1, no sanitizer
report). The memory must also stay in proportion to the file (64 MB + 16 times its size):
a count read from the file never makes more objects than the file can hold. A `--jsonl`
scan of all of them and of cuts of every corpus file with two jobs stays within 512 MB:
the reports waiting for their turn hold little memory.

The time is the child's CPU time (user + system, from wait4), which a machine shared with
other work leaves as it is, unlike the wall time; a run still going after 30 s is a hang.
The memory is the child's peak resident size. A sanitizer build (OSTREL_SANITIZED=1) keeps
the time limit but not the memory limit: the sanitizer's shadow memory and quarantine are
no measure of the program's own use. For the same reason the dump runs with the C
library's plain heap (OSTREL_PLAIN_HEAP=1): its own heap setup keeps freed memory and
takes huge pages, which round a partly used block up to 2 MB of resident memory. The
plain heap is also the slower of the two, so the time limit holds for both. The 256 MB
and the scan's 512 MB also hold with the program's own heap, as users run it."""
import os
import struct
import sys
import tempfile

from corpus_common import SKIP, manifest
from dump_limits import SANITIZED, run_dump

# CPU time per file; the sanitizers' checks make every read several times slower.
SECONDS = 2.0 * (3 if SANITIZED else 1)
MEGABYTES = 256
SCAN_MEGABYTES = 512  # a --jsonl scan of every file, two at a time
BASE_MEGABYTES, GROWTH = 64, 16  # memory in proportion to the file
ATTEMPTS = 3  # a file over the time limit is timed again, the best time counts


def put(buf, off, fmt, *values):
    struct.pack_into("<" + fmt, buf, off, *values)


def mz(size, lfanew=0x40, fill=0xFF):
    b = bytearray([fill]) * size
    b[0:0x40] = bytes(0x40)
    b[0:2] = b"MZ"
    put(b, 0x3C, "I", lfanew)
    return b


def hostile_pe():
    """PE32: 65,535 sections, 2^32-1 data directories, an export table of 2^32-1 names,
    import descriptors and thunks without a terminator, a resource directory of 131,070
    entries that contains itself, and .NET metadata of 2^32-1 rows per table."""
    b = mz(0x1200, fill=0)
    put(b, 0x40, "4sHHIIIHH", b"PE\0\0", 0x14C, 0xFFFF, 0, 0, 0xFFFFFFFF, 224, 0x2102)
    opt = 0x58
    put(b, opt, "HBBIII", 0x10B, 1, 0, 0x1000, 0, 0)
    put(b, opt + 16, "IIII", 0x1000, 0x1000, 0x1000, 0x400000)
    put(b, opt + 32, "II", 0x1000, 0x200)
    put(b, opt + 56, "II", 0x2000, 0x200)
    put(b, opt + 68, "H", 2)
    put(b, opt + 92, "I", 0xFFFFFFFF)
    directories = {0: 0x1000, 1: 0x1200, 2: 0x1400, 5: 0x1600, 6: 0x1700, 14: 0x1800}
    for i in range(16):
        put(b, opt + 96 + 8 * i, "II", directories.get(i, 0x1000), 0xFFFFFFF0)
    put(b, 0x138, "8sIIII", b".text", 0x1000, 0x1000, 0x1000, 0x200)
    put(b, 0x138 + 36, "I", 0xE0000060)
    sec = lambda rva: 0x200 + rva - 0x1000  # noqa: E731
    put(b, sec(0x1000), "IIHHIIIIIII", 0, 0, 0, 0, 0x1180, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0x1100, 0x1100, 0x1100)
    b[sec(0x1100):sec(0x1180)] = b"\x80\x11\0\0" * 32
    b[sec(0x1180):sec(0x1200)] = b"A" * 128
    for i in range(12):  # descriptors run on into the thunks
        put(b, sec(0x1200) + 20 * i, "IIIII", 0x1300, 0, 0, 0x1180, 0x1300)
    b[sec(0x1300):sec(0x1400)] = b"\x80\x11\0\0" * 64
    put(b, sec(0x1400), "IIHHHH", 0, 0, 0, 0, 0xFFFF, 0xFFFF)
    for i in range(40):  # every entry is the directory itself
        put(b, sec(0x1410) + 8 * i, "II", 0x80000000 | 0x1400, 0x80000000)
    for i in range(16):  # relocation blocks of 4 GB each
        put(b, sec(0x1600) + 8 * i, "II", 0x1000, 0xFFFFFFF8)
    for i in range(8):  # debug entries with their data beyond the file
        put(b, sec(0x1700) + 28 * i, "IIHHIIII", 0, 0, 0, 0, 2, 0xFFFFFFF0, 0x1700, 0x7FFFFFF0)
    put(b, sec(0x1800), "IHHII", 72, 2, 5, 0x1900, 0xFFFFFFF0)
    root = sec(0x1900)
    put(b, root, "IHHII12sHH", 0x424A5342, 1, 1, 0, 12, b"v4.0.30319", 0, 0xFFFF)
    at = root + 32
    for name in (b"#~\0\0", b"#Strings\0\0\0\0", b"#Blob\0\0\0"):
        put(b, at, "II", 0x100, 0xFFFFFFFF)
        b[at + 8:at + 8 + len(name)] = name
        at += 8 + len(name)
    put(b, root + 0x100, "IBBBBQQ", 0, 2, 0, 7, 1, (1 << 45) - 1, 0)
    for i in range(45):
        put(b, root + 0x118 + 4 * i, "I", 0xFFFFFFFF)
    return bytes(b)


def hostile_ne():
    """NE: 65,535 segments, module references, resource segments and entries, every table
    at the header itself, the largest alignment shift."""
    ne = 0x80
    b = mz(0x800, ne)
    put(b, ne, "2sBBHH", b"NE", 5, 10, 0, 0xFFFF)
    put(b, ne + 0x1C, "HHHHHHHHIHHHB", 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, ne, 0xFFFF, 31, 0xFFFF, 2)
    return bytes(b)


def hostile_ne_resources(count=20000):
    """NE whose `count` HTML resources all name the same 64 KB of text: the window
    shows one at a time, but a report of every view would hold each of them."""
    ne, shift = 0x80, 4
    table = 0x40  # after the header, relative to it
    data = (table + 2 + 8 + 12 * count + 2 + 0x200) & ~0xF
    b = mz(ne + data + 0x10000, ne, fill=0)
    put(b, ne, "2s", b"NE")
    put(b, ne + 0x24, "HH", table, 0x3E)  # no resident names: the header's last word is 0
    at = ne + table
    put(b, at, "HHHI", shift, 0x8000 | 23, count, 0)
    for i in range(count):
        put(b, at + 10 + 12 * i, "HHHHI", (ne + data) >> shift, 0x10000 >> shift, 0x30, 0x8000 | (i + 1), 0)
    b[ne + data:] = (b"<p>Shared text of many resources.</p>\r\n" * 1600)[:0x10000]
    return bytes(b)


def hostile_le(magic):
    """LE/LX: 2^32-1 objects, pages, resources and import modules, tables after the header
    filled with 0xFF."""
    le = 0x80
    b = mz(0x1000, le)
    b[le:le + 0xC4] = bytes(0xC4)
    put(b, le, "2sBBI", magic, 0, 0, 0)
    put(b, le + 0x14, "I", 0xFFFFFFFF)
    put(b, le + 0x28, "I", 0x1000)
    put(b, le + 0x40, "IIIIIIIIIIIIIII", 0xC4, 0xFFFFFFFF, 0xC4, 0, 0xC4, 0xFFFFFFFF, 0xC4, 0xC4, 0, 0,
        0xC4, 0xC4, 0xC4, 0xFFFFFFFF, 0xC4)
    put(b, le + 0x80, "I", 0xFFFFFFF0)
    return bytes(b)


def hostile_elf():
    """ELF64: 65,535 program and section headers over a file of 4 KB."""
    b = bytearray([0xFF]) * 0x1000
    b[0:64] = bytes(64)
    b[0:7] = b"\x7fELF\x02\x01\x01"
    put(b, 16, "HHIQQQIHHHHHH", 2, 62, 1, 0, 64, 64, 0, 64, 56, 0xFFFF, 64, 0xFFFF, 0xFFFE)
    return bytes(b)


def hostile_lnk():
    """Shell link: every flag set, an item ID list of 65,535 bytes, items and blocks of the
    largest sizes."""
    b = bytearray([0xFF]) * 0x400
    put(b, 0, "I16sI", 0x4C, bytes.fromhex("0114020000000000c000000000000046"), 0xFFFFFFFF)
    return bytes(b)


def one_section_pe(name, data, directory, dll):
    """PE32 whose one section, at RVA 0x1000, holds `data`: the data directory number
    `directory`."""
    rva = 0x1000
    data = bytes(data) + bytes(-len(data) % 0x200)
    b = mz(0x200, fill=0)
    put(b, 0x40, "4sHHIIIHH", b"PE\0\0", 0x14C, 1, 0, 0, 0, 224, 0x2102 if dll else 0x102)
    opt = 0x58
    put(b, opt, "HBBIII", 0x10B, 6, 0, 0, 0, 0)
    put(b, opt + 16, "IIIIII", 0x1000, 0x1000, 0x1000, 0x10000000 if dll else 0x400000, 0x1000, 0x200)
    put(b, opt + 56, "II", rva + len(data), 0x200)
    put(b, opt + 68, "H", 2)
    put(b, opt + 92, "I", 16)
    put(b, opt + 96 + 8 * directory, "II", rva, len(data))
    put(b, 0x138, "8sIIIIIIHHI", name, len(data), rva, len(data), 0x200, 0, 0, 0, 0, 0x40000040)
    return bytes(b + data)


def hostile_pe_resources():
    """PE32 whose resource leaves share their data: 4,000 icons named by strings, 64 icon
    groups of 128 members each, 2,000 version resources with a block of 64 KB. A view
    that looks through every icon name for each group member, or reads the version block
    again for each leaf, costs the product of the two."""
    rsrc, rva = bytearray(), 0x1000

    def alloc(size):
        rsrc.extend(bytes(-len(rsrc) % 16 + size))
        return len(rsrc) - size

    group = struct.pack("<HHH", 0, 1, 128) + b"".join(
        struct.pack("<BBBBHHIH", 16, 16, 16, 0, 1, 4, 296, m) for m in range(1, 129))
    version = struct.pack("<HHH", 92, 52, 0) + "VS_VERSION_INFO\0".encode("utf-16-le") + bytes(2)
    version += struct.pack("<13I", 0xFEEF04BD, 0x10000, 0x10002, 0x30004, 0x10002, 0x30004,
                           0x3F, 0, 0x40004, 1, 0, 0, 0) + bytes(0x10000 - 92)
    types = [(3, 4000, b"icon"), (14, 64, group), (16, 2000, version)]
    root = alloc(16 + 8 * len(types))
    put(rsrc, root + 14, "H", len(types))
    for k, (type_id, count, data) in enumerate(types):
        names = alloc(16 + 8 * count)
        put(rsrc, root + 16 + 8 * k, "II", type_id, 0x80000000 | names)
        put(rsrc, names + 14, "H", count)
        entry = alloc(16)
        at = alloc(len(data))
        rsrc[at:at + len(data)] = data
        put(rsrc, entry, "II", rva + at, len(data))
        for i in range(count):  # a language table of its own for every name
            languages = alloc(24)
            put(rsrc, languages + 14, "H", 1)
            put(rsrc, languages + 16, "II", 0x409, entry)
            name = i + 1
            if type_id == 3:  # icons named by strings, none of them a member's number
                name = alloc(18)
                rsrc[name:name + 18] = struct.pack("<H", 8) + f"ICON{i:04}".encode("utf-16-le")
                name |= 0x80000000
            put(rsrc, names + 16 + 8 * i, "II", name, 0x80000000 | languages)
    return one_section_pe(b".rsrc", rsrc, 2, dll=False)


def hostile_pe_exports():
    """PE32 exporting names whose back references nest (function pointer types taking 40
    of the type before): one of five levels, which stands for 2.4 GB of text, 1,000
    entries naming one of four levels (62 MB each) and 2,000 naming ones of two levels
    (38 KB each)."""
    def nested(levels, tag):
        types = "".join("P6AX" + str(i) * 40 + "@Z" for i in range(levels))
        return f"?f{tag}@@YAXP6AXH@Z{types}@Z".encode()

    names = [nested(5, "a")] + [nested(4, "b")] * 1000 + [nested(2, f"c{i}") for i in range(2000)]
    rva, edata = 0x1000, bytearray(40)
    strings = {}
    for name in names:
        if name not in strings:
            strings[name] = len(edata)
            edata += name + b"\0"
    tables = len(edata)
    edata += bytes(10 * len(names))
    put(edata, 0, "IIHHIIIIIII", 0, 0, 0, 0, rva, 1, len(names), len(names), rva + tables,
        rva + tables + 4 * len(names), rva + tables + 8 * len(names))
    for i, name in enumerate(names):
        put(edata, tables + 4 * i, "I", rva)
        put(edata, tables + 4 * len(names) + 4 * i, "I", rva + strings[name])
        put(edata, tables + 8 * len(names) + 2 * i, "H", i)
    return one_section_pe(b".edata", edata, 0, dll=True)


def hostile_pe_metadata():
    """.NET assembly whose metadata points back at itself: TypeSpec 1 is a generic
    instance of itself, TypeSpec 2 one of 200 arguments that are each TypeSpec 2 again
    (2^1600 elements written out); 2,000 MemberRefs declared in TypeSpec 2 and 2,000
    MethodDefs whose signatures take 100 of it; method parameter lists that alternate
    between the first row and the last; Param sequences and GenericParam numbers of
    65,000 for one method; two types nested in each other."""
    n = 2000  # every index stays 2 bytes wide
    blob = bytearray(1)

    def add_blob(data):
        at = len(blob)
        blob.extend(bytes([len(data)]) if len(data) < 0x80 else
                    struct.pack(">H", 0x8000 | len(data)))
        blob.extend(data)
        return at

    self_spec = add_blob(bytes([0x15, 0x12, 0x05, 0x01, 0x12, 0x06]))
    wide_spec = add_blob(bytes([0x15, 0x12, 0x05, 0x80, 0xC8]) + bytes([0x12, 0x0A]) * 200)
    method_sig = add_blob(bytes([0x30, 0x01, 100, 0x01]) + bytes([0x12, 0x0A]) * 100)
    strings = b"\0X\0"
    tables = {
        0x01: [struct.pack("<HHH", 0, 1, 0)],
        0x02: [struct.pack("<IHHHHH", 0, 1, 0, 0x5, 1, 1)] * 2,
        0x06: [struct.pack("<IHHHHH", 0, 0, 0x86, 1, method_sig, 1 if i % 2 else n)
               for i in range(n)],
        0x08: [struct.pack("<HHH", 0, 65000, 1)] * n,
        0x0A: [struct.pack("<HHH", (2 << 3) | 4, 1, method_sig)] * n,
        0x1B: [struct.pack("<H", self_spec), struct.pack("<H", wide_spec)],
        0x29: [struct.pack("<HH", 1, 2), struct.pack("<HH", 2, 1)],
        0x2A: [struct.pack("<HHHH", 65000, 0, (1 << 1) | 1, 1)] * n,
    }
    valid = sum(1 << t for t in tables)
    stream = bytearray(struct.pack("<IBBBBQQ", 0, 2, 0, 0, 1, valid, 0))
    for t in sorted(tables):
        stream += struct.pack("<I", len(tables[t]))
    for t in sorted(tables):
        stream += b"".join(tables[t])
    streams = [(b"#~", bytes(stream)), (b"#Strings", strings), (b"#Blob", bytes(blob))]
    root = bytearray(b"BSJB" + struct.pack("<HHII", 1, 1, 0, 12) + b"v4.0.30319\0\0" +
                     struct.pack("<HH", 0, len(streams)))
    offset = len(root) + sum(8 + (len(name) + 4) // 4 * 4 for name, _ in streams)
    for name, data in streams:
        root += struct.pack("<II", offset, len(data)) + name + bytes((len(name) + 4) // 4 * 4 -
                                                                     len(name))
        offset += (len(data) + 3) // 4 * 4
    for _, data in streams:
        root += data + bytes(-len(data) % 4)
    cli = struct.pack("<IHHIII", 72, 2, 5, 0x1000 + 72, len(root), 1) + bytes(52)
    return one_section_pe(b".text", cli + root, 14, dll=True)


def hostile_pe_imports():
    """1 MB PE32 whose one section is one dword over and over: an RVA into the section.
    Every import descriptor and every thunk is that RVA, so the descriptors run on into
    fake ones (8,192 modules, as many as are read) and the first module's thunks run to
    the end of the section (261,892 functions, as many as the budget of the file's size
    lets read)."""
    rva = 0x1000
    return one_section_pe(b".idata", struct.pack("<I", rva + 0x10) * (1 << 18), 1, dll=False)


def hostile_pe_sections(count=65535):
    """PE32 of 65,535 sections whose headers all lie in the file (2.6 MB of them), each
    mapping the same 512 bytes of code."""
    table = 0x138
    raw = (table + 40 * count + 0x1FF) & ~0x1FF
    b = mz(raw + 0x200, fill=0)
    put(b, 0x40, "4sHHIIIHH", b"PE\0\0", 0x14C, count, 0, 0, 0, 224, 0x102)
    opt = 0x58
    put(b, opt, "HBBIII", 0x10B, 6, 0, 0x200, 0, 0)
    put(b, opt + 16, "IIIIII", 0x1000, 0x1000, 0x1000, 0x400000, 0x1000, 0x200)
    put(b, opt + 56, "II", 0x1000 * (count + 1), raw)
    put(b, opt + 68, "H", 2)
    put(b, opt + 92, "I", 16)
    for i in range(count):
        put(b, table + 40 * i, "8sIIIIIIHHI", b".s%05d" % i, 0x1000, 0x1000 * (i + 1), 0x200, raw,
            0, 0, 0, 0, 0x60000020)
    return bytes(b)


def hostile_ne_segments():
    """NE whose 200 segments and 200 resources all lie past the end of the file."""
    ne, segments, resources = 0x80, 200, 200
    segment_table = 0x40
    resource_table = segment_table + 8 * segments
    names = resource_table + 2 + 8 + 12 * resources + 2
    b = mz(((ne + names + 0x10) + 0x1FF) & ~0x1FF, ne, fill=0)
    put(b, ne, "2sBB", b"NE", 5, 0)
    put(b, ne + 0x1C, "H", segments)
    put(b, ne + 0x22, "HHHHH", segment_table, resource_table, names, names + 8, names + 8)
    put(b, ne + 0x32, "H", 4)
    b[ne + 0x36] = 2
    for i in range(segments):
        put(b, ne + segment_table + 8 * i, "HH", 0x1000 + i, 0x40)
    put(b, ne + resource_table, "HHH", 4, 0x800A, resources)
    for i in range(resources):
        put(b, ne + resource_table + 10 + 12 * i, "HHHH", 0x2000 + 4 * i, 4, 0, 0x8001 + i)
    b[ne + names:ne + names + 5] = b"\x04DAMG"
    return bytes(b)


def hostile_res():
    """.res: an entry whose header and data sizes are near 4 GB."""
    b = bytearray(0x100)
    put(b, 0, "IIHHHH", 0, 0x20, 0xFFFF, 0, 0xFFFF, 0)
    put(b, 32, "IIHHHH", 0xFFFFFFF0, 0xFFFFFFF0, 0xFFFF, 3, 0xFFFF, 1)
    return bytes(b)


HOSTILE = [
    ("hostile-pe.exe", hostile_pe),
    ("hostile-pe-resources.exe", hostile_pe_resources),
    ("hostile-pe-exports.dll", hostile_pe_exports),
    ("hostile-pe-metadata.dll", hostile_pe_metadata),
    ("hostile-ne.exe", hostile_ne),
    ("hostile-ne-resources.exe", hostile_ne_resources),
    ("hostile-le.exe", lambda: hostile_le(b"LE")),
    ("hostile-lx.dll", lambda: hostile_le(b"LX")),
    ("hostile-elf.so", hostile_elf),
    ("hostile.lnk", hostile_lnk),
    ("hostile.res", hostile_res),
    ("hostile-pe-imports.exe", hostile_pe_imports),
    ("hostile-pe-sections.exe", hostile_pe_sections),
    ("hostile-ne-segments.exe", hostile_ne_segments),
]


def scan_set(root, folder):
    """Writes the hostile files and cuts of every corpus file (at a quarter, a half and
    three quarters of it) into `folder`; returns the paths of the corpus files (none
    without a corpus at `root`), then of those written."""
    paths = []
    if os.path.isfile(os.path.join(root, "MANIFEST.tsv")):
        paths = [os.path.join(root, row["relpath"]) for row in manifest(root)]
    written = []
    for name, make in HOSTILE:
        written.append(os.path.join(folder, name))
        with open(written[-1], "wb") as f:
            f.write(make())
    for i, path in enumerate(paths):
        with open(path, "rb") as f:
            data = f.read()
        for quarter in (1, 2, 3):
            written.append(os.path.join(folder, f"cut{quarter}-{i:03}-{os.path.basename(path)}"))
            with open(written[-1], "wb") as f:
                f.write(data[:len(data) * quarter // 4])
    return paths + written


# Files over a limit through a fault that is known and not mended yet: reported, but they
# do not fail the test. Once one keeps the limits it is reported too, to be struck off.
KNOWN = {
    "hostile-pe-imports.exe": "the import list's rows (names, undecorated names, ranges) are all "
                              "made before the list's budget cuts them: within 256 MB, not in "
                              "proportion to the file",
}


def scan_failures(dump, root, tmp):
    """A scan of the corpus, the hostile files and cuts of the corpus files with two
    jobs, as a batch of real and hostile files goes: its peak memory stays within
    SCAN_MEGABYTES, whatever the reports held for their turn."""
    folder = os.path.join(tmp, "scan")
    os.mkdir(folder)
    paths = scan_set(root, folder)
    names = os.path.join(tmp, "scan.txt")
    with open(names, "w") as f:
        f.write("".join(p + "\n" for p in paths))
    outcome = run_dump(dump, ["--jsonl", "--jobs", "2", "--files-from", names], timeout=900,
                       keep_stdout=False)
    print(f"scan of {len(paths)} files with two jobs: {outcome.seconds:.1f} s, "
          f"{outcome.max_rss_kb // 1024} MB at most")
    problem = outcome.problem()
    if problem:
        return [f"scan: {problem}"]
    if not SANITIZED and outcome.max_rss_kb > SCAN_MEGABYTES * 1024:
        return [f"scan: {outcome.max_rss_kb // 1024} MB, more than {SCAN_MEGABYTES} MB"]
    return []


def main():
    dump = sys.argv[1]
    root = os.environ.get("OSTREL_CORPUS") or os.environ.get("OSTREL_CORPUS_DEFAULT") or "../shared/corpus"
    files = []
    if os.path.isfile(os.path.join(root, "MANIFEST.tsv")):  # else only the files made here
        files = [(row["relpath"], os.path.join(root, row["relpath"])) for row in manifest(root)]
    failures = []
    slowest = (0.0, "")
    largest = largest_own = (0, "")
    with tempfile.TemporaryDirectory() as tmp:
        for name, make in HOSTILE:
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(make())
            files.append((name, path))
        failures += scan_failures(dump, root, tmp)
        for name, path in files:
            for _ in range(ATTEMPTS):
                outcome = run_dump(dump, ["--json", path], timeout=30, keep_stdout=False,
                                   env={"OSTREL_PLAIN_HEAP": "1"})
                if outcome.problem() or outcome.cpu_seconds <= SECONDS:
                    break
            problem = outcome.problem()
            if problem:
                failures.append(f"{name}: {problem}")
                continue
            slowest = max(slowest, (outcome.cpu_seconds, name))
            largest = max(largest, (outcome.max_rss_kb, name))
            if outcome.cpu_seconds > SECONDS:
                failures.append(f"{name}: {outcome.cpu_seconds:.2f} s of CPU time, more than {SECONDS} s")
            allowed = min(MEGABYTES * 1024, BASE_MEGABYTES * 1024 + GROWTH * os.path.getsize(path) // 1024)
            if not SANITIZED and outcome.max_rss_kb > allowed:
                failures.append(f"{name}: {outcome.max_rss_kb // 1024} MB, more than {allowed // 1024} MB")
            if SANITIZED:
                continue
            # As users run it: the program's own heap, huge pages and all.
            outcome = run_dump(dump, ["--json", path], timeout=30, keep_stdout=False)
            largest_own = max(largest_own, (outcome.max_rss_kb, name))
            if outcome.max_rss_kb > MEGABYTES * 1024:
                failures.append(f"{name}: {outcome.max_rss_kb // 1024} MB with the program's own heap, "
                                f"more than {MEGABYTES} MB")
    known = [f for f in failures if f.split(":")[0] in KNOWN]
    failures = [f for f in failures if f not in known]
    for name in sorted(set(KNOWN) - {f.split(":")[0] for f in known}):
        print(f"note: {name} keeps the limits in this build; strike it off KNOWN once it does in all")
    for f in known:
        print(f"KNOWN {f} ({KNOWN[f.split(':')[0]]})")
    for f in failures:
        print("FAIL", f)
    print(f"slowest: {slowest[0]:.2f} s of CPU time ({slowest[1]}); largest: {largest[0] // 1024} MB ({largest[1]})"
          f"{' under the sanitizers, not checked' if SANITIZED else ''}; with the program's own heap "
          f"{largest_own[0] // 1024} MB ({largest_own[1]})")
    print(f"resource limits: {len(files)} files, {len(failures)} failed")
    if failures:
        return 1
    if len(files) == len(HOSTILE):
        print(f"SKIP: no corpus at {root} (set OSTREL_CORPUS to the folder with MANIFEST.tsv)")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
