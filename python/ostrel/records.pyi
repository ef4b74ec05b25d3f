# Type stubs of the records of records.py, whose classes are made at import; keep in step.
from typing import Any, Dict, List, Optional, Tuple

Range = Tuple[int, int]

class Record:
    ranges: List[Range]
    @property
    def kind(self) -> str: ...
    def __getattr__(self, name: str) -> Any: ...
    def fields(self) -> Dict[str, Any]: ...
    def to_dict(self) -> Dict[str, Any]: ...
    def range_of(self, name: str) -> List[Range]: ...

class Section(Record):
    name: str
    virtual_size: int
    virtual_address: int
    size_of_raw_data: int
    pointer_to_raw_data: int
    pointer_to_relocations: int
    pointer_to_linenumbers: int
    number_of_relocations: int
    number_of_linenumbers: int
    characteristics: int

class ImportFunction(Record):
    name: Optional[str]
    ordinal: Optional[int]
    hint: Optional[int]
    thunk: int
    iat_rva: int
    bound: Optional[int]

class ImportModule(Record):
    dll: str
    functions: List[ImportFunction]

class Export(Record):
    name: Optional[str]
    undecorated: Optional[str]
    ordinal: int
    rva: int
    forwarder: Optional[str]

class RichEntry(Record):
    product_id: int
    build: int
    count: int
    tool: Optional[str]
    kind: Optional[str]
    version: str

class RichHeader(Record):
    key: int
    checksum: int
    valid: bool
    offset: Optional[int]
    entries: List[RichEntry]

class TlsCallback(Record):
    va: int
    rva: Optional[int]
    offset: Optional[int]

class TlsDirectory(Record):
    start_address_of_raw_data: int
    end_address_of_raw_data: int
    address_of_index: int
    address_of_callbacks: int
    size_of_zero_fill: int
    characteristics: int
    callbacks: List[TlsCallback]

class Relocation(Record):
    type: int
    rva: int

class RelocationBlock(Record):
    virtual_address: int
    size_of_block: int
    entries: List[Relocation]

class DebugDirectory(Record):
    characteristics: int
    time_date_stamp: int
    major_version: int
    minor_version: int
    type: int
    size_of_data: int
    address_of_raw_data: int
    pointer_to_raw_data: int
    info: Optional[Record]

class StringTable(Record):
    lang_id: int
    code_page: int
    block: str
    values: Record

class FixedFileInfo(Record):
    signature: int
    struc_version: int
    file_version_ms: int
    file_version_ls: int
    product_version_ms: int
    product_version_ls: int
    file_flags_mask: int
    file_flags: int
    file_os: int
    file_type: int
    file_subtype: int
    file_date_ms: int
    file_date_ls: int
    file_version: str
    product_version: str
    strings: Optional[StringTable]

class Resource(Record):
    type: str
    name: str
    language: Optional[int]
    language_name: str
    language_index: int
    offset: int
    size: int
    key: str
    def data(self) -> bytes: ...
    def pictures(self) -> List[Tuple[int, int, int, bytes]]: ...
    def picture(self) -> Optional[Tuple[int, int, bytes]]: ...

class DotNet:
    @property
    def header(self) -> Optional[Record]: ...
    @property
    def tables(self) -> List[Record]: ...
    @property
    def assembly(self) -> Optional[Record]: ...
    @property
    def assembly_refs(self) -> List[Record]: ...
    @property
    def resources(self) -> List[Record]: ...

class Pe:
    @property
    def header(self) -> Optional[Record]: ...
    @property
    def sections(self) -> List[Section]: ...
    @property
    def imports(self) -> List[ImportModule]: ...
    @property
    def exports(self) -> List[Export]: ...
    @property
    def resources(self) -> List[Resource]: ...
    @property
    def version(self) -> Optional[FixedFileInfo]: ...
    @property
    def rich(self) -> Optional[RichHeader]: ...
    @property
    def tls(self) -> Optional[TlsDirectory]: ...
    @property
    def load_config(self) -> Optional[Record]: ...
    @property
    def relocations(self) -> List[RelocationBlock]: ...
    @property
    def debug(self) -> List[DebugDirectory]: ...
    @property
    def authenticode(self) -> Optional[Record]: ...
    @property
    def hashes(self) -> Optional[Record]: ...
    @property
    def detection(self) -> List[Record]: ...
    @property
    def overlay(self) -> Optional[Record]: ...
    @property
    def entropy(self) -> List[Record]: ...
    @property
    def bound_imports(self) -> List[Record]: ...
    @property
    def exceptions(self) -> List[Record]: ...
    @property
    def dotnet(self) -> Optional[DotNet]: ...

class Ne:
    @property
    def header(self) -> Optional[Record]: ...
    @property
    def segments(self) -> List[Record]: ...
    @property
    def imports(self) -> List[Record]: ...
    @property
    def entries(self) -> List[Record]: ...
    @property
    def resident_names(self) -> List[Record]: ...
    @property
    def nonresident_names(self) -> List[Record]: ...
    @property
    def relocations(self) -> List[Record]: ...
    @property
    def resources(self) -> List[Resource]: ...

class Le:
    @property
    def header(self) -> Optional[Record]: ...
    @property
    def objects(self) -> List[Record]: ...
    @property
    def imports(self) -> List[Record]: ...
    @property
    def entries(self) -> List[Record]: ...
    @property
    def pages(self) -> List[Record]: ...
    @property
    def fixups(self) -> List[Record]: ...
    @property
    def resources(self) -> List[Resource]: ...

class Link:
    @property
    def header(self) -> Optional[Record]: ...
    @property
    def link_info(self) -> Optional[Record]: ...
    @property
    def strings(self) -> Optional[Record]: ...
    @property
    def id_list(self) -> List[Record]: ...
    @property
    def extra(self) -> List[Record]: ...

class Res:
    @property
    def header(self) -> Optional[Record]: ...
    @property
    def resources(self) -> List[Resource]: ...
