#!/usr/bin/env python3
"""Differential test of the shell-link structures: every .lnk of the corpus (lnk/ and
malformed/) through `ostrel-dump --json` and through lnkinfo (liblnk-utils), an
independent reader. Compares what lnkinfo prints: header times, file size, icon index,
show command, hot key and file attributes; drive type, serial number and label, local
path and network path (LinkInfo with its common path suffix); the strings; the
environment-variables location; the tracker's machine ID and droid IDs; the known
folder; and the shell items of the ID list (type, shell folder, volume name, file
entry name, time and attributes, and the 0xBEEF0004 extension's long name, times and
NTFS file reference). A file lnkinfo cannot open must have no link structures in our
reading either, unless it is not detected as a link at all."""
import datetime
import json
import os
import re
import shutil
import subprocess
import sys

from corpus_common import SKIP, corpus_dir

# lnkinfo 20181227 prints the header's FileSize field as "Show Window value" and its
# low 16 bits as "Hot Key value": where a difference is exactly that, it is counted as
# a known misreading of lnkinfo's and the comparison goes on.

failures = []
checked = {"links": 0, "values": 0, "shell items": 0, "known lnkinfo misreadings": 0}


def fail(path, what):
    failures.append(f"{os.path.basename(path)}: {what}")


def lnkinfo(path):
    proc = subprocess.run(["lnkinfo", path], capture_output=True, timeout=60)
    text = proc.stdout.decode("utf-8", "replace")
    return proc.returncode, text


def parse_lnkinfo(text):
    """Sections of `name : value` lines; shell items as a list of dicts (each with
    its extension blocks' fields prefixed "ext:")."""
    sections, items = {}, []
    section, item = None, None
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line.startswith("\t"):
            section = line.rstrip(":")
            sections.setdefault(section, {})
            item = None
            continue
        m = re.match(r"^\t+([^\t:][^\t]*?)\t*: ?(.*)$", line)
        if line.startswith("\tShell item: "):
            item = {}
            items.append(item)
            continue
        if line.startswith("\tExtension block: "):
            continue
        if not m:
            continue
        name, value = m.group(1).strip(), m.group(2)
        if item is not None and section == "Link target identifier":
            key = name if name not in item else "ext:" + name
            if name in ("Long name", "Signature", "NTFS file reference") or (
                    name in ("Creation time", "Access time")):
                key = "ext:" + name
            item.setdefault(key, value)
        else:
            sections[section].setdefault(name, value)
    return sections, items


def rows(report, key):
    view = report["views"].get(key) or {}
    lst = view.get("list") or {}
    out = {}
    for r in lst.get("rows", []):
        out.setdefault(r[0], r[1])
    return out


def stored_values(report, key):
    """Field name -> value as stored, from the node's field view."""
    fields = (report["views"].get(key) or {}).get("fields") or {}
    return {r[0]: r[3] for r in fields.get("rows", [])}


def filetime_text(ours):
    """Our "2008-09-12T20:27:17.1010000Z" as lnkinfo writes it."""
    if ours == "(not set)":
        return "Not set (0)"
    try:
        t = datetime.datetime.strptime(ours[:19], "%Y-%m-%dT%H:%M:%S")
    except ValueError:
        return repr(ours)
    return t.strftime("%b %d, %Y %H:%M:%S") + "." + ours[20:27] + "00 UTC"


def fat_text(ours):
    if ours == "(not set)":
        return "Not set (0)"
    try:
        t = datetime.datetime.strptime(ours, "%Y-%m-%dT%H:%M:%SZ")
    except ValueError:
        return repr(ours)
    return t.strftime("%b %d, %Y %H:%M:%S")


def guid_text(ours):
    """"{20D04FE0-...} My Computer" as lnkinfo writes the GUID."""
    return ours.split(" ")[0].strip("{}").lower()


def join_path(base, suffix):
    if not suffix:
        return base
    if not base or base.endswith("\\"):
        return base + suffix
    return base + "\\" + suffix


def compare(path, what, ours, theirs):
    checked["values"] += 1
    if ours != theirs:
        fail(path, f"{what}: ostrel {ours!r}, lnkinfo says {theirs!r}")


