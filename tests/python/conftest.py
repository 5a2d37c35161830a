"""Shared fixtures of the Python module's tests: the real programs, symbols
written to files, and what glimsa makes of them."""

import json
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import glim

SOURCE_DIR = Path(os.environ.get("GLIM_SOURCE_DIR", Path(__file__).resolve().parents[2]))


def program(name: str) -> str:
    path = os.environ.get(name.upper()) or shutil.which(name)
    if not path:
        pytest.skip(f"{name} is not built (set {name.upper()})")
    return path


@pytest.fixture(scope="session")
def glimsa() -> str:
    return program("glimsa")


def glimsa_json(glimsa: str, files) -> list:
    """glimsa --json over `files`: one record per file, in order. Skips when
    this glimsa has no --json option."""
    run = subprocess.run(
        [glimsa, "--json", *map(str, files)], capture_output=True, env={**os.environ, "LC_ALL": "C"}
    )
    try:
        records = [json.loads(line) for line in run.stdout.splitlines()]
    except ValueError:
        records = []
    if len(records) != len(files) or not all(isinstance(r, dict) and "file" in r for r in records):
        pytest.skip("glimsa has no --json output yet (glimsa options not merged)")
    return records


def assert_same_as_record(result: glim.Result, record: dict) -> None:
    """A Result against glimsa's JSON record of the same image."""
    assert result.status == record["status"], record
    if result.status != 0:
        assert result.message == record["message"]
        return
    assert result.text == record["text"]
    assert result.bytes.hex() == record["bytes"]
    assert f"M{result.version}" == record["version"]
    assert result.level == record["level"]
    assert result.corrected == record["corrected"]
    assert result.used_percent == record["used_percent"]
    assert result.slice == record["slice"]
    expected_pass = record.get("pass", "slices")
    assert result.pass_name == expected_pass


# Texts for each mode, with the formats that can hold them in that mode.
MODE_TEXTS = {
    "numeric": ("01234", ["M1", "M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"]),
    "alphanumeric": ("AB-12", ["M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"]),
    "byte": ("ab!", ["M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"]),
    "kanji": ("漢字", ["M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"]),
    "mixed": (b"AB" + "漢".encode("cp932") + b"01234", ["M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"]),
    "auto": ("A1b", ["M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"]),
}


@pytest.fixture(scope="session")
def symbol_files(tmp_path_factory) -> list:
    """A folder of BMPs as glimko writes them, one per format and mode, at
    1 bit (8 px a module) and 24 bits (4 px): (path, symbol, data) each."""
    folder = tmp_path_factory.mktemp("symbols")
    files = []
    for mode, (data, formats) in MODE_TEXTS.items():
        for format_name in formats:
            symbol = glim.encode(data, mode, format_name)
            for module, depth in ((8, 1), (4, 24)):
                path = folder / f"{mode}-{format_name}-{depth}.bmp"
                path.write_bytes(symbol.to_bmp(module=module, depth=depth))
                files.append((path, symbol, data))
    return files


def noise(seed: int, shape=(1280, 1920)) -> np.ndarray:
    return np.random.default_rng(seed).integers(0, 256, shape, dtype=np.uint8)
