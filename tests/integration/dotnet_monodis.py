#!/usr/bin/env python3
"""Differential test of the .NET metadata reader: every corpus PE file that Mono's
tools can read as an assembly, through `ostrel-dump --json` and through `monodis`
and `pedump` (Debian's mono-utils). Compares the present tables with their row
counts, the Module name, and the name and namespace of every TypeRef and TypeDef
row (TypeDef flags too).

monodis writes a type as "Namespace.Name", a nested one as "Outer/Name" and a
type reference with its scope in brackets; the comparison rebuilds those forms
from our rows."""
import json
import os
import re
import shutil
import subprocess
import sys

from corpus_common import SKIP, corpus_dir, manifest

PE_CODE = 17744

# pedump's table names, in table number order (0x00 to 0x2C).
PEDUMP_TABLES = [
    "Module", "TypeRef", "TypeDef", "FieldPtr", "Field", "MethodPtr", "Method", "ParamPtr",
    "Param", "InterfaceImpl", "MemberRef", "Constant", "CustomAttribute", "FieldMarshal",
    "DeclSecurity", "ClassLayout", "FieldLayoutt", "StandaloneSig", "EventMap", "EventPtr",
    "Event", "PropertyMap", "PropertyPtr", "Property", "MethodSemantics", "MethodImpl",
    "Moduleref", "TypeSpec", "ImplMap", "FieldRVA", "EncLog", "EncMap", "Assembly",
    "AssemblyProcessor", "AssemblyOS", "AssemblyRef", "AssemblyRefProcessor", "AssemblyRefOS",
    "File", "ExportedType", "ManifestResource", "NestedClass", "GenericParam", "MethodSpec",
    "GenericParamConstraint",
]


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n["children"])


def run(tool, option, path):
    proc = subprocess.run([tool, option, path], capture_output=True, timeout=120)
    if proc.returncode != 0:
        return None
    return proc.stdout.decode("utf-8", "replace").splitlines()


def numbered(lines, pattern):
    """Rows "n: ..." of a monodis table listing, by row number."""
    out = {}
    for line in lines:
        m = re.match(pattern, line)
        if m:
            out[int(m.group(1))] = m.groups()[1:]
    return out


def full_name(name, namespace):
    return f"{namespace}.{name}" if namespace else name


class Ours:
    def __init__(self, report):
        self.views = report["views"]
        self.nodes = {n["key"]: n for n in walk(report["tree"])}

    def rows(self, key):
        view = self.views.get(key) or {}
        return (view.get("list") or {}).get("rows", [])

    def tables(self):
        node = self.nodes.get("mdtables")
        out = []
        for child in node["children"] if node else []:
            m = re.fullmatch(r"(.*) \((\d+)\)", child["caption"])
            out.append((int(child["key"][3:]), m.group(1) if m else child["caption"],
                        int(m.group(2)) if m else -1))
        return out


def check_tables(ours, path):
    proc = subprocess.run(["pedump", path], capture_output=True, timeout=120)
    lines = proc.stdout.decode("utf-8", "replace").splitlines()
    theirs = []
    for line in lines:
        m = re.match(r"Table (\w+): (\d+) records", line)
        if m:
            if m.group(1) not in PEDUMP_TABLES:
                return [f"pedump names a table we do not know: {line}"]
            theirs.append((PEDUMP_TABLES.index(m.group(1)), int(m.group(2))))
    mine = [(number, rows) for number, _, rows in ours.tables()]
    if mine != theirs:
        return [f"tables: ours {mine} != pedump {theirs}"]
    return []


def check_module(ours, path):
    theirs = numbered(run("monodis", "--module", path) or [], r"^(\d+): (.*) \d+ \{")
    mine = {int(r[0]): r[1] for r in ours.rows("tab0")}
    want = {k: v[0] for k, v in theirs.items()}
    return [] if mine == want else [f"module: ours {mine} != monodis {want}"]


