"""Scans a list of files on a Dask cluster: ``python3 -m ostrel.dask SCHEDULER LIST
OUT.jsonl``.

SCHEDULER is a Dask scheduler's address ("tcp://host:8786", "tls://host:8786") or
``local`` (a cluster of one worker process per core on this machine); LIST a file of
names, one per line (``-`` for standard input). The names are cut into partitions,
each partition is analysed by :func:`ostrel.scan` on a worker, and OUT.jsonl gets one
JSON line per file in the order of the list, as ``ostrel-dump --jsonl`` writes them.
The workers must see the files under the same names and import ostrel.

A Dask scheduler runs whatever code its clients send: use it only on a trusted
network, or with TLS (``--tls-ca-file``, ``--tls-cert``, ``--tls-key``; the scheduler
and workers started with the same options, see ``dask scheduler --help``).
"""
from __future__ import annotations

import argparse
import collections
import os
import sys
from typing import Iterator, List


def scan_partition(names: List[str], load_limit: int = 0) -> str:
    """The JSON lines of one partition, run on a worker."""
    import ostrel
    return "".join(ostrel.scan(names, jobs=1, load_limit=load_limit or None))


def _partitions(lines, size: int) -> Iterator[List[str]]:
    part = []
    for line in lines:
        name = line.rstrip("\n").rstrip("\r")
        if not name:
            continue
        part.append(name)
        if len(part) == size:
            yield part
            part = []
    if part:
        yield part


def _client(args):
    from dask.distributed import Client, LocalCluster
    if args.scheduler == "local":
        workers = args.workers or os.cpu_count() or 1
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        return Client(cluster), workers
    security = None
    if args.tls_ca_file or args.tls_cert or args.tls_key:
        from distributed.security import Security
        security = Security(tls_ca_file=args.tls_ca_file, tls_client_cert=args.tls_cert,
                            tls_client_key=args.tls_key, require_encryption=True)
    client = Client(args.scheduler, security=security)
    workers = max(1, sum(w.get("nthreads", 1)
                         for w in client.scheduler_info()["workers"].values()))
    return client, workers


def run(args) -> int:
    stream = sys.stdin if args.list == "-" else open(args.list, encoding="utf-8",
                                                     errors="surrogateescape")
    client, workers = _client(args)
    # At most two partitions per worker thread are in flight: the list may be
    # longer than memory holds.
    window = 2 * workers
    pending = collections.deque()
    with client, open(args.out, "w", encoding="utf-8") as out:
        for part in _partitions(stream, args.partition):
            pending.append(client.submit(scan_partition, part, args.load_limit or 0,
                                         pure=False))
            if len(pending) >= window:
                out.write(pending.popleft().result())
        while pending:
            out.write(pending.popleft().result())
    if stream is not sys.stdin:
        stream.close()
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m ostrel.dask",
        description="Scan the files named in LIST on a Dask cluster into OUT.jsonl, one "
                    "JSON line per file in the list's order (as ostrel-dump --jsonl). A "
                    "Dask scheduler runs whatever its clients send: use one only on a "
                    "trusted network or with TLS.")
    parser.add_argument("scheduler", help="scheduler address, or 'local'")
    parser.add_argument("list", help="file of names, one per line ('-': standard input)")
    parser.add_argument("out", help="the JSON lines written")
    parser.add_argument("--partition", type=int, default=64,
                        help="names per task (default 64)")
    parser.add_argument("--workers", type=int, default=0,
                        help="worker processes of a local cluster (default: the cores)")
    parser.add_argument("--load-limit", type=int, default=0,
                        help="as ostrel-dump --load-limit")
    parser.add_argument("--tls-ca-file", help="CA certificate of the cluster (TLS)")
    parser.add_argument("--tls-cert", help="this client's certificate (TLS)")
    parser.add_argument("--tls-key", help="this client's private key (TLS)")
    args = parser.parse_args(argv)
    if args.partition < 1:
        parser.error("--partition is at least 1")
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
