#!/usr/bin/env python3
"""The Authenticode node against osslsigncode: a corpus PE file signed with a
throw-away key and certificate reads "valid" with its signer, and the same file with
one byte of a section changed reads "digest mismatch"; osslsigncode's own check
agrees on both, and the digest the signature holds is the one osslsigncode reports."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from corpus_common import SKIP, corpus_dir, manifest

PE_CODE = 17744
SIGNER = "Ostrel Test Signer"


def dump(tool, path):
    proc = subprocess.run([tool, "--json", path], capture_output=True, timeout=120, check=True)
    report = json.loads(proc.stdout)
    view = report["views"].get("authenticode") or {}
    rows = (view.get("list") or {}).get("rows", [])
    return {r[0]: r[1] for r in rows if len(r) >= 2}, report


def verify(path, cert):
    proc = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", path],
                          capture_output=True, text=True, timeout=120)
    out = proc.stdout + proc.stderr
    current = re.search(r"Current message digest\s*:\s*([0-9A-Fa-f]+)", out)
    return proc.returncode, out, current.group(1).lower() if current else None


def main():
    tool = sys.argv[1]
    for needed in ("osslsigncode", "openssl"):
        if not shutil.which(needed):
            print(f"SKIP: {needed} is not installed (scripts/setup.sh installs it)")
            return SKIP
    root = corpus_dir()
    work = tempfile.mkdtemp(prefix="ostrel-sign-")
    try:
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-out", cert, "-days", "30", "-subj", f"/CN={SIGNER}/O=Ostrel Tests"],
                       capture_output=True, check=True, timeout=120)
        # The first well-formed, unsigned corpus program osslsigncode signs.
        signed = os.path.join(work, "signed.exe")
        source = None
        for row in manifest(root):
            rel = row["relpath"]
            path = os.path.join(root, rel)
            if int(row["code"]) != PE_CODE or rel.startswith("malformed/") or \
                    os.path.getsize(path) > 4 << 20:
                continue
            rows, _ = dump(tool, path)
            if rows:
                continue
            if os.path.exists(signed):
                os.remove(signed)
            proc = subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key,
                                   "-h", "sha256", "-in", path, "-out", signed],
                                  capture_output=True, timeout=120)
            if proc.returncode == 0:
                source = rel
                break
        if source is None:
            print("SKIP: no corpus program that osslsigncode signs")
            return SKIP
        failures = []
        rows, report = dump(tool, signed)
        code, out, current = verify(signed, cert)
        if rows.get("Signature") != "valid":
            failures.append(f"signed: Signature {rows.get('Signature')!r}, want 'valid'")
        if SIGNER not in rows.get("Signer", ""):
            failures.append(f"signed: Signer {rows.get('Signer')!r} does not name {SIGNER!r}")
        if rows.get("Digest Algorithm") != "sha256":
            failures.append(f"signed: Digest Algorithm {rows.get('Digest Algorithm')!r}")
        if code != 0 or "MISMATCH" in out:
            failures.append(f"signed: osslsigncode verify disagrees (exit {code}):\n{out}")
        if current is None or rows.get("Signed Digest") != current:
            failures.append(f"signed: Signed Digest {rows.get('Signed Digest')!r} != "
                            f"osslsigncode's {current!r}")
        # One byte in the middle of the first section with raw data, changed.
        entropy = (report["views"]["entropy"].get("list") or {}).get("rows", [])
        section = next(r for r in entropy if not r[0].startswith("(") and int(r[2]) > 0)
        at = int(section[1], 16) + int(section[2]) // 2
        with open(signed, "rb") as f:
            data = bytearray(f.read())
        data[at] ^= 0xFF
        changed = os.path.join(work, "changed.exe")
        with open(changed, "wb") as f:
            f.write(data)
        rows, _ = dump(tool, changed)
        code, out, _ = verify(changed, cert)
        if rows.get("Signature") != "digest mismatch":
            failures.append(f"changed: Signature {rows.get('Signature')!r}, want 'digest mismatch'")
        if code == 0 and "MISMATCH" not in out:
            failures.append(f"changed: osslsigncode verify accepts the changed file:\n{out}")
        for f in failures:
            print("FAIL", f)
        print(f"{source} signed and changed at 0x{at:X}; {len(failures)} failures")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
