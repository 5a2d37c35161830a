#!/usr/bin/env python3
"""Reads every image in a folder on a Dask cluster, one JSON line per image.

    dask_batch.py FOLDER [--scheduler ADDRESS] [--workers N]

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
same path as this machine (a shared file system).

The exit status is 0 when every image read, else the status of the first
that did not, as glimsa's.
"""

import argparse
import json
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
    # The slice loop's reads name no pass; a second chance names itself.
    if result.pass_name != "slices":
        record["pass"] = result.pass_name
    return record


def read_record(file: str) -> dict:
    """Runs on a worker: one image read, its record."""
    return json_record(file, glim.read_outcome(file))


def folder_images(folder: str) -> list:
    names = sorted(
        name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name))
    )
    return [os.path.join(folder, name) for name in names]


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
    args = parser.parse_args(argv)
    if not os.path.isdir(args.folder):
        parser.error(f"{args.folder} is not a folder")
    if args.workers < 1:
        parser.error("--workers must be at least 1")

    if args.scheduler:
        with Client(args.scheduler) as client:
            workers = max(1, len(client.scheduler_info()["workers"]))
            records = read_folder(args.folder, client, 4 * workers)
    else:
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          host="127.0.0.1", dashboard_address=None) as cluster, \
                Client(cluster) as client:
            records = read_folder(args.folder, client, 4 * args.workers)

    out = sys.stdout
    for record in records:
        out.write(json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n")
    out.flush()
    failed = [record["status"] for record in records if record["status"] != 0]
    return min(failed[0], 255) if failed else 0


if __name__ == "__main__":
    sys.exit(main())