def check_type_refs(ours, path):
    theirs = {k: v[0] for k, v in
              numbered(run("monodis", "--typeref", path) or [], r"^(\d+): (.*)$").items()}
    rows = ours.rows("tab1")
    out = []
    if len(rows) != len(theirs):
        out.append(f"typeref: {len(rows)} rows, monodis {len(theirs)}")
    for index, name, namespace, scope in rows:
        text = theirs.get(int(index))
        full = full_name(name, namespace)
        if text is None:
            continue
        plain = re.fullmatch(r"\[[^\]]*\]" + re.escape(full), text)
        # A nested reference: its scope is the enclosing reference's row.
        outer = theirs.get(int(scope.split()[-1]))
        nested = outer is not None and text == f"{outer}/{full}"
        if not plain and not nested:
            out.append(f"typeref {index}: ours {namespace!r} {name!r}, monodis {text!r}")
    return out


def nested_pairs(lines):
    """Nested type -> enclosing type, from monodis --nested ("row: nested enclosing: ...")."""
    out = {}
    for line in lines:
        m = re.match(r"^\d+: (\d+) (\d+):", line)
        if m:
            out[int(m.group(1))] = int(m.group(2))
    return out


def check_type_defs(ours, path):
    theirs = numbered(run("monodis", "--typedef", path) or [],
                      r"^(\d+): (.*) \(flist=\d+, mlist=\d+, flags=0x([0-9a-f]+), "
                      r"extends=0x[0-9a-f]+\)$")
    enclosing = nested_pairs(run("monodis", "--nested", path) or [])
    rows = ours.rows("tab2")
    out = []
    if len(rows) != len(theirs):
        out.append(f"typedef: {len(rows)} rows, monodis {len(theirs)}")
    for index, name, namespace, flags in rows:
        row = int(index)
        if row not in theirs:
            continue
        text, their_flags = theirs[row]
        if int(flags) != int(their_flags, 16):
            out.append(f"typedef {index}: flags {flags} != monodis 0x{their_flags}")
        if row in enclosing:
            want = f"{theirs[enclosing[row]][0]}/{name}"
        elif name == "<Module>":
            want = "(null)"  # monodis does not name the module's pseudo type
        else:
            want = full_name(name, namespace)
        if text != want:
            out.append(f"typedef {index}: ours {namespace!r} {name!r}, monodis {text!r}")
    return out


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    if not shutil.which("monodis") or not shutil.which("pedump"):
        print("SKIP: monodis and pedump are not installed (scripts/setup.sh installs mono-utils)")
        return SKIP
    failures, compared, unreadable = [], 0, []
    for entry in manifest(root):
        if int(entry["code"]) != PE_CODE:
            continue
        rel = entry["relpath"]
        path = os.path.join(root, rel)
        # monodis reads only files with metadata; the others it refuses.
        if run("monodis", "--module", path) is None:
            if ".NET" in entry["format"]:
                unreadable.append(rel)
            continue
        proc = subprocess.run([dump, "--json", path], capture_output=True, timeout=120)
        if proc.returncode != 0:
            failures.append(f"{rel}: ostrel-dump exit {proc.returncode}")
            continue
        ours = Ours(json.loads(proc.stdout))
        compared += 1
        if "dotnet" not in ours.nodes:
            failures.append(f"{rel}: monodis reads metadata, we show no .NET node")
            continue
        found = check_tables(ours, path) + check_module(ours, path) + \
            check_type_refs(ours, path) + check_type_defs(ours, path)
        failures += [f"{rel}: {f}" for f in found[:10]]
    for rel in unreadable:
        print(f"note: {rel}: monodis cannot read the assembly; nothing to compare")
    for f in failures:
        print("FAIL", f)
    print(f"{compared} assemblies compared with monodis and pedump, {len(failures)} failures")
    if compared == 0:
        print("SKIP: no assembly in the corpus that monodis reads")
        return SKIP
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
