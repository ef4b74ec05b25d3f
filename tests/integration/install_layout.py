#!/usr/bin/env python3
"""`cmake --install` into a scratch folder: the programs, sigs.dat where the installed
programs find it, the menu entry, icon, MIME package, manual pages, copyright and
changelog files, each valid by the tools that read them (desktop-file-validate,
update-mime-database, man, dpkg-parsechangelog), the package description within
Debian's line length, and the Python package, which imports from where it is installed
and reads the installed sigs.dat. scripts/package.sh checks the .deb itself with
lintian."""
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from dump_limits import run_dump

CMAKE, BUILD, WITH_GUI = sys.argv[1], sys.argv[2], sys.argv[3] == "ON"
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what)
        print("FAIL", what, detail)


def compiler_of(report):
    for view in report["views"].values():
        for row in ((view or {}).get("list") or {}).get("rows", []):
            if row[:1] == ["Compiler"]:
                return row[1]
    return None


with tempfile.TemporaryDirectory() as tmp:
    prefix = os.path.join(tmp, "usr")
    r = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
    check("cmake --install", r.returncode == 0, r.stderr[-500:])
    pages = ["share/man/man1/ostrel-dump.1.gz"] + (["share/man/man1/ostrel.1.gz"] if WITH_GUI else [])
    expected = ["bin/ostrel-dump", "share/ostrel/sigs.dat", "share/mime/packages/ostrel.xml",
                "share/doc/ostrel/copyright", "share/doc/ostrel/changelog.Debian.gz"] + pages
    if WITH_GUI:
        expected += ["bin/ostrel", "share/applications/ostrel.desktop",
                     "share/icons/hicolor/scalable/apps/ostrel.svg"]
    for path in expected:
        check(f"installed {path}", os.path.isfile(os.path.join(prefix, path)))
    check("no sigs.dat in bin", not os.path.exists(os.path.join(prefix, "bin", "sigs.dat")))

    # The installed dump reads share/ostrel/sigs.dat: a PE made here whose entry point holds
    # the bytes of a database entry is named by it.
    dump = os.path.join(prefix, "bin", "ostrel-dump")
    corpus = os.environ.get("OSTREL_CORPUS") or os.environ.get("OSTREL_CORPUS_DEFAULT") or ""
    sample = os.path.join(corpus, "pe", "7za-ia32.exe")
    if os.path.getsize(os.path.join(prefix, "share/ostrel/sigs.dat")) <= 4:
        print("note: the built sigs.dat is empty (no signature source); its lookup is not checked")
    elif os.path.isfile(sample):
        outcome = run_dump(dump, ["--json", sample], timeout=60)
        compiler = compiler_of(json.loads(outcome.stdout)) if outcome.status == 0 else None
        check("installed dump names the compiler from share/ostrel/sigs.dat",
              compiler not in (None, "<unknown>"), f"Compiler: {compiler}")
    else:
        print(f"note: no {sample}; the installed signature lookup is not checked")
    r = subprocess.run([dump, "--version"], capture_output=True, text=True)
    check("installed dump runs", r.returncode == 0 and r.stdout.startswith("ostrel-dump "))

    if WITH_GUI and shutil.which("desktop-file-validate"):
        r = subprocess.run(["desktop-file-validate", os.path.join(prefix, "share/applications/ostrel.desktop")],
                           capture_output=True, text=True)
        check("desktop-file-validate", r.returncode == 0 and not r.stdout.strip(), r.stdout + r.stderr)
    if shutil.which("update-mime-database"):
        mime = os.path.join(prefix, "share/mime")
        r = subprocess.run(["update-mime-database", mime], capture_output=True, text=True,
                           env={**os.environ, "XDG_DATA_DIRS": os.path.join(prefix, "share")})
        check("update-mime-database", r.returncode == 0 and not r.stderr.strip(), r.stderr)
        globs = open(os.path.join(mime, "globs2")).read().splitlines() if r.returncode == 0 else []
        for line in ("50:application/x-ms-module:*.dll", "10:application/x-ms-module:*.1",
                     "50:application/x-ms-compiled-resource:*.res"):
            check(f"MIME glob {line}", line in globs)
    if shutil.which("man"):
        for page in pages:
            r = subprocess.run(["man", "--warnings", "-l", os.path.join(prefix, page)],
                               capture_output=True, text=True, env={**os.environ, "MANWIDTH": "80"})
            text = re.sub(".\b", "", r.stdout)  # no overstrike bold or underline
            check(f"{page} renders without warnings", r.returncode == 0 and not r.stderr.strip(), r.stderr)
            check(f"{page} names its version", re.search(r"Ostrel \d+\.\d+", text), text[-200:])
            if "ostrel-dump" in page:
                check("manual page names every option",
                      all(o in text for o in ("--view", "--hex", "--json", "--jsonl", "--recursive",
                                                   "--extract", "--yes", "--no", "--help", "--version")))

    # The Debian changelog parses and names the version the package gets.
    changelog = os.path.join(prefix, "share/doc/ostrel/changelog.Debian.gz")
    cpack = open(os.path.join(BUILD, "CPackConfig.cmake"), encoding="utf-8").read()
    version = re.search(r'set\(CPACK_PACKAGE_VERSION "([^"]*)"', cpack).group(1)
    release = re.search(r'set\(CPACK_DEBIAN_PACKAGE_RELEASE "([^"]*)"', cpack).group(1)
    if shutil.which("dpkg-parsechangelog") and os.path.isfile(changelog):
        with tempfile.NamedTemporaryFile("wb", suffix=".changelog") as plain:
            plain.write(gzip.open(changelog).read())
            plain.flush()
            r = subprocess.run(["dpkg-parsechangelog", "-l", plain.name, "-S", "Version"],
                               capture_output=True, text=True)
        check("changelog names the package version", r.stdout.strip() == f"{version}-{release}",
              r.stdout + r.stderr)
    # Debian's rule for the long description: lines of at most 80 characters.
    description = re.search(r'set\(CPACK_PACKAGE_DESCRIPTION "((?:[^"\\]|\\.)*)"', cpack).group(1)
    long_lines = [line for line in re.split(r"\n|\\n", description) if len(line) > 80]
    check("package description lines within 80 characters", not long_lines, long_lines)

    # The Python package, where the build made one.
    if os.path.isdir(os.path.join(BUILD, "python", "ostrel")):
        site = os.path.join(prefix, "lib", "python3", "dist-packages")
        check("installed the Python package", os.path.isfile(os.path.join(site, "ostrel", "__init__.py")))
        program = ("import ostrel, sys; a = ostrel.open(sys.argv[1]); "
                   "print(ostrel._SIGNATURES); print(a.format.code)")
        target = sample if os.path.isfile(sample) else dump
        r = subprocess.run(["/usr/bin/python3", "-c", program, target], capture_output=True,
                           text=True, cwd=tmp, env={**os.environ, "PYTHONPATH": site, "HOME": tmp,
                                                    "XDG_DATA_HOME": ""})
        lines = r.stdout.splitlines()
        check("the installed package imports and analyses a file", r.returncode == 0 and len(lines) == 2,
              r.stderr[-500:])
        if len(lines) == 2:
            check("the installed package reads share/ostrel/sigs.dat",
                  lines[0] == os.path.join(prefix, "share", "ostrel", "sigs.dat"), lines[0])

print(f"install layout: {len(failures)} failed")
sys.exit(1 if failures else 0)
