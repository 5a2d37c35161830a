"""examples/python/dask_batch.py on a LocalCluster of two worker processes
over 200 generated images, record for record against glimsa --json; the same
script joining a running cluster; and a cluster it cannot use: workers
without glim, a scheduler that does not answer."""

import json
import os
import subprocess
import sys
import time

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


def test_workers_without_glim_stop_the_run_with_a_clear_message(folder, tmp_path):
    """A cluster whose workers run a Python without glim: one line that says
    so and how to start them, within the timeout, instead of a hang."""
    bare = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    if subprocess.run([sys.executable, "-c", "import glim"], env=bare, cwd=tmp_path,
                      capture_output=True).returncode == 0:
        pytest.skip("glim is importable without PYTHONPATH here, so every worker has it")
    address_file = tmp_path / "scheduler.json"
    started = []
    try:
        started.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
             "--no-dashboard", "--scheduler-file", str(address_file)],
            env=bare, cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 60
        while not address_file.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        assert address_file.exists(), "the scheduler did not start"
        address = json.loads(address_file.read_text())["address"]
        started.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1",
             "--no-dashboard"],
            env=bare, cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        began = time.monotonic()
        env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
        run = subprocess.run([sys.executable, str(SCRIPT), str(folder), "--scheduler", address,
                              "--timeout", "30"], capture_output=True, env=env, timeout=120)
        assert time.monotonic() - began < 90
    finally:
        for process in reversed(started):
            process.terminate()
        for process in started:
            process.wait(timeout=30)
    assert run.returncode == 69, run.stderr.decode()
    assert run.stdout == b""
    lines = run.stderr.decode().splitlines()
    assert len(lines) == 1, lines
    assert "cannot import glim (ModuleNotFoundError" in lines[0]
    assert f"-m distributed.cli.dask_worker {address}" in lines[0]


def test_a_scheduler_that_does_not_answer_stops_the_run(folder):
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    began = time.monotonic()
    run = subprocess.run([sys.executable, str(SCRIPT), str(folder), "--scheduler", "tcp://127.0.0.1:9",
                          "--timeout", "3"], capture_output=True, env=env, timeout=120)
    assert time.monotonic() - began < 60
    assert run.returncode == 69
    assert "no scheduler answers at tcp://127.0.0.1:9" in run.stderr.decode()
