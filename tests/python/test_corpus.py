"""Every corpus file through the module: its JSON report byte for byte as
ostrel-dump's, scans as --jsonl, every record group built with ranges inside the
file; hostile inputs load or raise ostrel.Error; memory stays flat."""
import os
import random
import resource

import pytest

import ostrel
from conftest import assert_same_lines, dump_output, without_times

HERE = os.path.dirname(os.path.abspath(__file__))
REGRESSIONS = os.path.join(HERE, "..", "..", "fuzz", "regressions")


def test_json_is_the_dumps(dump, corpus_files):
    differ = []
    for path in corpus_files:
        want = dump_output(dump, "--json", path).decode("utf-8")
        try:
            got = ostrel.open(path).json()
        except ostrel.Error as e:
            got = f"Error: {e}"
        if without_times(got) != without_times(want):
            differ.append(path)
    assert not differ, f"{len(differ)} reports differ, first {differ[:3]}"


def test_scan_is_the_dumps_jsonl(dump, corpus_copy):
    files = corpus_copy + ["/no/such/file"]
    want = dump_output(dump, "--jsonl", "--jobs", "2", *files).decode("utf-8")
    assert_same_lines(without_times("".join(ostrel.scan(files, jobs=3))), without_times(want))
    # An endless source is read only as far as the scan has come.
    taken = []

    def names():
        while True:
            taken.append(files[len(taken) % len(files)])
            yield taken[-1]

    it = ostrel.scan(names(), jobs=2)
    next(it)
    assert len(taken) <= 4 * 2 + 1
    it.close()


def walk(value):
    if isinstance(value, ostrel.Record):
        yield value
        for v in value.fields().values():
            yield from walk(v)
    elif isinstance(value, list):
        for v in value:
            yield from walk(v)


def test_every_record_group(corpus):
    groups = ostrel._core.groups()
    for row, path in corpus:
        try:
            a = ostrel.open(path)
        except ostrel.Error:
            continue
        for name in groups:
            value = a._group(name)
            for record in walk(value):
                repr(record)
                for offset, length in record.ranges:
                    assert 0 <= offset and length > 0 and offset + length <= a.size, \
                        (row["relpath"], name, record)
        for r in a.resources[:50]:
            data = r.data()
            assert len(data) <= r.size
            picture = r.picture()
            if picture:
                width, height, rgba = picture
                assert len(rgba) == width * height * 4


def hostile_inputs():
    for name in sorted(os.listdir(REGRESSIONS)):
        with open(os.path.join(REGRESSIONS, name), "rb") as f:
            yield name, f.read()
    rng = random.Random(30)
    base = bytearray(b"MZ" + bytes(62))
    base[0x3C] = 0x40
    for magic in (b"PE\0\0", b"NE", b"LE", b"LX", b"\x7fELF", b"L\0\0\0"):
        for n in range(12):
            junk = bytearray(rng.randbytes(rng.choice((16, 300, 5000))))
            if magic != b"L\0\0\0":
                data = bytes(base) + magic + bytes(junk)
            else:
                data = magic + bytes(junk)
            yield f"{magic!r}-{n}", data


def test_hostile_inputs_load_or_raise():
    for name, data in hostile_inputs():
        for file_name in ("input.exe", "input.res", "input.lnk"):
            try:
                a = ostrel.open(data, name=file_name)
            except ostrel.Error:
                continue
            for group in ostrel._core.groups():
                list(walk(a._group(group)))
            a.json()
            a.where(len(data) // 2)


def test_open_and_drop_keeps_memory_flat(corpus):
    paths = [p for row, p in corpus if row["relpath"].startswith(("pe/", "dotnet/", "ne/"))]
    paths = [p for p in paths if os.path.getsize(p) < 400_000][:8]
    if not paths:
        pytest.skip("no small PE files in the corpus")

    def rounds(n):
        for i in range(n):
            a = ostrel.open(paths[i % len(paths)])
            a.pe and a.pe.sections
            del a
            if i % 10 == 0:  # and the way out of a file that cannot be loaded
                with pytest.raises(ostrel.Error):
                    ostrel.open(b"")

    rounds(500)  # the heap and the caches settle
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    rounds(10_000)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    # A leak of 400 bytes an analysis would show.
    assert after - before < 4 * 1024, f"peak RSS grew by {after - before} kB"


def test_records_of_each_format(corpus):
    """What each format's records say, where the corpus files agree on it."""
    seen = set()
    for row, path in corpus:
        try:
            a = ostrel.open(path)
        except ostrel.Error:
            continue
        if a.lnk:
            # Stored bytes read as what they mean: the class ID of every shell link.
            assert a.lnk.header.link_clsid == "{00021401-0000-0000-C000-000000000046}"
            seen.add("lnk")
        if a.ne:
            assert a.ne.header.signature == 0x454E
            if a.ne.segments:  # (icon libraries have none)
                seen.add("ne")
        if a.le:
            assert a.le.header.signature in (0x454C, 0x584C)
            if a.le.objects:
                seen.add("le")
        if a.pe and a.pe.dotnet:
            tables = a.pe.dotnet.tables
            assert all(len(a.view(t.key).rows) > 0 for t in tables[:3])
            if tables:
                seen.add("dotnet")
        if a.pe:
            for s in a.pe.sections:
                assert a.read(s.pointer_to_raw_data, 4).tobytes() == \
                    open(path, "rb").read()[s.pointer_to_raw_data:s.pointer_to_raw_data + 4]
                break
    assert seen == {"lnk", "ne", "le", "dotnet"}
