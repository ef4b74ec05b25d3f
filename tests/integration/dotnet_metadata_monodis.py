#!/usr/bin/env python3
"""Differential test of the metadata tables read on demand: every corpus PE file with a
CLI header that Mono's disassembler reads, through `ostrel-dump --json` and through
`monodis` (Debian's mono-utils) with --typedef, --typeref, --method, --fields,
--assembly, --assemblyref and --manifest.

Compared: names, namespaces and scopes, flags (as numbers where monodis prints numbers,
as flag words where it prints words), field and method list starts, parameter list
starts, owners of methods and fields, method and field signatures (both texts brought
to one form: monodis's IL keywords and scopes become the C#-like names, spaces go), the
version, culture, flags and key of the assembly and of every reference (public key
tokens recomputed here from monodis's key bytes with hashlib), and the name, flags,
offset and place of every managed resource.

Where monodis itself is wrong or cannot read a file, the test says so explicitly in
KNOWN below rather than loosening a comparison."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from corpus_common import SKIP, corpus_dir, manifest

PE_CODE = 17744

# Files monodis cannot read, with the reason; they are still dumped by us (the dump must
# not fail) but nothing is compared.
KNOWN_UNREADABLE = {
    # The CLI header's directory entry lies past NumberOfRvaAndSizes (2), so we show no
    # metadata; monodis reads the entry anyway, then asserts on the missing "#GUID"
    # heap (image->heap_guid.data) and aborts.
    "malformed/corkami_tinynet.exe": "no CLI directory within NumberOfRvaAndSizes; "
                                     "monodis aborts on its missing #GUID heap",
}

# monodis's IL names of the primitive types and ours, longest first.
PRIMITIVES = [
    ("native unsigned int", "nuint"), ("native int", "nint"),
    ("unsigned int8", "byte"), ("unsigned int16", "ushort"),
    ("unsigned int32", "uint"), ("unsigned int64", "ulong"),
    ("int8", "sbyte"), ("int16", "short"), ("int32", "int"), ("int64", "long"),
    ("float32", "float"), ("float64", "double"), ("typedref", "TypedReference"),
]


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n["children"])


def run(option, path):
    proc = subprocess.run(["monodis", option, path], capture_output=True, timeout=300)
    if proc.returncode != 0:
        return None
    return proc.stdout.decode("utf-8", "replace").splitlines()


class Ours:
    def __init__(self, report):
        self.views = report["views"]
        self.nodes = {n["key"]: n for n in walk(report["tree"])}

    def rows(self, key):
        view = self.views.get(key) or {}
        return (view.get("list") or {}).get("rows", [])

    def info(self, key):
        return {r[0]: r[1] for r in self.rows(key) if len(r) > 1}


def flag_value(text):
    """The number in front of a flags cell ("0x00100001 (Public | ...)")."""
    return int(text.split()[0], 16)


def flag_words(text):
    m = re.search(r"\((.*)\)$", text)
    return {w.strip().lower() for w in m.group(1).split("|")} if m else set()


def monodis_plain(text):
    """monodis's text of a type or signature in our form: IL keywords, scopes, parameter
    attributes and marshalling descriptions go; quoted names stay as they are."""
    parts = re.split(r"('[^']*')", text)
    for i in range(0, len(parts), 2):
        t = parts[i]
        t = re.sub(r"\[(in|out|opt)\] ", "", t)
        t = re.sub(r" marshal \((?:[^()]|\([^()]*\))*\)", "", t)
        t = re.sub(r"\b(class|valuetype) ", "", t)
        t = re.sub(r"\[[^\]\[\s]+\](?=[\w<.$'])", "", t)  # [scope]Name
        for il, ours in PRIMITIVES:
            t = re.sub(r"(?<![\w.])" + re.escape(il) + r"(?![\w.])", ours, t)
        parts[i] = t
    return "".join(p.strip("'") if p.startswith("'") else p for p in parts)


def monodis_type_text(text):
    # A by-reference type: "T&" in monodis, "ref T" in ours; both lose their mark and
    # the marks are counted apart.
    return monodis_plain(text).replace("&", "").replace(" ", "")


def split_call(text):
    """"ret name (a, b)" -> ("ret name ", ["a", "b"]): the last parenthesised list."""
    if not text.endswith(")"):
        return text, []
    depth = 0
    for i in range(len(text) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(text[i], 0)
        if depth == 0:
            break
    head, inner = text[:i], text[i + 1:-1]
    params, depth, start = [], 0, 0
    for j, c in enumerate(inner):
        depth += {"(": 1, "<": 1, "[": 1, ")": -1, ">": -1, "]": -1}.get(c, 0)
        if c == "," and depth == 0:
            params.append(inner[start:j].strip())
            start = j + 1
    if inner.strip():
        params.append(inner[start:].strip())
    return head, params


def our_type_text(text):
    return re.sub(r"(?<![\w.])ref ", "", text).replace(" ", "")


def matches(theirs, ours):
    """Whether our normalised text is theirs, monodis's type variables (!0, !!1) matching
    the names of generic parameters we show."""
    pattern = re.escape(theirs)
    pattern = re.sub(r"(\\!)+\d+", r"[^,<>()\\[\\]*]+", pattern)
    return re.fullmatch(pattern, ours) is not None


# ---- Comparisons ---------------------------------------------------------------------

def numbered(lines, pattern):
    out = {}
    for line in lines or []:
        m = re.match(pattern, line)
        if m:
            out[int(m.group(1))] = m.groups()[1:]
    return out


def check_typedefs(ours, path):
    theirs = numbered(run("--typedef", path),
                      r"^(\d+): (.*) \(flist=(\d+), mlist=(\d+), flags=0x([0-9a-f]+), "
                      r"extends=0x([0-9a-f]+)\)$")
    rows = ours.rows("mdtable2")
    out = []
    if len(rows) != len(theirs):
        out.append(f"typedef: {len(rows)} rows, monodis {len(theirs)}")
    for row in rows:
        index, flags, name, namespace, extends, flist, mlist = row
        t = theirs.get(int(index))
        if t is None:
            continue
        text, tflist, tmlist, tflags, textends = t
        if flag_value(flags) != int(tflags, 16):
            out.append(f"typedef {index}: flags {flags} != 0x{tflags}")
        if flist != f"Field #{tflist}" or mlist != f"MethodDef #{tmlist}":
            out.append(f"typedef {index}: lists {flist}, {mlist} != {tflist}, {tmlist}")
        e = int(textends, 16)
        want = "null" if e == 0 else ["TypeDef", "TypeRef", "TypeSpec", "?"][e & 3]
        if not extends.startswith(want):
            out.append(f"typedef {index}: extends {extends!r}, monodis 0x{textends}")
        full = f"{namespace}.{name}" if namespace else name
        if text != "(null)" and text != full and not text.endswith("/" + name):
            out.append(f"typedef {index}: {full!r}, monodis {text!r}")
    return out


def check_typerefs(ours, path):
    theirs = {k: v[0] for k, v in numbered(run("--typeref", path), r"^(\d+): (.*)$").items()}
    rows = ours.rows("mdtable1")
    out = []
    if len(rows) != len(theirs):
        out.append(f"typeref: {len(rows)} rows, monodis {len(theirs)}")
    by_index = {int(r[0]): r for r in rows}

    def text_of(index, depth=0):
        _, scope, name, namespace = by_index[index]
        full = f"{namespace}.{name}" if namespace else name
        kind, _, target = scope.partition(" ")
        if kind == "TypeRef" and depth < 32:
            outer = next((i for i, r in by_index.items()
                          if i != index and f"{r[3]}.{r[2]}".lstrip(".") == target), None)
            if outer is not None:
                return f"{text_of(outer, depth + 1)}/{full}"
        if kind == "AssemblyRef":
            return f"[{target}]{full}"
        return full

    for index, text in theirs.items():
        if index not in by_index:
            continue
        mine = text_of(index)
        # monodis names a module-scoped reference without brackets or with the module.
        if mine != text and not text.endswith("]" + mine) and not text.endswith(mine):
            out.append(f"typeref {index}: ours {mine!r}, monodis {text!r}")
    return out


def grouped(lines, pattern):
    """Rows of a monodis listing grouped under "########## Type" lines: row -> (type, ...)."""
    out, owner = {}, None
    for line in lines or []:
        if line.startswith("########## "):
            owner = line[len("########## "):]
            owner = owner[1:] if owner.startswith(".") else owner
            continue
        m = re.match(pattern, line)
        if m:
            out[int(m.group(1))] = (owner,) + m.groups()[1:]
    return out


def same_owner(ours, theirs):
    return ours == theirs or ours.endswith("/" + theirs.rsplit(".", 1)[-1])


IMPL_WORDS = {"cil": "il", "native": "native", "runtime": "runtime", "managed": "managed",
              "unmanaged": "unmanaged", "preservesig": "preservesig",
              "internalcall": "internalcall", "synchronized": "synchronized",
              "noinlining": "noinlining", "forwardref": "forwardref",
              "aggressiveinlining": "aggressiveinlining", "nooptimization": "nooptimization"}


# monodis prints a signature only when it can load every assembly it names; for other
# rows it prints this instead (Mono 6 has no System.Drawing 2.0 or Windows Forms to load).
UNRESOLVED = "Could not load file or assembly"


def param_names(ours):
    """Our Param rows: (list start, sequence) -> name, and each method's list range."""
    params = {int(r[0]): (int(r[2]), r[3]) for r in ours.rows("mdtable8")}
    methods = ours.rows("mdtable6")
    starts = [int(r[6].split("#")[1]) for r in methods]
    named = {}
    for i, start in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else len(params) + 1
        named[i + 1] = {params[p][0]: params[p][1] for p in range(start, max(start, end))
                        if p in params and params[p][0] > 0}
    return named


