"""examples/python/dask_batch.py on a LocalCluster of two worker processes
over 200 generated images, record for record against glimsa --json; and the
same script joining a running cluster."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import glim
from conftest import SOURCE_DIR, assert_same_as_record, glimsa_json, noise

distributed = pytest.importorskip(
    "distributed", reason="dask.distributed is not installed (Debian's python3-distributed)"
)

SCRIPT = SOURCE_DIR / "examples" / "python" / "dask_batch.py"
TEXTS = ["01234", "HELLO", "glim 2", "AB-1 CD", "987654321", "x" * 9, "Micro QR"]


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    """200 pictures: symbols of varied formats, depths and module sizes, with
    noise pages, pictures without a symbol, and files the reader refuses."""
    folder = tmp_path_factory.mktemp("batch")
    rng = np.random.default_rng(16)
    for index in range(186):
        text = TEXTS[index % len(TEXTS)] + str(index)
        symbol = glim.encode(text[:9])
        module = int(rng.integers(4, 12))
        depth = int(rng.choice([4, 8, 24]))
        (folder / f"symbol-{index:03d}.bmp").write_bytes(symbol.to_bmp(module=module, depth=depth))
    for index in range(4):
        Image.fromarray(noise(100 + index, (240, 320))).save(folder / f"noise-{index}.bmp")
    for index in range(4):
        grey = np.asarray(Image.open(folder / f"symbol-{index:03d}.bmp").convert("L"))
        Image.fromarray(255 - grey).save(folder / f"inverted-{index}.png")
    for index in range(3):
        Image.fromarray(np.full((60, 80), 255 * (index % 2), np.uint8)).save(folder / f"plain-{index}.bmp")
    (folder / "truncated.bmp").write_bytes(glim.encode("1").to_bmp()[:300])
    (folder / "notes.txt").write_text("not a picture\n")
    (folder / "empty.bmp").write_bytes(b"")
    assert len(list(folder.iterdir())) == 200
    return folder


def run_batch(folder, *options):
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    run = subprocess.run(
        [sys.executable, str(SCRIPT), str(folder), *options], capture_output=True, env=env, timeout=600
    )
    assert run.returncode in (0, 121, 122, 1), run.stderr.decode()
    return run, [json.loads(line) for line in run.stdout.decode().splitlines()]


def test_two_workers_give_glimsas_records(glimsa, folder):
    files = sorted(str(path) for path in folder.iterdir())
    expected = glimsa_json(glimsa, files)
    run, records = run_batch(folder, "--workers", "2")
    assert records == expected
    first_failure = next(r["status"] for r in expected if r["status"] != 0)
    assert run.returncode == first_failure


def test_joining_a_running_cluster(folder):
    with distributed.LocalCluster(
        n_workers=1, threads_per_worker=2, processes=True, host="127.0.0.1", dashboard_address=None
    ) as cluster:
        _, records = run_batch(folder, "--scheduler", cluster.scheduler_address)
    files = sorted(str(path) for path in folder.iterdir())
    assert [record["file"] for record in records] == files
    for record in records:
        assert_same_as_record(glim.read_outcome(record["file"]), record)
    assert sum(record["status"] == 0 for record in records) >= 180
