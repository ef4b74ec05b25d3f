"""The module's analysis against what ostrel-dump shows of the same files: the tree,
views, where a byte lies, the bytes of a node, JSON reports and errors."""
import gc
import json
import os
import struct
import threading

import pytest

import ostrel
from conftest import dump_output, without_times


def small_pe():
    """A PE32 file of one section that the tests build themselves."""
    mz = bytearray(0x80)
    mz[0:2] = b"MZ"
    struct.pack_into("<I", mz, 0x3C, 0x80)
    coff = struct.pack("<4sHHIIIHH", b"PE\0\0", 0x14C, 1, 0x12345678, 0, 0, 0xE0, 0x102)
    opt = bytearray(0xE0)
    struct.pack_into("<HBBIIIIII", opt, 0, 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x2000)
    struct.pack_into("<IIIHHHHHHIIIIHH", opt, 28, 0x400000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0,
                     0, 0x2000, 0x200, 0, 3, 0)
    struct.pack_into("<I", opt, 92, 16)
    section = struct.pack("<8sIIIIIIHHI", b".text", 0x100, 0x1000, 0x200, 0x200, 0, 0, 0, 0,
                          0x60000020)
    head = bytes(mz) + coff + bytes(opt) + section
    return head + bytes(0x200 - len(head)) + b"\xC3" + bytes(0x1FF)


def test_bytes_and_file_agree(tmp_path, dump):
    data = small_pe()
    path = tmp_path / "small.exe"
    path.write_bytes(data)
    a = ostrel.open(path)
    assert a.format == ostrel.Format(17744, "PE - Portable Executable")
    assert without_times(a.json()) == without_times(dump_output(dump, "--json", str(path)).decode())
    b = ostrel.open(data, name=str(path))
    assert b.pe.sections == a.pe.sections and b.view("pe").rows == a.view("pe").rows
    [section] = a.pe.sections
    assert (section.name, section.virtual_address, section.virtual_size,
            section.pointer_to_raw_data, section.size_of_raw_data) == (".text", 0x1000, 0x100,
                                                                        0x200, 0x200)
    assert (0x200, 0x200) in section.ranges
    assert "name=" in repr(section) and len(repr(section)) < 120


def test_tree_view_where_bytes(tmp_path, dump):
    path = tmp_path / "small.exe"
    path.write_bytes(small_pe())
    a = ostrel.open(str(path))
    report = json.loads(dump_output(dump, "--json", str(path)))

    def keys(nodes):
        return [(n["key"], n["caption"], keys(n["children"])) for n in nodes]

    def ours(nodes):
        return [(n.key, n.caption, ours(n.children)) for n in nodes]

    assert ours(a.tree) == keys(report["tree"])
    for node in a.nodes():
        view, theirs = a.view(node.key), report["views"][node.key]
        if theirs["list"] is None:
            assert view.list is None
        else:
            assert view.columns == [c["caption"] for c in theirs["list"]["columns"]]
            assert view.rows == theirs["list"]["rows"]
            assert [None if r is None else [list(x) for x in r] for r in view.ranges] == \
                theirs["list"]["ranges"]
        assert (view.fields is None) == ("fields" not in theirs)
        if "hex" in theirs:
            assert len(a.bytes(node.key)) == theirs["hex"]["size"] == view.hex_size
    where = json.loads(dump_output(dump, "--where", "0x3C", "--json", str(path)))["location"]
    loc = a.where(0x3C)
    assert [loc.key, loc.row, list(loc.range), loc.path] == \
        [where["key"], where["row"], where["range"], where["path"]]
    assert a.where(10 ** 9) is None
    with pytest.raises(KeyError):
        a.view("no-such-node")


def test_memoryview_keeps_the_analysis(tmp_path):
    path = tmp_path / "small.exe"
    data = small_pe()
    path.write_bytes(data)
    a = ostrel.open(path)
    view = a.bytes("sec1")
    assert view.readonly and view.tobytes() == data[0x200:0x400]
    whole = a.read(0, 1 << 40)
    del a
    gc.collect()
    assert view[0] == 0xC3 and whole.tobytes() == data


@pytest.mark.parametrize("source, message", [
    ("/no/such/file.exe", None),
    (b"", None),
])
def test_errors_carry_the_dumps_message(dump, tmp_path, source, message):
    if isinstance(source, bytes):
        path = tmp_path / "empty.exe"
        path.write_bytes(source)
        source = str(path)
    line = json.loads(dump_output(dump, "--jsonl", source))
    with pytest.raises(ostrel.Error) as caught:
        ostrel.open(source)
    assert isinstance(caught.value, ValueError)
    assert str(caught.value) == line["error"]
    assert without_times(ostrel.report(source)) == \
        without_times(dump_output(dump, "--jsonl", source).decode())


def test_questions_are_answered_as_the_dump_answers(tmp_path, dump):
    path = tmp_path / "big.exe"
    path.write_bytes(small_pe() + bytes(40_000_000))
    for answer in ("yes", "no"):
        flag = f"--{answer}"
        want = dump_output(dump, "--jsonl", flag, str(path)).decode()
        assert without_times(ostrel.report(path, answer=answer)) == without_times(want)
        got = json.loads(want)
        if "error" in got:
            with pytest.raises(ostrel.Error):
                ostrel.open(path, answer=answer)
            continue
        a = ostrel.open(path, answer=answer)
        assert [list(m) for m in a.messages] == \
            [[m["title"], m["text"], m["icon"], m["answer"]] for m in got["messages"]]
        assert without_times(a.json()) == \
            without_times(dump_output(dump, "--json", flag, str(path)).decode())
    a = ostrel.open(path, load_limit=100_000_000)
    assert a.messages == [] and a.size == os.path.getsize(path)


def test_threads_share_one_analysis(tmp_path):
    path = tmp_path / "small.exe"
    path.write_bytes(small_pe())
    a = ostrel.open(path)
    want = a.json()
    results = []

    def work():
        for _ in range(20):
            results.append(a.json() == want and a.view("pe").rows == a.view("pe").rows)
            a.where(0x200)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(results) and len(results) == 80


def test_help_and_stubs():
    assert "pe" in ostrel.Analysis.__dict__ and ostrel.open.__doc__
    here = os.path.dirname(ostrel.__file__)
    assert os.path.exists(os.path.join(here, "_core.pyi"))
    assert os.path.exists(os.path.join(here, "records.pyi"))