def check_methods(ours, path, notes):
    lines = run("--method", path)
    theirs = grouped(lines, r"^(\d+): (.*)  \(param: (\d+) impl_flags: ([a-z ]*)\)$")
    unresolved = grouped(lines, r"^(\d+): failed to parse due to (.*)$")
    rows = ours.rows("mdtable6")
    named = param_names(ours)
    out = []
    if len(rows) != len(theirs) + len(unresolved):
        out.append(f"method: {len(rows)} rows, monodis {len(theirs) + len(unresolved)}")
    if unresolved:
        notes.append(f"{len(unresolved)} methods whose signature monodis cannot print")
    for row in rows:
        index, rva, impl, flags, name, signature, params, owner = row
        t = theirs.get(int(index))
        if t is None:
            continue
        towner, text, tparams, timpl = t
        if params != f"Param #{tparams}":
            out.append(f"method {index}: {params}, monodis param {tparams}")
        if towner is not None and not same_owner(owner, towner):
            out.append(f"method {index}: owner {owner!r}, monodis {towner!r}")
        want_impl = {IMPL_WORDS.get(w, w) for w in timpl.split()}
        if want_impl != flag_words(impl):
            out.append(f"method {index}: impl {impl!r}, monodis {timpl!r}")
        # "instance default void Name (...)": the calling convention words, then ours.
        static = not text.startswith("instance ")
        text = re.sub(r"^(instance )?(explicit )?", "", text)
        vararg = text.startswith("vararg ")
        text = re.sub(r"^(default|vararg|unmanaged \w+) ", "", text)
        if static != signature.startswith("static "):
            out.append(f"method {index}: {signature!r}, monodis {text!r} (static)")
        mine = signature[len("static "):] if signature.startswith("static ") else signature
        # We end the parameters of a method with variable arguments with "...";
        # monodis says "vararg" in front.
        if vararg and mine.endswith(", ...)"):
            mine = mine[: -len(", ...)")] + ")"
        elif vararg and mine.endswith("(...)"):
            mine = mine[: -len("...)")] + ")"
        if text.count("&") != len(re.findall(r"(?<![\w.])ref ", mine)):
            out.append(f"method {index}: by-reference types differ: {mine!r} / {text!r}")
        # A function pointer type: monodis writes IL's "method ret *(params)", we write
        # C#'s "delegate*<params, ret>"; the two orders do not normalise to one text.
        if re.search(r"(?<![\w.'])method ", text):
            notes.append(f"method {index}: a function pointer type")
            continue
        # monodis makes up a name ("A_0", "arg1") for a parameter without a Param row;
        # we show none: such a parameter is compared by its type.
        head, tparams_list = split_call(monodis_plain(text))
        our_head, our_params = split_call(mine)
        names = named.get(int(index), {})
        for i, p in enumerate(tparams_list):
            if i + 1 not in names and " " in p:
                tparams_list[i] = p.rsplit(" ", 1)[0]
        theirs_text = (head.strip() + "(" + ",".join(tparams_list) + ")").replace("&", "")
        if not matches(theirs_text.replace(" ", ""), our_type_text(mine)):
            out.append(f"method {index}: ours {mine!r}, monodis {text!r}")
    return out


