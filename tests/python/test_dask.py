"""A scan on a Dask cluster of two worker processes writes what ostrel-dump --jsonl
writes for the same list."""
import os
import subprocess
import sys

import pytest

from conftest import assert_same_lines, dump_output, without_times

pytest.importorskip("dask.distributed")


def test_local_cluster_equals_jsonl(dump, corpus_copy, tmp_path):
    files = corpus_copy + ["/no/such/file"]
    listing = tmp_path / "list.txt"
    listing.write_text("".join(f + "\n" for f in files))
    out = tmp_path / "out.jsonl"
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    subprocess.run([sys.executable, "-m", "ostrel.dask", "local", str(listing), str(out),
                    "--workers", "2", "--partition", "7"], check=True, env=env, timeout=900)
    want = dump_output(dump, "--jsonl", "--files-from", str(listing))
    assert_same_lines(without_times(out.read_text(encoding="utf-8")),
                      without_times(want.decode("utf-8")))
