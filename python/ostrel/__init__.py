"""Ostrel's analysis of executable files from Python.

    import ostrel
    a = ostrel.open("program.exe")
    a.format                    # Format(code=17744, name='PE - Portable Executable')
    [s.name for s in a.pe.sections]
    for module in a.pe.imports:
        print(module.dll, [f.name or f.ordinal for f in module.functions])
    a.view("pe").rows           # a node's detail list, as the viewer shows it
    a.where(0x3C)               # the innermost structure holding a byte
    a.json()                    # exactly what ``ostrel-dump --json`` prints

The analysis reads DOS MZ, PE32/PE32+ (.NET included), NE, LE/LX, W3, ELF
(identification), compiled .res files and Windows shell links. Everything is
read-only; every record carries the file ranges ``[(offset, length), ...]`` it was
read from. A file that cannot be loaded raises :class:`Error` (a ``ValueError``)
with ostrel-dump's message. Reading releases the GIL: threads analyse files at the
same time. :func:`scan` gives the reports of many files as ``ostrel-dump --jsonl``
does; ``python3 -m ostrel.dask`` spreads such a scan over a Dask cluster.
"""
from __future__ import annotations

import collections
import concurrent.futures
import os
import sys
from typing import Iterable, Iterator, List, NamedTuple, Optional, Tuple, Union

from . import _core
from .records import (DebugDirectory, Export, FixedFileInfo, ImportFunction, ImportModule,
                      Le, Link, Ne, Pe, Record, Relocation, RelocationBlock, Res, Resource,
                      RichEntry, RichHeader, Section, StringTable, TlsCallback, TlsDirectory,
                      _register)

__all__ = ["open", "report", "scan", "Analysis", "Error", "Format", "Node", "View",
           "DetailList", "Location", "Message", "Record", "Resource", "Section", "ImportModule",
           "ImportFunction", "Export", "RichHeader", "RichEntry", "TlsDirectory", "TlsCallback",
           "RelocationBlock", "Relocation", "DebugDirectory", "FixedFileInfo", "StringTable",
           "__version__"]

__version__ = _core.version

Error = _core.Error
Error.__module__ = __name__
Error.__doc__ = ("A file that cannot be loaded; the message is ostrel-dump's. A subclass "
                 "of ValueError.")

_register(_core.record_classes)


def _signature_file() -> str:
    """The signature database the dump would read: beside the package (a build
    folder), the user's own copy, else the installed one."""
    here = os.path.dirname(os.path.abspath(__file__))
    candidates = [os.path.join(here, "sigs.dat")]
    data = os.environ.get("XDG_DATA_HOME", "")
    if data.startswith("/"):
        candidates.append(os.path.join(data, "ostrel", "sigs.dat"))
    elif os.environ.get("HOME", "").startswith("/"):
        candidates.append(os.path.join(os.environ["HOME"], ".local", "share", "ostrel",
                                       "sigs.dat"))
    # PREFIX/lib/python3/dist-packages/ostrel -> PREFIX/share/ostrel
    candidates.append(os.path.normpath(os.path.join(here, "..", "..", "..", "..", "share",
                                                    "ostrel", "sigs.dat")))
    candidates.append(os.path.join(sys.prefix, "share", "ostrel", "sigs.dat"))
    for path in candidates:
        if os.path.isfile(path):
            return path
    return ""


_SIGNATURES = _signature_file()


class Format(NamedTuple):
    """The file's format: the dump's code (17744 for PE) and name."""
    code: int
    name: str


class Message(NamedTuple):
    """A message box the load raised, answered as ostrel-dump answers it."""
    title: str
    text: str
    icon: str     # "information", "warning", "question" or "error"
    answer: str   # "yes", "no" or "ok"


class Location(NamedTuple):
    """Where a byte lies: the node's key, the row of its list (-1 for the node's own
    bytes), the structure's (offset, length) and its path of captions."""
    key: str
    row: int
    range: Tuple[int, int]
    path: str