FIELD_WORDS = {"privatescope": "compilercontrolled"}


def check_fields(ours, path, notes):
    theirs = grouped(run("--fields", path), r"^(\d+): (.*): ([a-z ]*)$")
    rows = ours.rows("mdtable4")
    out = []
    if len(rows) != len(theirs):
        out.append(f"field: {len(rows)} rows, monodis {len(theirs)}")
    for index, flags, name, signature, owner in rows:
        t = theirs.get(int(index))
        if t is None:
            continue
        towner, text, words = t
        if UNRESOLVED in text:
            notes.append(f"field {index}: monodis cannot print its type")
            continue
        if re.search(r"(?<![\w.'])method ", text):
            notes.append(f"field {index}: a function pointer type")
            continue
        if towner is not None and not same_owner(owner, towner):
            out.append(f"field {index}: owner {owner!r}, monodis {towner!r}")
        want = {FIELD_WORDS.get(w, w) for w in words.split()}
        # monodis does not print HasDefault, HasFieldRVA and HasFieldMarshal.
        mine = flag_words(flags) - {"hasdefault", "hasfieldrva", "hasfieldmarshal"}
        if want != mine:
            out.append(f"field {index}: flags {flags!r}, monodis {words!r}")
        quoted = "'" + name + "'"
        text = text[: -len(quoted)] if text.endswith(quoted) else text[: -len(name)]
        if not matches(monodis_type_text(text), our_type_text(signature)):
            out.append(f"field {index}: ours {signature!r}, monodis {text!r}")
    return out


