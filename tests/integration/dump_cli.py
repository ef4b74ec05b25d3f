#!/usr/bin/env python3
"""The dump tool's command line: exit codes, the text tree, TSV views, JSON and the
answers to questions, on files made here."""
import json
import os
import resource
import subprocess
import sys
import tempfile

from resource_limits import hostile_ne_resources

DUMP = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([DUMP, *args], capture_output=True, text=True, timeout=60)


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n["children"])


def mz(lfanew, sig=b"", size=0x200):
    b = bytearray(size)
    b[0:2] = b"MZ"
    b[0x3C:0x40] = lfanew.to_bytes(4, "little", signed=True)
    b[lfanew:lfanew + len(sig)] = sig
    return bytes(b)


with tempfile.TemporaryDirectory() as tmp:
    exe = os.path.join(tmp, "a b.exe")
    with open(exe, "wb") as f:
        f.write(mz(0x80, b"NE"))
    big = os.path.join(tmp, "big.bin")
    with open(big, "wb") as f:
        f.truncate(40_000_000)

    r = run(exe)
    check("tree exit 0", r.returncode == 0)
    check("tree lines", r.stdout.splitlines()[:4] == ["file\tFileproperties", "ads\tADS Streams", "  ads1\t::DATA$ ", "dos\tHeader"])

    r = run("--view", "dos", exe)
    lines = r.stdout.splitlines()
    check("view header line", lines[0] == "Info\tValue")
    check("view magic row", "Magic\tNE - Windows or OS/2 1.x segmented new executable" in lines)

    r = run("--view", "nope", exe)
    check("unknown key is bad usage", r.returncode == 2 and "nope" in r.stderr)

    r = run("--json", exe)
    report = json.loads(r.stdout)
    check("json format", report["format"] == {"code": 17742, "name": "NE - Windows or OS/2 1.x segmented new executable"})
    check("json file", report["file"] == exe)
    check("json empty group view", report["views"]["ads"] == {"list": None})
    check("json stream hex", report["views"]["ads1"]["hex"]["size"] == 0x200)

    r = run("--hex", "ads1", exe)
    lines = r.stdout.splitlines()
    check("hex dump rows", len(lines) == 0x20 and lines[0].startswith("0000000000  4D 5A 00") and lines[0].endswith("MZ.............."))

    # Where a byte lies: the innermost structure, as TSV or JSON; none in the DOS stub.
    r = run("--where", "0x3C", exe)
    check("where tsv", r.returncode == 0 and r.stdout.splitlines() == [
        "offset\tkey\trow\tstart\tlength\tpath",
        "0x3C\tdos\t2\t0x3C\t4\tDOS Header \u203a Offset To Next Header"])
    r = run("--where", "61", "--json", exe)
    check("where json", json.loads(r.stdout) == {
        "file": exe, "offset": 61, "location": {
            "key": "dos", "row": 2, "range": [60, 4],
            "path": "DOS Header \u203a Offset To Next Header"}})
    check("where in the DOS stub", json.loads(run("--where", "0x50", "--json", exe).stdout)["location"]["path"]
          == "File Layout \u203a DOS Stub")
    check("where past the file", json.loads(run("--where", "0x1000", "--json", exe).stdout)["location"] is None)
    r = run("--where", "0", "--json", os.path.join(tmp, "missing.exe"))
    check("where of a file not loaded", r.returncode == 1 and json.loads(r.stdout)["error"] == "File not found!")
    check("where needs an offset", run("--where", "0x3Q", exe).returncode == 2)
    check("where goes alone", run("--where", "0", "--view", "dos", exe).returncode == 2)

    r = run(os.path.join(tmp, "missing.exe"))
    check("missing file exit 1", r.returncode == 1 and "File not found!" in r.stderr)
    r = run("--json", os.path.join(tmp, "missing.exe"))
    check("missing file json", r.returncode == 1 and json.loads(r.stdout)["messages"][0]["icon"] == "warning")

    r = run("--json", big)
    report = json.loads(r.stdout)
    check("40MB question answered yes by default", r.returncode == 0 and report["messages"][0]["answer"] == "yes")
    check("40MB question text", report["messages"][0]["text"] == "File ist bigger then 40MB!\r\nLoad first 40MB?")
    check("loaded size", ["Filesize", "38.1 MB"] in report["views"]["file"]["list"]["rows"])
    r = run("--json", "--no", big)
    check("--no declines", r.returncode == 1 and json.loads(r.stdout)["messages"][0]["answer"] == "no")

    # Batch use: several files, folders, one JSON object per line, errors in line.
    sub = os.path.join(tmp, "sub")
    os.mkdir(sub)
    with open(os.path.join(sub, "b.dll"), "wb") as f:
        f.write(mz(0x80, b"PE\0\0"))
    r = run("--jsonl", "--recursive", tmp, os.path.join(tmp, "missing.exe"))
    objects = [json.loads(line) for line in r.stdout.splitlines()]
    check("jsonl exit 1 when one file fails", r.returncode == 1)
    check("jsonl one object per file", [os.path.basename(o["file"]) for o in objects] == ["missing.exe", "a b.exe", "big.bin", "b.dll"])
    check("jsonl error object", objects[0]["error"] == "File not found!" and objects[0]["tree"] == [])
    check("jsonl scan goes on", objects[3]["format"]["code"] == 17744 and "error" not in objects[3])
    # Names from a list (a file, or stdin as "-"), new-line or NUL separated, on any
    # number of threads: the same lines in the same order as from the command line.
    names = [os.path.join(tmp, "missing.exe"), exe, os.path.join(sub, "b.dll")] * 7
    expected = run("--jsonl", *names).stdout
    listing = os.path.join(tmp, "list.txt")
    with open(listing, "w") as f:
        f.write("\n".join(names) + "\r\n\n")  # a CR before the last new line, a blank line
    for args, stdin in [(["--files-from", listing], None),
                        (["--files-from", "-", "--jobs", "1"], "\n".join(names)),
                        (["-0", "-", "--jobs", "3"], "\0".join(names) + "\0"),
                        (["--jobs", "16", "--files-from", listing], None)]:
        r = subprocess.run([DUMP, "--jsonl", *args], input=stdin, capture_output=True,
                           text=True, timeout=60)
        check(f"list of names {args}", r.stdout == expected and r.returncode == 1)
    r = subprocess.run([DUMP, "-"], input=exe + "\n", capture_output=True, text=True, timeout=60)
    check("tree of listed names", r.stdout.startswith("==> " + exe) and r.returncode == 0)
    check("an unreadable list", run("--jsonl", "--files-from", os.path.join(tmp, "nope")).returncode == 1)
    check("--jobs needs a number", run("--jobs", "0", exe).returncode == 2
          and run("--jobs", "x", exe).returncode == 2)
    # However many names come, only a bounded number of reports is held: the peak
    # memory of a scan of 4,000 names stays near that of 200.
    def peak_kb(count):
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        # (A sanitizer build would keep freed memory in quarantine.)
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "quarantine_size_mb=0"]))
        subprocess.run([DUMP, "--jsonl", "-"], input="\n".join([exe] * count), env=env,
                       stdout=subprocess.DEVNULL, text=True, timeout=120)
        return max(before, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
    small, large = peak_kb(200), peak_kb(4000)
    check(f"a long scan holds no more reports ({small} KB, {large} KB)", large < small + 8192)
    r = run("--view", "dos", exe, os.path.join(sub, "b.dll"))
    check("several files get headers", r.stdout.count("==> ") == 2 and r.returncode == 0)
    check("--extract takes one file", run("--extract", tmp, exe, exe).returncode == 2)
    check("--extract-managed takes one file",
          run("--extract-managed", tmp, exe, exe).returncode == 2)
    check("--extract-managed is an output of its own",
          run("--extract-managed", tmp, "--json", exe).returncode == 2)
    r = run("--extract-managed", os.path.join(tmp, "managed"), exe)
    check("--extract-managed of a file without metadata writes nothing",
          r.returncode == 0 and r.stdout == "" and os.listdir(os.path.join(tmp, "managed")) == [])
    check("--recursive needs a folder", run("--recursive", exe).returncode == 2)

    # A report has a limit: thousands of resources sharing 64 KB of text would fill
    # gigabytes. The views past it are left out, and the report says so.
    shared = os.path.join(tmp, "shared.exe")
    with open(shared, "wb") as f:
        f.write(hostile_ne_resources())
    r = run("--json", shared)
    report = json.loads(r.stdout)
    truncated = report.get("truncated", {})
    check("report limit: exit 0", r.returncode == 0)
    check("report limit: truncated member",
          truncated.get("viewLimit") == 8 * 2**20 + 8 * os.path.getsize(shared)
          and truncated.get("omittedViews") == len(list(walk(report["tree"]))) - len(report["views"]))
    check("report limit: views within it", len(r.stdout) < 2 * truncated.get("viewLimit", 0))
    check("report limit: said on stderr", "leaves out the views of" in r.stderr)
    r = run("--where", "0x3C", "--json", shared)
    check("where in a file of shared resources", r.returncode == 0
          and json.loads(r.stdout)["location"]["key"] == "dos")
    check("report limit: small files are whole", "truncated" not in json.loads(run("--json", exe).stdout))

    # --find: every offset of a pattern ("NE" at 0x80 of the NE stub), TSV or JSON.
    r = run("--find", "4E 45", exe)
    check("--find TSV", r.returncode == 0 and r.stdout == "offset\trva\tsection\n0x80\t\t\n")
    r = run("--find", "4D ?? 00", "--json", exe)
    found = json.loads(r.stdout) if r.returncode == 0 else {}
    check("--find JSON", found.get("pattern") == "4D ?? 00" and found.get("more") is False
          and found.get("matches") == [{"offset": 0, "rva": None, "section": ""}])
    check("--find-text in either case",
          run("-i", "--find-text", "ne", exe).stdout.splitlines()[1:] == ["0x80\t\t"])
    check("--find-utf16 finds nothing in 8-bit text",
          run("--find-utf16", "NE", exe).stdout == "offset\trva\tsection\n")
    r = run("--find", "4E4", exe)
    check("--find: a bad pattern is bad usage",
          r.returncode == 2 and "odd number of hex digits" in r.stderr)
    check("--find takes one file", run("--find", "4E", exe, exe).returncode == 2)
    check("--find and --view do not combine", run("--find", "4E", "--view", "dos", exe).returncode == 2)

    # --view KEY --format: the list through the exporters (bytes: CSV lines end in CR LF).
    r = subprocess.run([DUMP, "--view", "dos", "--format", "csv", exe], capture_output=True, timeout=60)
    check("--format csv", r.returncode == 0 and r.stdout.startswith(b"Info,Value\r\n")
          and b"\r\nMagic,NE - Windows or OS/2 1.x segmented new executable\r\n" in r.stdout)
    r = run("--view", "dos", "--format", "json", exe)
    rows = json.loads(r.stdout).get("list", []) if r.returncode == 0 else []
    check("--format json", rows and list(rows[0].keys()) == ["Info", "Value"]
          and {"Info": "Magic", "Value": "NE - Windows or OS/2 1.x segmented new executable"} in rows)
    check("--format tsv is --view's layout", run("--view", "dos", "--format", "tsv", exe).stdout
          == run("--view", "dos", exe).stdout)
    check("--format needs --view", run("--format", "csv", exe).returncode == 2)
    check("--format needs a known name", run("--view", "dos", "--format", "xml", exe).returncode == 2)

    check("no file is bad usage", run().returncode == 2)
    check("unknown option is bad usage", run("--frobnicate", exe).returncode == 2)
    check("--help", run("--help").returncode == 0)
    check("--version", run("--version").stdout.startswith("ostrel-dump "))

# A scan reports each file as --json does on its own, whichever file the same worker
# read before it: the resource viewer's language caption is not carried over.
corpus = os.environ.get("OSTREL_CORPUS",
                        os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "corpus"))
before = os.path.join(corpus, "pe", "wine32_fsutil.exe")
res = os.path.join(corpus, "res", "doublecmd_deb.res")
if os.path.isfile(before) and os.path.isfile(res):
    alone = json.loads(run("--json", res).stdout)
    after = json.loads(run("--jsonl", "--jobs", "1", before, res).stdout.splitlines()[-1])
    check("a scan's report does not depend on the file before it",
          alone["views"]["nIconr1"] == after["views"]["nIconr1"])
else:
    print("SKIP the scan-order check: no corpus at", corpus)

print("dump command line:", "ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
