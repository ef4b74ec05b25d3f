#!/usr/bin/env python3
"""Differential test of the resource side over the corpus, for every PE file:

- the resource tree (types, names, languages, sizes, file offsets) against
  python3-pefile's resource directory;
- the version text against pefile's string table of the first translation;
- every icon group against icoutils: wrestool extracts the group as an icon file,
  icotool lists its members (width, height, bit depth) and extracts them as PNG;
  our decoded members (ostrel-dump --extract) must have the same sizes and the
  same pixels (alpha everywhere, colour where a pixel is not fully transparent).

Where our reading differs on purpose, EXPECTED says why; an expected difference
that no longer shows is reported too.
Usage: resources_differential.py OSTREL_DUMP"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from corpus_common import corpus_dir, import_pefile, manifest

pefile = import_pefile()


PE_CODE = 17744
ICOUTILS = all(shutil.which(tool) for tool in ("wrestool", "icotool"))
CONVERT = shutil.which("convert")

TYPE_NAMES = {1: "Cursor", 2: "Bitmap", 3: "Icon", 4: "Menu", 5: "Dialog", 6: "String",
              7: "Font Directory", 8: "Font", 9: "Accelerators", 10: "RC Data",
              11: "Message Table", 12: "Group Cursor", 14: "Group Icon", 16: "Version",
              17: "Dialog Include", 19: "VXD", 20: "VXD", 21: "Animated Cursor",
              22: "Animated Icon", 23: "HTML", 24: "Manifest", 0x2002: "Bitmap (New)",
              0x2004: "Menu (New)", 0x2005: "Dialog (New)"}
VERSION_NAMES = ["FileVersion", "ProductVersion", "FileDescription", "CompanyName", "Comments",
                 "LegalCopyright", "ProductName", "InternalName", "OriginalFilename"]

LOOP = ("a type's name table is the root table: we read each table once and give that type "
        "no names; pefile stops reading the type level there")

# (file, check) -> why our reading differs.
EXPECTED = {
    ("malformed/corkami_resourceloop.exe", "tree"): LOOP,
}

failures = []
seen = set()
counts = {"files": 0, "resources": 0, "version files": 0, "icon groups": 0, "icons": 0,
          "pixel comparisons": 0}


def fail(rel, check, text):
    if (rel, check) in EXPECTED:
        seen.add((rel, check))
    else:
        failures.append(f"{rel}: {check}: {text}")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, timeout=300, **kw)


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n["children"])


def ours_tree(report):
    """[(type caption, [(name caption, key, [(language, size, offset)])])]"""
    nodes = {n["key"]: n for n in walk(report["tree"])}
    res = nodes.get("res")
    out = []
    for t in (res["children"] if res else []):
        names = []
        for leaf in t["children"]:
            view = report["views"][leaf["key"]].get("resource") or {}
            langs = []
            for lang in view.get("languages", []):
                m = re.match(r"Size: (\d+) Bytes, Offset 0x([0-9A-F]+)$", lang["info"])
                langs.append((lang["language"], int(m.group(1)), int(m.group(2), 16)) if m
                             else (lang["language"], None, None))
            names.append((leaf["caption"], leaf["key"], langs))
        out.append((t["caption"], names))
    return out


def name_text(entry):
    if entry.name is not None:
        return str(entry.name).strip(" ")
    return str(entry.id)


def loader_offset(pe, rva):
    """The file offset as the loader maps the RVA: through its section, else one to one
    inside the headers (or anywhere in a file aligned below the page size); 0 when
    nothing maps it."""
    if pe.get_section_by_rva(rva):
        return pe.get_offset_from_rva(rva)
    header = pe.OPTIONAL_HEADER
    if rva < header.SizeOfHeaders or header.SectionAlignment < 0x1000:
        return rva
    return 0


def pefile_tree(pe):
    out = []
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for t in (root.entries if root else []):
        caption = name_text(t) if t.name is not None else TYPE_NAMES.get(t.id, f"Other ({t.id})")
        names = []
        for n in (t.directory.entries if hasattr(t, "directory") else []):
            langs = []
            for lang in (n.directory.entries if hasattr(n, "directory") else []):
                if not hasattr(lang, "data"):
                    continue
                rva = lang.data.struct.OffsetToData
                offset = loader_offset(pe, rva)
                langs.append((lang.id, lang.data.struct.Size, offset))
            names.append((name_text(n), langs))
        out.append((caption, names))
    return out


def check_tree(rel, ours, pe):
    mine = [(t, [(n, langs) for n, _, langs in names]) for t, names in ours]
    theirs = pefile_tree(pe)
    if mine != theirs:
        diff = next(((m, t) for m, t in zip(mine, theirs) if m != t), (mine[len(theirs):][:1],
                                                                       theirs[len(mine):][:1]))
        fail(rel, "tree", f"{len(mine)} vs {len(theirs)} types; first difference ours "
                          f"{str(diff[0])[:300]} pefile {str(diff[1])[:300]}")
    counts["resources"] += sum(len(langs) for _, names in mine for _, langs in names)


def check_version(rel, report, pe):
    theirs = None
    translation = None
    for info in getattr(pe, "FileInfo", None) or []:
        for entry in info:
            if entry.Key == b"VarFileInfo":
                for var in entry.Var:
                    value = var.entry.get(b"Translation")
                    if value and translation is None:
                        lang, cp = value.split()[:2]
                        translation = f"{int(lang, 16):04x}{int(cp, 16):04x}"
            if entry.Key == b"StringFileInfo":
                theirs = {st.LangID.decode().lower(): st.entries for st in entry.StringTable}
    if theirs is None:
        return
    table = theirs.get(translation) if translation else next(iter(theirs.values()), None)
    if table is None:
        return
    want = {k: table[k.encode()].decode("utf-8", "replace").split("\0")[0]
            for k in VERSION_NAMES if k.encode() in table}
    texts = [l["description"] for v in report["views"].values() if "resource" in v
             for l in v["resource"]["languages"] if l["type"] == 16]
    if not texts:
        return fail(rel, "version", "no version resource shown")
    got = {}
    for line in texts[0].split("\r\n"):
        m = re.match(r"\t([A-Za-z]+): (.*)$", line, re.S)
        if m:
            got[m.group(1)] = m.group(2)
    if got != want:
        fail(rel, "version", f"ours {got} pefile {want}")
    counts["version files"] += 1


def rgba(path):
    proc = run([CONVERT, path, "-depth", "8", "rgba:-"])
    return proc.stdout if proc.returncode == 0 else None


def same_pixels(a, b):
    if a is None or b is None or len(a) != len(b):
        return False
    for i in range(0, len(a), 4):
        if a[i + 3] != b[i + 3] or (a[i + 3] and a[i:i + 3] != b[i:i + 3]):
            return False
    return True


def check_icons(rel, path, ours, work):
    groups = [names for caption, names in ours if caption == "Group Icon"]
    if not groups:
        return
    extracted = os.path.join(work, "ours")
    if run([DUMP, "--extract", extracted, path]).returncode != 0:
        return fail(rel, "icons", "ostrel-dump --extract failed")
    report = json.loads(run([DUMP, "--json", path]).stdout)
    ico_dir = os.path.join(work, "ico")
    os.makedirs(ico_dir)
    run(["wrestool", "-x", "-t14", "-o", ico_dir, path])
    for name, key, langs in groups[0]:
        view = report["views"][key]["resource"]
        for number, lang in enumerate(view["languages"], 1):
            # wrestool names the language only when the group has more than one.
            stem = os.path.join(ico_dir, f"{os.path.basename(path)}_14_{name}")
            ico = next((f for f in (f"{stem}_{lang['language']}.ico", f"{stem}.ico")
                        if os.path.exists(f)), None)
            if ico is None:
                if b"--type=14" in run(["wrestool", "-l", path]).stdout:
                    fail(rel, "icons", f"wrestool extracted no group {name}")
                else:
                    print(f"note: {rel}: wrestool finds no icon group; icons not compared")
                continue
            counts["icon groups"] += 1
            listing = run(["icotool", "-l", ico]).stdout.decode().splitlines()
            ids = [int(i) for i in re.findall(r"Icon Name = (\d+)", lang["description"])]
            pictures = {p["id"]: p for p in lang["pictures"]}
            png_dir = os.path.join(work, f"png-{key}-{number}")
            os.makedirs(png_dir)
            run(["icotool", "-x", "-o", png_dir, ico])
            pngs = {int(m.group(1)): os.path.join(png_dir, f) for f in os.listdir(png_dir)
                    if (m := re.search(r"_(\d+)_\d+x\d+x\d+\.png$", f))}
            if len(listing) != len(ids):
                fail(rel, "icons", f"{key}: icotool lists {len(listing)} members, we {len(ids)}")
                continue
            for index, (line, member) in enumerate(zip(listing, ids), 1):
                m = re.search(r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)", line)
                width, height, depth = map(int, m.groups())
                picture = pictures.get(member)
                counts["icons"] += 1
                if not picture or (picture["width"], picture["height"]) != (width, height):
                    fail(rel, "icons", f"{key} member {member}: ours "
                                       f"{picture and (picture['width'], picture['height'])}, "
                                       f"icotool {(width, height)}")
                    continue
                bits = member_bits(report, member)
                if bits is not None and bits != depth:
                    fail(rel, "icons", f"{key} member {member}: {bits} bits, icotool {depth}")
                ours_png = os.path.join(extracted, f"{key}-{number}-{member}.png")
                if CONVERT and index in pngs:
                    counts["pixel comparisons"] += 1
                    if not same_pixels(rgba(ours_png), rgba(pngs[index])):
                        fail(rel, "pixels", f"{key} member {member} ({width}x{height}x{depth}) "
                                            "differs from icotool's")


def member_bits(report, member):
    """Bits per pixel of the icon resource named `member` (its header); None for PNG."""
    nodes = list(walk(report["tree"]))
    for t in nodes:
        if t["caption"] != "Icon" or not t["key"].startswith("n") or "r" in t["key"]:
            continue
        for leaf in t["children"]:
            if leaf["caption"] == str(member):
                lang = report["views"][leaf["key"]]["resource"]["languages"][0]
                m = re.search(r"Bits per Pixel: (\d+)", lang.get("description", ""))
                return int(m.group(1)) if m else None
    return None


def main():
    global DUMP
    DUMP = sys.argv[1]
    root = corpus_dir()
    if not ICOUTILS:
        print("note: wrestool or icotool missing (scripts/setup.sh installs icoutils); "
              "icons are not compared")
    for row in manifest(root):
        if int(row["code"]) != PE_CODE:
            continue
        rel = row["relpath"]
        path = os.path.join(root, rel)
        proc = run([DUMP, "--json", path])
        if proc.returncode != 0:
            failures.append(f"{rel}: ostrel-dump exit {proc.returncode}")
            continue
        report = json.loads(proc.stdout)
        try:
            pe = pefile.PE(path)
        except pefile.PEFormatError as e:
            print(f"note: {rel}: pefile rejects the file ({e})")
            continue
        counts["files"] += 1
        ours = ours_tree(report)
        check_tree(rel, ours, pe)
        check_version(rel, report, pe)
        if ICOUTILS:
            with tempfile.TemporaryDirectory() as work:
                check_icons(rel, path, ours, work)
    for key, reason in EXPECTED.items():
        if key not in seen:
            failures.append(f"{key[0]}: {key[1]}: expected a difference ({reason}), found none")
    for f in failures:
        print("FAIL", f)
    print(", ".join(f"{v} {k}" for k, v in counts.items()) + f", {len(seen)} expected "
          f"differences, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