def hex_dump_bytes(lines, start):
    """Bytes of the "0x00000000: B7 7A ..." lines from `start` on."""
    out = bytearray()
    for line in lines[start:]:
        m = re.match(r"^0x[0-9A-Fa-f]{8}: ((?:[0-9A-F]{2} )+)$", line)
        if not m:
            break
        out += bytes.fromhex(m.group(1))
    return bytes(out)


def token_of(key):
    return hashlib.sha1(key).digest()[-8:][::-1].hex()


def check_assembly(ours, path):
    lines = run("--assembly", path) or []
    fields = {}
    for i, line in enumerate(lines):
        m = re.match(r"^(Name|Hash Algoritm|Version|Flags|Culture):\s*(.*)$", line)
        if m:
            fields[m.group(1)] = m.group(2).strip()
        if line.startswith("\tDump:"):
            fields["key"] = hex_dump_bytes(lines, i + 1)
    info = ours.info("assembly")
    if "Name" not in fields:
        return [] if "Name" not in info else ["assembly: monodis shows none, we do"]
    out = []
    if info.get("Name") != fields["Name"]:
        out.append(f"assembly name {info.get('Name')!r} != {fields['Name']!r}")
    if info.get("Version") != fields["Version"]:
        out.append(f"assembly version {info.get('Version')!r} != {fields['Version']!r}")
    if flag_value(info.get("Flags", "0x0")) != int(fields["Flags"], 16):
        out.append(f"assembly flags {info.get('Flags')!r} != {fields['Flags']!r}")
    if flag_value(info.get("Hash Algorithm", "0x0")) != int(fields["Hash Algoritm"], 16):
        out.append(f"assembly hash {info.get('Hash Algorithm')!r} != {fields['Hash Algoritm']}")
    culture = fields.get("Culture") or "neutral"
    if info.get("Culture") != culture:
        out.append(f"assembly culture {info.get('Culture')!r} != {culture!r}")
    want = token_of(fields["key"]) if fields.get("key") else "null"
    if info.get("Public Key Token") != want:
        out.append(f"assembly token {info.get('Public Key Token')!r} != {want}")
    return out


def check_assembly_refs(ours, path):
    lines = run("--assemblyref", path) or []
    theirs, current = {}, None
    for i, line in enumerate(lines):
        m = re.match(r"^(\d+): Version=(.*)$", line)
        if m:
            current = theirs.setdefault(int(m.group(1)), {"version": m.group(2)})
            continue
        if current is None:
            continue
        m = re.match(r"^\t(Name|Flags)=(.*)$", line)
        if m:
            current[m.group(1)] = m.group(2)
        if line == "\tPublic Key:":
            current["key"] = hex_dump_bytes(lines, i + 1)
    rows = ours.rows("assemblyrefs")
    out = []
    if len(rows) != len(theirs):
        out.append(f"assemblyref: {len(rows)} rows, monodis {len(theirs)}")
    for index, name, version, culture, token, key, flags, _ in rows:
        t = theirs.get(int(index))
        if t is None:
            continue
        if name != t.get("Name") or version != t["version"]:
            out.append(f"assemblyref {index}: {name} {version} != {t.get('Name')} {t['version']}")
        if flag_value(flags) != int(t.get("Flags", "0"), 16):
            out.append(f"assemblyref {index}: flags {flags} != {t.get('Flags')}")
        blob = t.get("key", b"")
        want = "null" if not blob else token_of(blob) if flag_value(flags) & 1 else blob.hex()
        if token != want:
            out.append(f"assemblyref {index}: token {token} != {want}")
    return out