class DetailList:
    """A detail list as the viewer shows it: column captions, rows of texts, and
    beside each row the file ranges its value was read from (None when computed)."""
    __slots__ = ("tag", "columns", "rows", "ranges")

    def __init__(self, d):
        self.tag = d["tag"]
        self.columns: List[str] = d["columns"]
        self.rows: List[List[str]] = d["rows"]
        self.ranges: List[Optional[List[Tuple[int, int]]]] = d["ranges"]

    def dicts(self) -> List[dict]:
        """The rows as dictionaries keyed by column caption."""
        return [dict(zip(self.columns, row)) for row in self.rows]

    def __len__(self):
        return len(self.rows)

    def __repr__(self):
        return f"<DetailList {self.columns!r}, {len(self.rows)} rows>"


class View:
    """What clicking a node shows: its detail list, its field view (one row per
    stored field: Field, Offset, Size, Value, Meaning) and the size of the bytes of
    its hex view (``Analysis.bytes`` gives them)."""
    __slots__ = ("key", "list", "fields", "hex_size", "resource")

    def __init__(self, d):
        self.key: str = d["key"]
        self.list = DetailList(d["list"]) if d["list"] is not None else None
        self.fields = DetailList(d["fields"]) if d["fields"] is not None else None
        self.hex_size: Optional[int] = d["hex_size"]
        self.resource: bool = d["resource"]

    @property
    def columns(self) -> List[str]:
        return self.list.columns if self.list is not None else []

    @property
    def rows(self) -> List[List[str]]:
        return self.list.rows if self.list is not None else []

    @property
    def ranges(self):
        return self.list.ranges if self.list is not None else []

    def __repr__(self):
        rows = len(self.list.rows) if self.list is not None else 0
        fields = f", {len(self.fields.rows)} fields" if self.fields is not None else ""
        return f"<View {self.key!r}: {rows} rows{fields}>"


class Node(Record):
    """A node of the tree: ``key``, ``caption``, ``kind`` ("plain", "numbered",
    "resource"), ``image``, ``tag`` and ``children``."""
    __slots__ = ()

    def walk(self) -> Iterator["Node"]:
        """This node and every node below it, in tree order."""
        yield self
        for child in self.children:
            yield from child.walk()

    def __repr__(self):
        return f"<Node {self.key!r} {self.caption!r}, {len(self.children)} children>"


_core.record_classes["Node"] = Node


