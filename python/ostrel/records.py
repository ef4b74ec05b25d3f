"""The typed records of an analysis: plain values (ints, strs, bytes, lists, None)
named as the format's documentation names them, in snake_case, each record with
the file ranges it was read from."""
from __future__ import annotations

from typing import Any, Dict, List, Optional, Tuple

Range = Tuple[int, int]

# Fields whose numbers read best in hex in a record's repr.
_HEX_NAMES = ("address", "rva", "va", "offset", "size", "thunk", "characteristics", "key",
              "checksum", "stamp", "base", "signature", "magic", "machine", "flags", "data",
              "pointer", "entry_point")


class Record:
    """A record read from the file. Its fields are attributes; ``ranges`` lists the
    (offset, length) ranges of the file it was read from, ``range_of(name)`` those
    of one field where they are known apart, ``fields()`` all fields as a dict."""
    __slots__ = ("_kind", "_values", "ranges", "_field_ranges", "_owner")
    _repr_fields: Tuple[str, ...] = ()

    def __init__(self, kind: str, values: Dict[str, Any], ranges: List[Range],
                 field_ranges: Optional[Dict[str, List[Range]]] = None, owner=None):
        self._kind = kind
        self._values = values
        self.ranges = ranges
        self._field_ranges = field_ranges
        self._owner = owner

    def __getattr__(self, name):
        try:
            return self._values[name]
        except KeyError:
            raise AttributeError(f"{self._kind} has no field {name!r}") from None

    def __dir__(self):
        return sorted(set(object.__dir__(self)) | set(self._values))

    def __eq__(self, other):
        return (isinstance(other, Record) and self._kind == other._kind
                and self._values == other._values and self.ranges == other.ranges)

    __hash__ = None

    def fields(self) -> Dict[str, Any]:
        """The fields as a dict (records inside stay records)."""
        return dict(self._values)

    def to_dict(self) -> Dict[str, Any]:
        """The fields as plain dicts and lists, records inside included, with
        "ranges"."""
        def plain(v):
            if isinstance(v, Record):
                return v.to_dict()
            if isinstance(v, list):
                return [plain(x) for x in v]
            return v
        d = {k: plain(v) for k, v in self._values.items()}
        d["ranges"] = [list(r) for r in self.ranges]
        return d

    def range_of(self, name: str) -> List[Range]:
        """The file ranges of the field ``name`` (empty where not known apart)."""
        return list((self._field_ranges or {}).get(name, []))

    @property
    def kind(self) -> str:
        return self._kind

    def __repr__(self):
        shown = self._repr_fields or tuple(self._values)[:3]
        parts = []
        for name in shown:
            if name not in self._values:
                continue
            value = self._values[name]
            if isinstance(value, list):
                parts.append(f"{name}=[{len(value)}]")
            elif (isinstance(value, int) and not isinstance(value, bool) and value > 9
                  and name.endswith(_HEX_NAMES)):
                parts.append(f"{name}={value:#x}")
            else:
                text = repr(value)
                parts.append(f"{name}={text[:40] + '...' if len(text) > 43 else text}")
        return f"<{self._kind} {' '.join(parts)}>"


def _typed(name: str, doc: str, shown: Tuple[str, ...], annotations: Dict[str, Any]):
    cls = type(name, (Record,), {"__slots__": (), "__doc__": doc, "_repr_fields": shown,
                                 "__annotations__": annotations, "__module__": "ostrel"})
    return cls


Section = _typed("Section", "A section header, with its raw data's range.",
                 ("name", "virtual_address", "virtual_size"),
                 {"name": str, "virtual_size": int, "virtual_address": int,
                  "size_of_raw_data": int, "pointer_to_raw_data": int,
                  "pointer_to_relocations": int, "pointer_to_linenumbers": int,
                  "number_of_relocations": int, "number_of_linenumbers": int,
                  "characteristics": int})
ImportFunction = _typed(
    "ImportFunction", "An imported function: ``name`` (None when imported by ordinal), "
    "``ordinal`` (None when imported by name), ``hint``, the ``thunk`` as stored, "
    "``iat_rva`` (its slot of the import address table) and ``bound`` (the address "
    "table's entry where there is a lookup table). NE and LE/LX functions have the "
    "columns of their view instead.", ("name", "ordinal"),
    {"name": Optional[str], "ordinal": Optional[int], "hint": Optional[int],
     "thunk": int, "iat_rva": int, "bound": Optional[int]})
ImportModule = _typed("ImportModule", "An imported module: ``dll`` and its ``functions``.",
                      ("dll", "functions"), {"dll": str, "functions": List[ImportFunction]})
Export = _typed("Export", "An exported function: ``name`` as stored (None for an ordinal "
                "only), ``undecorated`` (the name as the view shows it: C++ names "
                "undecorated), ``ordinal``, ``rva`` and ``forwarder`` (None unless it "
                "forwards).", ("name", "ordinal", "rva"),
                {"name": Optional[str], "undecorated": Optional[str], "ordinal": int,
                 "rva": int, "forwarder": Optional[str]})
