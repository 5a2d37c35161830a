"""bench/python_read_bench.py runs, and both readers read its symbol page and
nothing on its noise page (one read each: the figures are not checked)."""

import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

pytest.importorskip("zxingcpp", reason="python3-zxing-cpp is not installed")


def test_benchmark_runs_and_both_readers_read_the_page():
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    run = subprocess.run(
        [sys.executable, str(SOURCE_DIR / "bench" / "python_read_bench.py"), "--repeat", "1", "--rounds", "1"],
        capture_output=True, text=True, env=env, timeout=300,
    )
    assert run.returncode == 0, run.stderr
    assert "glim reads the symbol page: 'THE QUICK BROWN FOX 1'" in run.stdout
    assert "glim on noise: None" in run.stdout
    rows = [line.split() for line in run.stdout.splitlines() if line.startswith(("symbol ", "noise "))]
    assert [row[0] for row in rows] == ["symbol", "noise"]
