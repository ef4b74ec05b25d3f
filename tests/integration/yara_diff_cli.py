#!/usr/bin/env python3
"""--yara against the yara command-line tool over the corpus, with rules written here:
the same rules, tags, strings, offsets and lengths. A rules file that does not compile
gives the compiler's message with file and line and is left out while the others run;
compiled rules are refused. Then --diff on the command line: a file with itself, two
different files, exit statuses as diff(1), and its JSON."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from corpus_common import SKIP, corpus_dir, manifest

DUMP = sys.argv[1]
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def run(*args):
    return subprocess.run([DUMP, *args], capture_output=True, text=True, timeout=300)


RULES = {
    "headers.yar": r'''
rule mz_at_start : exe header {
    strings:
        $mz = "MZ"
    condition:
        $mz at 0
}

rule section_names : pe {
    strings:
        $text = ".text"
        $rdata = ".rdata"
        $rsrc = ".rsrc" ascii wide
    condition:
        any of them
}
''',
    "code.yar": r'''
import "pe"

rule dll_names {
    strings:
        $dll = /[A-Za-z0-9_]{3,16}\.dll/ nocase
        $kernel = "kernel32" nocase ascii wide
    condition:
        any of them
}

rule indirect_calls : code {
    strings:
        $call = { FF 15 ?? ?? ?? ?? }
        $jump = { FF 25 ?? ?? ?? ?? }
    condition:
        #call > 2 or $jump
}

rule pe_dll {
    condition:
        pe.is_pe and pe.characteristics & pe.DLL
}
''',
}
BROKEN = "rule broken {\n    strings:\n        $a = \"x\"\n    condition:\n        $b\n}\n"


def yara_cli(rule_files, path):
    """(rule, tags, identifier, offset, length) of every match yara prints."""
    out = subprocess.run(["yara", "-s", "-L", "-g", "-w", *rule_files, path],
                         capture_output=True, text=True, errors="replace", timeout=300)
    found, rule, tags = set(), None, ""
    for line in out.stdout.splitlines():
        m = re.match(r"^0x([0-9a-f]+):(\d+):(\$\w*):", line)
        if m and rule:
            found.add((rule, tags, m.group(3), int(m.group(1), 16), int(m.group(2))))
            continue
        m = re.match(r"^(\w+) \[([^\]]*)\] ", line)
        if m:
            rule, tags = m.group(1), m.group(2)
            found.add((rule, tags, "", -1, -1))
    return found


def ours(rules, path):
    r = run("--yara", rules, "--json", path)
    if r.returncode != 0:
        return None
    found = set()
    for m in json.loads(r.stdout)["matches"]:
        tags = ",".join(m["tags"])
        found.add((m["rule"], tags, "", -1, -1))
        for s in m["strings"]:
            check(f"{path}: a string's range is its offset and length",
                  s["range"] == [s["offset"], s["length"]])
            found.add((m["rule"], tags, s["identifier"], s["offset"], s["length"]))
    return found


root = corpus_dir()
if not shutil.which("yara"):
    print("SKIP: the yara command-line tool is not installed (scripts/setup.sh installs it)")
    sys.exit(SKIP)

with tempfile.TemporaryDirectory() as tmp:
    rules_dir = os.path.join(tmp, "rules")
    os.makedirs(rules_dir)
    for name, text in RULES.items():
        with open(os.path.join(rules_dir, name), "w") as f:
            f.write(text)
    rule_files = sorted(os.path.join(rules_dir, n) for n in RULES)

    # Every PE, NE, LE/LX and ELF file of the corpus: the same matches as yara.
    compared = matched = 0
    for entry in manifest(root):
        if entry["format"] in ("RES", "LNK", "OTHER", "DOS"):
            continue
        path = os.path.join(root, entry["relpath"])
        mine, theirs = ours(rules_dir, path), yara_cli(rule_files, path)
        compared += 1
        matched += bool(theirs)
        if mine is None:
            check(f"{path}: --yara runs", False)
            continue
        check(f"{path}: the matches of yara (only ours {sorted(mine - theirs)[:3]}, "
              f"only yara's {sorted(theirs - mine)[:3]})", mine == theirs)
    check(f"files compared with yara ({compared}, {matched} with matches)",
          compared >= 20 and matched >= 20)

    sample = os.path.join(root, "pe", "wine32_notepad.exe")
    # The text output: a header line, then one line per string match.
    r = run("--yara", os.path.join(rules_dir, "code.yar"), sample)
    lines = r.stdout.splitlines()
    check("--yara text: header line", r.returncode == 0 and lines[0] == "rule\ttags\tstring\toffset\tlength")
    check("--yara text: a string match per line",
          any(re.match(r"^indirect_calls\tcode\t\$call\t0x[0-9A-F]+\t6$", l) for l in lines))

    # A rules file that does not compile: its message with file and line, left out
    # while the others run; the exit status tells that a rules file was left out.
    broken = os.path.join(rules_dir, "broken.yar")
    with open(broken, "w") as f:
        f.write(BROKEN)
    # The line yara's own compiler names.
    theirs = subprocess.run(["yara", broken, sample], capture_output=True, text=True).stderr
    line = int(re.search(r"\((\d+)\): undefined string", theirs).group(1))
    r = run("--yara", rules_dir, "--json", sample)
    check("a broken rules file: exit status 1", r.returncode == 1)
    check(f"a broken rules file: the compiler's message with file and line ({r.stderr!r})",
          re.search(re.escape(broken) + rf"\({line}\): error: undefined string \"\$b\"", r.stderr)
          is not None)
    report = json.loads(r.stdout) if r.stdout else {}
    check("a broken rules file: the others run",
          report.get("rules") == rule_files and any(m["rule"] == "mz_at_start" for m in report["matches"]))
    check("a broken rules file: its problem in the JSON",
          any(p["file"] == broken and p["line"] == line and not p["warning"] for p in report.get("problems", [])))
    os.remove(broken)

    # Compiled rules are refused, whatever their name.
    compiled = os.path.join(tmp, "compiled.yar")
    subprocess.run(["yarac", rule_files[0], compiled], check=True, capture_output=True)
    r = run("--yara", compiled, sample)
    check("compiled rules are refused", r.returncode == 1 and "compiled rules" in r.stderr
          and r.stdout.splitlines() == ["rule\ttags\tstring\toffset\tlength"])
    check("--yara needs rules", run("--yara").returncode == 2)
    check("a missing rules folder is said", "no such file or folder" in run("--yara", os.path.join(tmp, "none"), sample).stderr)

    # --diff: exit statuses as diff(1) and the JSON.
    other = os.path.join(root, "pe", "wine32_wordpad.exe")
    r = run("--diff", sample, sample)
    check("--diff of a file with itself: exit 0, only the header line",
          r.returncode == 0 and r.stdout == "change\tstructure\trow\tcolumn\ta\ta ranges\tb\tb ranges\n")
    r = run("--diff", sample, other)
    check("--diff of two files: exit 1", r.returncode == 1 and len(r.stdout.splitlines()) > 10)
    r = run("--diff", "--json", sample, other)
    report = json.loads(r.stdout) if r.returncode == 1 else {}
    check("--diff --json: both files and the differences",
          report.get("a") == sample and report.get("b") == other and report.get("same") is False)
    changes = {d["change"] for d in report.get("differences", [])}
    check("--diff --json: added, removed and changed", changes == {"added", "removed", "changed"})
    check("--diff --json: a side the file lacks is null",
          all((d["a"] is None) == (d["change"] == "added") and (d["b"] is None) == (d["change"] == "removed")
              for d in report.get("differences", [])))
    check("--diff --json: ranges are [offset, length]",
          all(len(r) == 2 for d in report.get("differences", []) for s in (d["a"], d["b"]) if s
              for r in s["ranges"]))
    r = run("--diff", "--json", sample, sample)
    check("--diff --json of a file with itself", r.returncode == 0 and json.loads(r.stdout)["same"] is True
          and json.loads(r.stdout)["differences"] == [])
    check("--diff with a file that cannot be loaded: exit 2",
          run("--diff", sample, os.path.join(tmp, "missing.exe")).returncode == 2)
    check("--diff takes two files", run("--diff", sample).returncode == 2
          and run("--diff", sample, sample, sample).returncode == 2)
    check("--diff with another output is bad usage", run("--diff", "--view", "dos", sample, sample).returncode == 2)

print("yara and diff command line:", "ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