def check_resources(ours, path):
    theirs = numbered(run("--manifest", path),
                      r"^(\d+): (public|private) '(.*)' at offset (\d+) in (.*)$")
    rows = ours.rows("manifestresources")
    out = []
    if len(rows) != len(theirs):
        out.append(f"manifest: {len(rows)} rows, monodis {len(theirs)}")
    for index, name, offset, size, flags, implementation, _ in rows:
        t = theirs.get(int(index))
        if t is None:
            continue
        visibility, tname, toffset, where = t
        if name != tname or int(offset, 16) != int(toffset):
            out.append(f"manifest {index}: {name} {offset} != {tname} {toffset}")
        if visibility not in flag_words(flags):
            out.append(f"manifest {index}: flags {flags} != {visibility}")
        here = where == "current module"
        if here != (implementation == "this module"):
            out.append(f"manifest {index}: {implementation!r} != {where!r}")
        # Every resource of this module has its bytes shown in its own node.
        if here and ours.nodes.get(f"mres{index}") is None and int(index) <= 256:
            out.append(f"manifest {index}: no node mres{index}")
    return out


def check_extracted(dump, path, rows):
    """The bytes --extract-managed writes against those `monodis --mresources` writes."""
    out = []
    with tempfile.TemporaryDirectory() as theirs, tempfile.TemporaryDirectory() as mine:
        subprocess.run(["monodis", "--mresources", path], cwd=theirs, capture_output=True,
                       timeout=300)
        proc = subprocess.run([dump, "--extract-managed", mine, path], capture_output=True,
                              timeout=300)
        if proc.returncode != 0:
            return [f"--extract-managed exit {proc.returncode}"]
        written = {}
        for name in os.listdir(mine):
            m = re.fullmatch(r"mres(\d+)-(.*)", name)
            if m:
                written[int(m.group(1))] = os.path.join(mine, name)
        for index, name, *_ in rows:
            theirs_file = os.path.join(theirs, name)
            if not os.path.isfile(theirs_file):
                continue  # a resource of another file, or a name monodis cannot write
            mine_file = written.get(int(index))
            if mine_file is None:
                out.append(f"manifest {index}: not extracted")
                continue
            with open(theirs_file, "rb") as a, open(mine_file, "rb") as b:
                if a.read() != b.read():
                    out.append(f"manifest {index}: extracted bytes differ from monodis")
    return out


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    if not shutil.which("monodis"):
        print("SKIP: monodis is not installed (scripts/setup.sh installs mono-utils)")
        return SKIP
    failures, compared = [], []
    for entry in manifest(root):
        if int(entry["code"]) != PE_CODE:
            continue
        rel = entry["relpath"]
        path = os.path.join(root, rel)
        proc = subprocess.run([dump, "--json", path], capture_output=True, timeout=300)
        if proc.returncode != 0:
            if ".NET" in entry["format"]:
                failures.append(f"{rel}: ostrel-dump exit {proc.returncode}")
            continue
        ours = Ours(json.loads(proc.stdout))
        if rel in KNOWN_UNREADABLE:
            print(f"note: {rel}: {KNOWN_UNREADABLE[rel]}; nothing to compare")
            continue
        if "metadatatables" not in ours.nodes:
            continue  # no CLI header with tables
        if run("--typedef", path) is None:
            failures.append(f"{rel}: monodis cannot read it (add it to KNOWN_UNREADABLE "
                            f"with the reason if monodis is at fault)")
            continue
        compared.append(rel)
        notes = []
        found = (check_typedefs(ours, path) + check_typerefs(ours, path) +
                 check_methods(ours, path, notes) + check_fields(ours, path, notes) +
                 check_assembly(ours, path) + check_assembly_refs(ours, path) +
                 check_resources(ours, path) +
                 check_extracted(dump, path, ours.rows("manifestresources")))
        if notes:
            print(f"note: {rel}: not compared where monodis cannot load a referenced "
                  f"assembly or the texts differ in form: {notes[0]}" +
                  (f" and {len(notes) - 1} more" if len(notes) > 1 else ""))
        limit = 15 if not os.environ.get("OSTREL_ALL_FAILURES") else len(found)
        failures += [f"{rel}: {f}" for f in found[:limit]]
        if len(found) > limit:
            failures.append(f"{rel}: ... and {len(found) - limit} more")
    for f in failures:
        print("FAIL", f)
    print(f"{len(compared)} assemblies compared with monodis ({', '.join(compared)}), "
          f"{len(failures)} failures")
    if not compared:
        print("SKIP: no assembly in the corpus that monodis reads")
        return SKIP
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