RichEntry = _typed("RichEntry", "An entry of the Rich header: product ID, build, count, "
                   "and the tool it names.", ("product_id", "build", "count"),
                   {"product_id": int, "build": int, "count": int, "tool": Optional[str],
                    "kind": Optional[str], "version": str})
RichHeader = _typed("RichHeader", "The Rich header: its ``key``, the ``checksum`` "
                    "recomputed (``valid`` when they agree) and its ``entries``.",
                    ("key", "valid", "entries"),
                    {"key": int, "checksum": int, "valid": bool, "offset": Optional[int],
                     "entries": List[RichEntry]})
TlsCallback = _typed("TlsCallback", "A TLS callback: VA, RVA and file offset.", ("va",),
                     {"va": int, "rva": Optional[int], "offset": Optional[int]})
TlsDirectory = _typed("TlsDirectory", "The TLS directory and its callbacks.",
                      ("address_of_callbacks", "callbacks"),
                      {"start_address_of_raw_data": int, "end_address_of_raw_data": int,
                       "address_of_index": int, "address_of_callbacks": int,
                       "size_of_zero_fill": int, "characteristics": int,
                       "callbacks": List[TlsCallback]})
Relocation = _typed("Relocation", "A base relocation: type and target RVA.", ("type", "rva"),
                    {"type": int, "rva": int})
RelocationBlock = _typed("RelocationBlock", "A block of base relocations for one page.",
                         ("virtual_address", "entries"),
                         {"virtual_address": int, "size_of_block": int,
                          "entries": List[Relocation]})
DebugDirectory = _typed("DebugDirectory", "A debug directory entry; ``info`` holds its "
                        "decoded data (CodeView: signature, GUID, age, PDB path; ...) as "
                        "the view shows it.", ("type", "size_of_data"),
                        {"characteristics": int, "time_date_stamp": int,
                         "major_version": int, "minor_version": int, "type": int,
                         "size_of_data": int, "address_of_raw_data": int,
                         "pointer_to_raw_data": int, "info": Optional[Record]})
StringTable = _typed("StringTable", "The string table of the version resource: ``lang_id``, "
                     "``code_page``, ``block`` (\"040904B0\") and ``values``, a record of the "
                     "strings by their stored names (``values.CompanyName``; "
                     "``values.fields()`` as a dict).", ("block", "values"),
                     {"lang_id": int, "code_page": int, "block": str, "values": Record})
FixedFileInfo = _typed("FixedFileInfo", "The fixed version block of the version resource, "
                       "and ``strings``, its string table (None without one).",
                       ("file_version", "product_version"),
                       {"signature": int, "struc_version": int, "file_version_ms": int,
                        "file_version_ls": int, "product_version_ms": int,
                        "product_version_ls": int, "file_flags_mask": int,
                        "file_flags": int, "file_os": int, "file_type": int,
                        "file_subtype": int, "file_date_ms": int, "file_date_ls": int,
                        "file_version": str, "product_version": str,
                        "strings": Optional[StringTable]})


class Resource(Record):
    """A resource in one language: ``type`` and ``name`` as the tree shows them,
    ``language`` (the identifier; None where the format stores none),
    ``language_name``, ``offset`` and ``size`` of its data, and ``key``, the tree
    node of the resource."""
    __slots__ = ()
    _repr_fields = ("type", "name", "language", "size")
    type: str
    name: str
    language: Optional[int]
    language_name: str
    language_index: int
    offset: int
    size: int
    key: str

    def data(self) -> bytes:
        """The resource's bytes as the file holds them."""
        return self._owner.resource_data(self.key, self.language_index) or b""

    def pictures(self) -> List[Tuple[int, int, int, bytes]]:
        """The pictures the resource viewer decodes from it: (id, width, height,
        RGBA bytes) each; the members of an icon or cursor group each with its ID,
        a single picture with ID 0. Empty for other resources."""
        return [tuple(p) for p in self._owner.resource_pictures(self.key, self.language_index)]

    def picture(self) -> Optional[Tuple[int, int, bytes]]:
        """The first picture as (width, height, RGBA bytes); None without one."""
        pictures = self.pictures()
        return tuple(pictures[0][1:]) if pictures else None


_CLASSES = [Section, ImportFunction, ImportModule, Export, RichEntry, RichHeader,
            TlsCallback, TlsDirectory, Relocation, RelocationBlock, DebugDirectory,
            StringTable, FixedFileInfo, Resource]


def _register(classes):
    classes["Record"] = Record
    for cls in _CLASSES:
        classes[cls.__name__] = cls


class _Group:
    """The records of one format, each read when first asked for."""
    _prefix = ""

    def __init__(self, analysis):
        self._analysis = analysis

    def _get(self, name):
        return self._analysis._group(f"{self._prefix}.{name}")

    def _list(self, name):
        return self._get(name) or []

    def __repr__(self):
        return f"<{type(self).__name__} records of {self._analysis.file!r}>"