class Analysis:
    """One file's analysis (see :func:`open`). Read-only; safe to share between
    threads (calls on one analysis take turns)."""

    def __init__(self, core):
        self._core = core
        self._groups = {}
        self.format = Format(*core.format())
        self.file: str = core.file()
        self.size: int = core.size()

    # ---- what the viewer shows ------------------------------------------------
    @property
    def tree(self) -> List[Node]:
        """The top-level nodes of the analysis tree."""
        return self._group_cached("tree", self._core.tree)

    def nodes(self) -> Iterator[Node]:
        """Every node of the tree, in tree order."""
        for root in self.tree:
            yield from root.walk()

    def view(self, key: str) -> View:
        """The view of the node ``key`` (KeyError without such a node)."""
        d = self._core.view(key)
        if d is None:
            raise KeyError(key)
        return View(d)

    def where(self, offset: int) -> Optional[Location]:
        """The innermost structure holding the byte at ``offset``; None when no
        structure holds it."""
        found = self._core.where(offset)
        return Location(*found) if found else None

    def bytes(self, key: str) -> memoryview:
        """The bytes the hex view shows for the node ``key``, without a copy (the
        memoryview keeps the analysis alive); empty when the node shows none."""
        view = self._core.bytes(key)
        if view is None:
            raise KeyError(key)
        return view

    def read(self, offset: int, size: int) -> memoryview:
        """Bytes of the loaded file, without a copy (cut at its end)."""
        return self._core.read(offset, size)

    def json(self) -> str:
        """The report exactly as ``ostrel-dump --json FILE`` prints it (its final
        line break included)."""
        return self._core.json()

    @property
    def messages(self) -> List[Message]:
        """The questions and messages the load raised."""
        return [Message(*m) for m in self._core.messages()]

    # ---- typed records ----------------------------------------------------------
    def _group_cached(self, name, make):
        try:
            return self._groups[name]
        except KeyError:
            value = self._groups[name] = make()
            return value

    def _group(self, name):
        return self._group_cached(name, lambda: self._core.group(name))

    @property
    def dos_header(self) -> Optional[Record]:
        """The DOS MZ header's fields (e_magic, e_lfanew, ...), as stored."""
        return self._group("dos.header")

    @property
    def resources(self) -> List[Resource]:
        """Every resource, language by language (PE, NE, LE/LX and .res files)."""
        return self._group("resources") or []

    @property
    def pe(self) -> Optional[Pe]:
        """The PE records; None for other formats."""
        return Pe(self) if self.format.code == 17744 else None

    @property
    def ne(self) -> Optional[Ne]:
        """The NE records; None for other formats."""
        return Ne(self) if self.format.code == 17742 else None

    @property
    def le(self) -> Optional[Le]:
        """The LE/LX records; None for other formats."""
        return Le(self) if self.format.code in (17740, 22604) else None

    @property
    def lnk(self) -> Optional[Link]:
        """The shell link records; None for other formats."""
        return Link(self) if self.format.code == 76 else None

    @property
    def res(self) -> Optional[Res]:
        """The records of a compiled .res file; None for other formats."""
        return Res(self) if self.format.code == 90001 else None

    def __repr__(self):
        return f"<ostrel.Analysis {self.file!r} {self.format.name}>"


def open(source: Union[str, os.PathLike, bytes, bytearray, memoryview], *,
         load_limit: Optional[int] = None, answer: str = "yes",
         name: str = "<bytes>") -> Analysis:
    """Analyses a file (a path) or bytes (named ``name``) as the viewer does.

    ``load_limit`` (bytes) is the size from which a file is asked "Load first
    40MB?" (default and least 40,000,000; at most 2 GB), as ``--load-limit``;
    ``answer`` ("yes" or "no") answers such questions, as ``--yes``/``--no``.
    Raises :class:`Error` when the file cannot be loaded."""
    if answer not in ("yes", "no"):
        raise ValueError("answer is 'yes' or 'no'")
    if isinstance(source, os.PathLike):
        source = os.fspath(source)
    return Analysis(_core.open(source, name, int(load_limit or 0), answer == "yes",
                               _SIGNATURES))


def report(path: Union[str, os.PathLike], *, load_limit: Optional[int] = None,
           answer: str = "yes") -> str:
    """One file's line of ``ostrel-dump --jsonl``, its line break included; a file
    that cannot be loaded gives an object with an "error" member."""
    return _core.report(os.fspath(path), int(load_limit or 0), answer == "yes", _SIGNATURES)


def scan(paths: Iterable[Union[str, os.PathLike]], jobs: Optional[int] = None, *,
         load_limit: Optional[int] = None, answer: str = "yes") -> Iterator[str]:
    """The reports of ``paths`` as ``ostrel-dump --jsonl`` gives them: one JSON
    line (with its line break) per file, in the order of the files, made on
    ``jobs`` threads (default: the cores, at most 8). Only a bounded number of
    reports (four per thread) is held, however many paths come, so ``paths`` may be
    an endless iterator. ``"".join(scan(files))`` equals the dump's output."""
    jobs = jobs or min(os.cpu_count() or 1, 8)
    if jobs < 1:
        raise ValueError("jobs is at least 1")
    window = 4 * jobs
    pending = collections.deque()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        try:
            for path in paths:
                pending.append(pool.submit(report, path, load_limit=load_limit, answer=answer))
                if len(pending) >= window:
                    yield pending.popleft().result()
            while pending:
                yield pending.popleft().result()
        finally:
            for future in pending:
                future.cancel()
