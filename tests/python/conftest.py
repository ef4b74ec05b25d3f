"""What the tests of the Python module share: the module from the build folder
(PYTHONPATH), ostrel-dump beside it (OSTREL_DUMP) and the corpus."""
import csv
import os
import re
import shutil
import subprocess

import pytest


@pytest.fixture(scope="session")
def dump():
    path = os.environ.get("OSTREL_DUMP")
    if not path or not os.path.exists(path):
        pytest.skip("OSTREL_DUMP does not name ostrel-dump")
    return path


@pytest.fixture(scope="session")
def corpus():
    path = os.environ.get("OSTREL_CORPUS") or os.environ.get("OSTREL_CORPUS_DEFAULT") or ""
    manifest = os.path.join(path, "MANIFEST.tsv")
    if not os.path.isfile(manifest):
        pytest.skip(f"no corpus at {path!r} (set OSTREL_CORPUS)")
    with open(manifest, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    return [(row, os.path.join(path, row["relpath"])) for row in rows]


@pytest.fixture(scope="session")
def corpus_files(corpus):
    return [path for _, path in corpus]


@pytest.fixture(scope="session")
def corpus_copy(corpus, tmp_path_factory):
    """The corpus files copied into a folder of the test's own, for the scans that
    take a while: what other processes do to the shared files (their extended
    attributes show as streams) cannot come between the two sides."""
    root = tmp_path_factory.mktemp("corpus")
    copies = []
    for row, path in corpus:
        copy = root / row["relpath"]
        copy.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(path, copy)
        copies.append(str(copy))
    return copies


def dump_output(dump, *args):
    return subprocess.run([dump, *args], capture_output=True, check=False, timeout=600).stdout


# The file-system times of the "file" view change whenever a file is read (as in
# scripts/dump-digests.py); everything else of two reports must be the same bytes.
_TIMES = re.compile(r'(\["Date (?:Create|Last Access|Last Write)")((?:,"[^"]*")+)\]')


def without_times(text):
    return _TIMES.sub(lambda m: m.group(1) + ',"<time>"]', text)


def assert_same_lines(got, want):
    """Equal texts, or the first line that differs and where."""
    if got == want:
        return
    for n, (g, w) in enumerate(zip(got.splitlines(), want.splitlines())):
        if g != w:
            at = next(i for i in range(min(len(g), len(w)) + 1) if i == min(len(g), len(w))
                      or g[i] != w[i])
            raise AssertionError(f"line {n + 1} differs at {at}: ours ...{g[max(0, at - 200):at + 80]!r}"
                                 f" dump ...{w[max(0, at - 200):at + 80]!r}")
    raise AssertionError(f"{len(got.splitlines())} lines != {len(want.splitlines())} lines")