class DotNet(_Group):
    """The .NET records of a PE file."""
    _prefix = "pe.dotnet"

    @property
    def header(self) -> Optional[Record]:
        """The CLI header as the "dotnet" node lists it."""
        return self._analysis._group("pe.dotnet")

    @property
    def tables(self) -> List[Record]:
        """Every metadata table present: number, name, rows, row size, offset, columns
        (as the view lists them) and ``key``, the node of its rows
        (``analysis.view(table.key).rows``)."""
        return self._list("tables")

    @property
    def assembly(self) -> Optional[Record]:
        return self._get("assembly")

    @property
    def assembly_refs(self) -> List[Record]:
        return self._list("assembly_refs")

    @property
    def resources(self) -> List[Record]:
        """The managed resources."""
        return self._list("resources")


class Pe(_Group):
    """The records of a PE file."""
    _prefix = "pe"

    @property
    def header(self) -> Optional[Record]:
        """The file and optional header fields as stored (machine, time_date_stamp,
        address_of_entry_point, image_base, ...)."""
        return self._get("header")

    @property
    def sections(self) -> List[Section]:
        return self._list("sections")

    @property
    def imports(self) -> List[ImportModule]:
        return self._list("imports")

    @property
    def exports(self) -> List[Export]:
        return self._list("exports")

    @property
    def resources(self) -> List[Resource]:
        return self._analysis.resources

    @property
    def version(self) -> Optional[FixedFileInfo]:
        return self._get("version")

    @property
    def rich(self) -> Optional[RichHeader]:
        return self._get("rich")

    @property
    def tls(self) -> Optional[TlsDirectory]:
        return self._get("tls")

    @property
    def load_config(self) -> Optional[Record]:
        """The load-configuration directory's fields (numbers where stored as one)."""
        return self._get("load_config")

    @property
    def relocations(self) -> List[RelocationBlock]:
        return self._list("relocations")

    @property
    def debug(self) -> List[DebugDirectory]:
        return self._list("debug")

    @property
    def authenticode(self) -> Optional[Record]:
        """The signature: signer, issuer, serial number, validity, digest and whether
        it is the file's, as texts."""
        return self._get("authenticode")

    @property
    def hashes(self) -> Optional[Record]:
        """md5, sha1, sha256, imphash, rich_header_hash_md5, the Authenticode hashes
        and ssdeep, as hex texts."""
        return self._get("hashes")

    @property
    def detection(self) -> List[Record]:
        """Linker, compiler, packers, protectors, installers: kind, name, version,
        evidence."""
        return self._list("detection")

    @property
    def overlay(self) -> Optional[Record]:
        return self._get("overlay")

    @property
    def entropy(self) -> List[Record]:
        return self._list("entropy")

    @property
    def bound_imports(self) -> List[Record]:
        return self._list("bound_imports")

    @property
    def exceptions(self) -> List[Record]:
        return self._list("exceptions")

    @property
    def dotnet(self) -> Optional[DotNet]:
        """The .NET records; None for a native file."""
        return DotNet(self._analysis) if self._analysis._group("pe.dotnet") else None


class Ne(_Group):
    """The records of an NE file (rows as the views list them, texts)."""
    _prefix = "ne"

    @property
    def header(self) -> Optional[Record]:
        return self._get("header")

    @property
    def segments(self) -> List[Record]:
        return self._list("segments")

    @property
    def imports(self) -> List[Record]:
        return self._list("imports")

    @property
    def entries(self) -> List[Record]:
        return self._list("entries")

    @property
    def resident_names(self) -> List[Record]:
        return self._list("resident_names")

    @property
    def nonresident_names(self) -> List[Record]:
        return self._list("nonresident_names")

    @property
    def relocations(self) -> List[Record]:
        return self._list("relocations")

    @property
    def resources(self) -> List[Resource]:
        return self._analysis.resources


class Le(_Group):
    """The records of an LE or LX file (rows as the views list them, texts)."""
    _prefix = "le"

    @property
    def header(self) -> Optional[Record]:
        return self._get("header")

    @property
    def objects(self) -> List[Record]:
        return self._list("objects")

    @property
    def imports(self) -> List[Record]:
        return self._list("imports")

    @property
    def entries(self) -> List[Record]:
        return self._list("entries")

    @property
    def pages(self) -> List[Record]:
        return self._list("pages")

    @property
    def fixups(self) -> List[Record]:
        return self._list("fixups")

    @property
    def resources(self) -> List[Resource]:
        return self._analysis.resources


class Link(_Group):
    """The records of a Windows shell link."""
    _prefix = "lnk"

    @property
    def header(self) -> Optional[Record]:
        return self._get("header")

    @property
    def link_info(self) -> Optional[Record]:
        return self._get("link_info")

    @property
    def strings(self) -> Optional[Record]:
        return self._get("strings")

    @property
    def id_list(self) -> List[Record]:
        return self._list("id_list")

    @property
    def extra(self) -> List[Record]:
        return self._list("extra")


class Res(_Group):
    """The records of a compiled .res file."""
    _prefix = "res"

    @property
    def header(self) -> Optional[Record]:
        return self._get("header")

    @property
    def resources(self) -> List[Resource]:
        return self._analysis.resources
