"""Reads on many threads at once, the GIL let go while the reader works, and
the module as documentation: help(glim) and the type stub."""

import ast
import doctest
import pathlib
import pydoc
import sys
import threading
import time

import numpy as np
import pytest
from PIL import Image

import glim
from conftest import noise


@pytest.fixture(scope="module")
def images(symbol_files):
    """Paths, file bytes and arrays of every format and mode, and noise pages."""
    items = []
    for index, (path, _, _) in enumerate(symbol_files):
        kind = index % 3
        if kind == 0:
            items.append(path)
        elif kind == 1:
            items.append(path.read_bytes())
        else:
            items.append(np.asarray(Image.open(path).convert("RGB")))
    items += [noise(seed) for seed in range(4)]
    return items


def test_eight_threads_reading_at_once_give_the_results_of_one(images):
    alone = [glim.read(image) for image in images]
    assert sum(result is not None for result in alone) == len(images) - 4
    results = [None] * 8
    start = threading.Barrier(8)

    def reader(slot):
        start.wait()
        results[slot] = [glim.read(image) for image in images[slot:] + images[:slot]]

    threads = [threading.Thread(target=reader, args=(slot,)) for slot in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for slot in range(8):
        assert results[slot] == alone[slot:] + alone[:slot], slot
    assert glim.read_many(images, threads=8, raise_errors=True) == alone
    assert glim.read_many(iter(images), raise_errors=True) == alone
    outcomes = [glim.read_outcome(image) for image in images]
    assert glim.read_many(images, threads=8) == outcomes


def test_read_many_raises_the_first_image_error_after_all_reads_when_asked():
    with pytest.raises(glim.ImageError) as caught:
        glim.read_many([glim.encode("1").to_bmp(), b"", b"x"], threads=2, raise_errors=True)
    assert caught.value.status == 121


def test_read_many_gives_an_outcome_for_every_item_whatever_fails(tmp_path):
    good = tmp_path / "good.bmp"
    good.write_bytes(glim.encode("GOOD").to_bmp())
    (tmp_path / "notes.txt").write_text("not a picture")
    items = [good, b"", tmp_path / "missing.bmp", 42, np.zeros((4, 100), np.uint8),
             tmp_path / "notes.txt", glim.encode("1").to_bmp(), np.full((60, 60), 255, np.uint8)]
    results = glim.read_many(items * 7, threads=4)
    assert len(results) == 56
    expected = [0, 121, 121, 101, 43, 121, 0, 1]
    assert [result.status for result in results] == expected * 7
    assert [result.text for result in results[:8] if result] == ["GOOD", "1"]
    assert "image must be a path" in results[3].message
    assert results[2].message == "cannot open the image"


def test_image_errors_name_the_file_and_what_stood_in_the_way(tmp_path):
    (tmp_path / "empty.bmp").write_bytes(b"")
    cases = [(tmp_path / "missing.bmp", "no such file"), (tmp_path, "it is a folder"),
             (tmp_path / "empty.bmp", "the file is empty")]
    for path, cause in cases:
        with pytest.raises(glim.ImageError) as caught:
            glim.read(path)
        error = caught.value
        assert (error.file, error.cause, error.status) == (str(path), cause, 121)
        assert str(error) == f"{path}: cannot open the image: {cause} (status 121)"
    with pytest.raises(glim.ImageError) as caught:
        glim.read(b"")
    assert caught.value.file is None and str(caught.value) == "cannot open the image (status 121)"


def test_the_gil_is_released_while_the_reader_works():
    page = noise(7)
    began = time.perf_counter()
    glim.read(page)
    one_read = time.perf_counter() - began
    reads_in_thread = 10
    switch = sys.getswitchinterval()
    sys.setswitchinterval(0.0005)
    try:
        done = threading.Event()

        def reads():
            for _ in range(reads_in_thread):
                glim.read(page)
            done.set()

        thread = threading.Thread(target=reads)
        last = time.perf_counter()
        long_pauses = 0
        thread.start()
        while not done.is_set():
            now = time.perf_counter()
            if now - last > one_read / 2:
                long_pauses += 1
            last = now
        thread.join()
    finally:
        sys.setswitchinterval(switch)
    # Held through a read, the GIL would stop this loop for half a read or
    # more on every one of the thread's reads. Released, a pause that long
    # comes only when the system takes the processor away, which a busy
    # machine (parallel tests) does now and then, so a few are allowed.
    assert long_pauses <= reads_in_thread // 3, (long_pauses, one_read)


def test_help_reads_as_documentation():
    text = pydoc.render_doc(glim, renderer=pydoc.plaintext)
    for name in glim.__all__:
        assert name in text, name
    for fragment in ("Micro QR", "Encodes ``data``", "Reads the Micro QR symbol", "ImageError",
                     "DataTooLong", "to_bmp", "pass_name", "used_percent"):
        assert fragment in text, fragment
    for name in glim.__all__:
        value = getattr(glim, name)
        if callable(value):
            assert value.__doc__ and len(value.__doc__) > 40, name


def test_the_modules_own_example_runs():
    failed, attempted = doctest.testmod(glim)
    assert attempted >= 5 and failed == 0


def test_the_stub_declares_the_public_names():
    stub_path = pathlib.Path(glim.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub_path.read_text())
    declared = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            declared.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            declared.add(node.target.id)
    assert set(glim.__all__) <= declared
    assert (pathlib.Path(glim.__file__).with_name("py.typed")).exists()
    symbol_stub = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Symbol")
    stubbed = {n.name for n in symbol_stub.body if isinstance(n, ast.FunctionDef)}
    public = {n for n in dir(glim.Symbol) if not n.startswith("_")}
    assert public == stubbed