def check_header(path, header, stored, info):
    for ours_name, their_name in [("Creation time", "Creation time"),
                                  ("Write time", "Modification time"),
                                  ("Access time", "Access time")]:
        compare(path, ours_name, filetime_text(header.get(ours_name, "")),
                info.get(their_name))
    size = int(header["File size"])
    compare(path, "File size", f"{size} bytes", info.get("File size"))
    compare(path, "Icon index", header["Icon index"], info.get("Icon index"))
    # The stored values, from the header's field view.
    show = int(stored.get("Show command", "0"), 16)
    hot = int(stored.get("Hot key", "0"), 16)
    for what, ours, theirs in [("Show command", show, int(info.get("Show Window value", "0"), 16)),
                               ("Hot key", hot, int(info.get("Hot Key value", "0")))]:
        if ours != theirs and theirs in (size, size & 0xFFFF):
            checked["known lnkinfo misreadings"] += 1
        else:
            compare(path, what, ours, theirs)
    compare(path, "File attributes", header["File attributes"].split(" ")[0].lower(),
            info.get("File attribute flags"))


def check_link_info(path, li, info):
    if "Drive type" in info:
        m = re.search(r"\((\d+)\)", info["Drive type"])
        compare(path, "Drive type", li.get("Drive type", "0").split(" ")[0],
                m.group(1) if m else info["Drive type"])
    if "Drive serial number" in info:
        compare(path, "Drive serial number", li.get("Drive serial number", "0x00000000").lower(),
                info["Drive serial number"])
    if "Volume label" in info:
        compare(path, "Volume label",
                li.get("Volume label (Unicode)", li.get("Volume label", "")),
                info["Volume label"])
    suffix = li.get("Common path suffix (Unicode)", li.get("Common path suffix", ""))
    if "Local path" in info:
        base = li.get("Local base path (Unicode)", li.get("Local base path", ""))
        compare(path, "Local path", join_path(base, suffix), info["Local path"])
    if "Network path" in info:
        share = li.get("Network share name (Unicode)", li.get("Network share name", ""))
        compare(path, "Network path", join_path(share, suffix), info["Network path"])


def check_strings(path, strings, info, has_icon_block):
    for ours_name, their_name in [("Name", "Description"), ("Relative path", "Relative path"),
                                  ("Working directory", "Working directory"),
                                  ("Arguments", "Command line arguments"),
                                  ("Icon location", "Icon location")]:
        if their_name == "Icon location" and has_icon_block:
            continue  # lnkinfo shows the icon environment block's path instead
        if their_name in info or ours_name in strings:
            compare(path, ours_name, strings.get(ours_name), info.get(their_name))


def blocks(report):
    out = []
    for key in sorted((k for k in report["views"] if re.fullmatch(r"lnkblock\d+", k)),
                      key=lambda k: int(k[8:])):
        out.append(rows(report, key))
    return out


def check_blocks(path, report, sections, info):
    all_blocks = blocks(report)
    by_name = {}
    for b in all_blocks:
        name = b.get("Signature", "").split(" ", 1)[-1]
        by_name.setdefault(name, b)
    env = by_name.get("Environment variables")
    if "Environment variables location" in info:
        ours = None
        if env:
            ours = env.get("Target (Unicode)") or env.get("Target (ANSI)") or env.get("Target")
        compare(path, "Environment variables location", ours,
                info["Environment variables location"])
    icon = by_name.get("Icon environment")
    if icon and "Icon location" in info:
        ours = icon.get("Icon location (Unicode)") or icon.get("Icon location (ANSI)")
        compare(path, "Icon environment location", ours, info["Icon location"])
    tracker = sections.get("Distributed link tracking data")
    if tracker is not None:
        t = by_name.get("Tracker", {})
        compare(path, "Machine ID", t.get("Machine ID"), tracker.get("Machine identifier"))
        for ours_name, their_name in [("Droid volume ID", "Droid volume identifier"),
                                      ("Droid file ID", "Droid file identifier"),
                                      ("Birth droid volume ID", "Birth droid volume identifier"),
                                      ("Birth droid file ID", "Birth droid file identifier")]:
            compare(path, ours_name, guid_text(t.get(ours_name, "")), tracker.get(their_name))
    for section, values in sections.items():
        if "Known folder identifier" in values:
            k = by_name.get("Known folder", {})
            compare(path, "Known folder ID", guid_text(k.get("Known folder ID", "")),
                    values["Known folder identifier"])


