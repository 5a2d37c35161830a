#!/usr/bin/env python3
"""Reads every image in a folder on a Dask cluster, one JSON line per image.

    dask_batch.py FOLDER [--scheduler ADDRESS] [--workers N] [--timeout SECONDS]

The files of FOLDER (not its subfolders), in name order, become a dask.bag
mapped over glim.read_outcome. Each line is the record glimsa --json writes
for the same file: file, status, and on success text, bytes, version, level,
corrected, used_percent, the slice that read it and the second chance
that did, if one did; on failure message.

Without --scheduler the script starts a dask.distributed LocalCluster of N
worker processes (one thread each) on this machine, bound to 127.0.0.1. With
--scheduler it joins the cluster of that scheduler (started with `dask
scheduler`, its workers with `dask worker ADDRESS`). Every worker needs
Python with glim and dask.distributed installed, and must see FOLDER at the
same path as this machine (a shared file system): start each worker with the
environment's own Python,

    /path/to/env/bin/python -m distributed.cli.dask_worker ADDRESS

Before any image is read, every worker is asked to import glim; a worker
that cannot, a scheduler that does not answer, or a cluster without workers
ends the run within --timeout seconds (default 60) with one line on
standard error that says so, and exit status 69.

The exit status is otherwise 0 when every image read, else the status of the
first that did not, as glimsa's.
"""

import argparse
import concurrent.futures
import json
import math
import os
import sys

import dask.bag
from dask.distributed import Client, LocalCluster

import glim


def json_record(file: str, result: glim.Result) -> dict:
    """glimsa's --json record of `result`, read from `file`."""
    record = {"file": file, "status": result.status}
    if result.status != 0:
        record["message"] = result.message
        return record
    record.update(
        text=result.text,
        bytes=result.bytes.hex(),
        version=f"M{result.version}",
        level=result.level,
        corrected=result.corrected,
        used_percent=result.used_percent,
    )
    record["slice"] = result.slice
    record["pass"] = result.pass_name
    # Where the symbol lies, with glimsa's two decimals.
    hundredths = lambda value: math.floor(abs(value) * 100 + 0.5) / 100 * (-1 if value < 0 else 1)
    located = result.corners is not None
    record["corners"] = [[hundredths(x), hundredths(y)] for x, y in result.corners] if located else None
    record["angle"] = hundredths(result.angle) if located else None
    record["module_px"] = hundredths(result.module_px) if located else None
    record.update(mirrored=result.mirrored, inverted=result.inverted, mask=result.mask)
    return record


def read_record(file: str) -> dict:
    """Runs on a worker: one image read, its record."""
    return json_record(file, glim.read_outcome(file))


def folder_images(folder: str) -> list:
    names = sorted(
        name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name))
    )
    return [os.path.join(folder, name) for name in names]


# The exit status of a cluster that cannot read (EX_UNAVAILABLE of sysexits.h).
CLUSTER_UNUSABLE = 69


class ClusterUnusable(Exception):
    """The cluster cannot read the images; the text says why and what to do."""


def worker_glim() -> dict:
    """Runs on each worker: its Python and the glim it imports, or why not.
    Imports glim itself, so that it reaches a worker that lacks the module."""
    import sys as worker_sys

    try:
        import glim as module
    except Exception as error:  # ImportError, or a glim whose extension does not load
        return {"python": worker_sys.executable, "error": f"{type(error).__name__}: {error}"}
    return {"python": worker_sys.executable, "glim": getattr(module, "__file__", "?")}


def check_workers(client: Client, timeout: float) -> None:
    """Raises ClusterUnusable unless every worker answers and imports glim
    within `timeout` seconds."""
    start_worker = f"{sys.executable} -m distributed.cli.dask_worker {client.scheduler.address}"
    try:
        client.wait_for_workers(1, timeout=timeout)
    except (TimeoutError, OSError) as error:
        raise ClusterUnusable(f"no worker joined the cluster within {timeout:g} s ({error}); "
                              f"start one with: {start_worker}") from None
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as waiter:
        asked = waiter.submit(client.run, worker_glim, on_error="return")
        try:
            answers = asked.result(timeout=timeout)
        except concurrent.futures.TimeoutError:
            raise ClusterUnusable(f"the workers did not answer within {timeout:g} s") from None
    for worker, answer in sorted(answers.items()):
        if isinstance(answer, BaseException):
            raise ClusterUnusable(f"the worker {worker} failed to run Python code: {answer!r}")
        if "error" in answer:
            raise ClusterUnusable(
                f"the worker {worker} cannot import glim ({answer['error']}); its Python is "
                f"{answer['python']}. Start the workers with the Python that has glim and "
                f"dask.distributed, for example: {start_worker}")


def read_folder(folder: str, client: Client, partitions: int) -> list:
    files = folder_images(folder)
    if not files:
        return []
    bag = dask.bag.from_sequence(files, npartitions=min(len(files), partitions))
    return bag.map(read_record).compute()


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", help="the folder whose files are read")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="join the cluster of this scheduler (tcp://host:port)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="worker processes of the local cluster (default: the processors)")
    parser.add_argument("--timeout", type=float, default=60.0, metavar="SECONDS",
                        help="how long to wait for the scheduler and the workers (default 60)")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.folder):
        parser.error(f"{args.folder} is not a folder")
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    if args.timeout <= 0:
        parser.error("--timeout must be more than 0")

    try:
        if args.scheduler:
            try:
                client = Client(args.scheduler, timeout=args.timeout)
            except (TimeoutError, OSError) as error:
                raise ClusterUnusable(f"no scheduler answers at {args.scheduler} ({error})") from None
            with client:
                check_workers(client, args.timeout)
                workers = max(1, len(client.scheduler_info()["workers"]))
                records = read_folder(args.folder, client, 4 * workers)
        else:
            with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                              host="127.0.0.1", dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                check_workers(client, args.timeout)
                records = read_folder(args.folder, client, 4 * args.workers)
    except ClusterUnusable as problem:
        print(f"{os.path.basename(sys.argv[0])}: {problem}", file=sys.stderr, flush=True)
        return CLUSTER_UNUSABLE

    out = sys.stdout
    for record in records:
        out.write(json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n")
    out.flush()
    failed = [record["status"] for record in records if record["status"] != 0]
    return min(failed[0], 255) if failed else 0


if __name__ == "__main__":
    sys.exit(main())