def check_items(path, report, their_items):
    ours = []
    for key in sorted((k for k in report["views"] if re.fullmatch(r"lnkitem\d+", k)),
                      key=lambda k: int(k[7:])):
        ours.append(rows(report, key))
    compare(path, "shell item count", len(ours), len(their_items))
    for n, (o, t) in enumerate(zip(ours, their_items), 1):
        checked["shell items"] += 1
        where = f"shell item {n}"
        if "Class type indicator" in t:
            compare(path, f"{where} class", o.get("Class type", "").split(" ")[0],
                    "0x" + t["Class type indicator"].split(" ")[0][2:].upper())
        if "Shell folder identifier" in t:
            compare(path, f"{where} shell folder", guid_text(o.get("Shell folder", "")),
                    t["Shell folder identifier"])
        if "Volume name" in t:
            compare(path, f"{where} volume", o.get("Volume name"), t["Volume name"])
        if t.get("Item type") == "File entry":
            compare(path, f"{where} name", o.get("Short name", o.get("Name")), t.get("Name"))
            compare(path, f"{where} modification time",
                    fat_text(o.get("Modification time", "")), t.get("Modification time"))
            compare(path, f"{where} attributes", o.get("File attributes", "").split(" ")[0],
                    "0x%X" % int(t.get("File attribute flags", "0"), 16))
        if "ext:Signature" in t:
            compare(path, f"{where} extension signature",
                    o.get("Extension 1: Signature", "").split(" ")[0].lower(),
                    t["ext:Signature"].split(" ")[0])
        if "ext:Long name" in t:
            compare(path, f"{where} long name", o.get("Extension 1: Long name"),
                    t["ext:Long name"])
        for name in ("Creation time", "Access time"):
            if "ext:" + name in t:
                compare(path, f"{where} {name}", fat_text(o.get("Extension 1: " + name, "")),
                        t["ext:" + name])
        if "ext:NTFS file reference" in t:
            compare(path, f"{where} NTFS file reference",
                    o.get("Extension 1: NTFS file reference", "").replace("entry ", "entry: ")
                    .replace("sequence ", "sequence: "), t["ext:NTFS file reference"])


def check(dump, path):
    proc = subprocess.run([dump, "--json", path], capture_output=True, timeout=120)
    if proc.returncode != 0:
        return fail(path, "ostrel-dump failed")
    report = json.loads(proc.stdout)
    rc, text = lnkinfo(path)
    if rc != 0:
        if report["format"]["code"] == 76 and "lnkheader" in report["views"] and \
                "lnkinfo" in report["views"]:
            fail(path, "lnkinfo cannot open it, yet we read a LinkInfo")
        checked["links"] += 1
        return
    if "lnkheader" not in report["views"]:
        return fail(path, "no lnkheader node")
    sections, items = parse_lnkinfo(text)
    info = sections.get("Link information", {})
    check_header(path, rows(report, "lnkheader"), stored_values(report, "lnkheader"), info)
    check_link_info(path, rows(report, "lnkinfo"), info)
    has_icon_block = "Contains an icon location block" in text
    check_strings(path, rows(report, "lnkstrings"), info, has_icon_block)
    check_blocks(path, report, sections, info)
    check_items(path, report, items)
    checked["links"] += 1


def main():
    dump = sys.argv[1]
    root = corpus_dir()
    if not shutil.which("lnkinfo"):
        print("SKIP: lnkinfo is not installed (scripts/setup.sh installs liblnk-utils)")
        sys.exit(SKIP)
    paths = []
    for sub in ("lnk", "malformed"):
        folder = os.path.join(root, sub)
        if os.path.isdir(folder):
            paths += [os.path.join(folder, f) for f in sorted(os.listdir(folder))
                      if f.lower().endswith(".lnk")]
    for path in paths:
        check(dump, path)
    for f in failures:
        print("FAIL", f)
    print(", ".join(f"{n} {what}" for what, n in checked.items()))
    if not paths:
        print("SKIP: no .lnk file in the corpus")
        sys.exit(SKIP)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
