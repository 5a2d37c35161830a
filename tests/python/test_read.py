"""glim.read over every kind of image argument, its errors, and its results
against the real glimsa on the same files."""

import io
import os
import pathlib
import subprocess

import numpy as np
import pytest
from PIL import Image

import glim
from conftest import assert_same_as_record, glimsa_json, noise

TEXT = "HELLO WORLD"


@pytest.fixture(scope="module")
def bmp24(tmp_path_factory):
    path = tmp_path_factory.mktemp("read") / "hello.bmp"
    path.write_bytes(glim.encode(TEXT, format="M3-M").to_bmp(module=5))
    return path


@pytest.fixture(scope="module")
def expected(bmp24):
    return glim.read(bmp24)


def rgba_on_transparent(rgb):
    """The light pixels fully transparent black: only alpha composited on
    white makes them light again."""
    dark = rgb[..., 0] < 128
    rgba = np.zeros(rgb.shape[:2] + (4,), np.uint8)
    rgba[..., 3] = np.where(dark, 255, 0)
    return rgba


def encoded_as(pil, kind, **options) -> bytes:
    out = io.BytesIO()
    pil.save(out, kind, **options)
    return out.getvalue()


def image_arguments(path: pathlib.Path):
    data = path.read_bytes()
    pil = Image.open(path)
    rgb = np.asarray(pil.convert("RGB"))
    grey = np.asarray(pil.convert("L"))
    return {
        "str path": str(path),
        "PathLike": path,
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "PNG bytes": encoded_as(pil, "PNG"),
        "JPEG bytes": encoded_as(pil.convert("RGB"), "JPEG", quality=95),
        "PGM bytes": encoded_as(pil.convert("L"), "PPM"),
        "grey array": grey,
        "RGB array": rgb,
        "RGBA array": np.dstack([rgb, np.full(grey.shape, 255, np.uint8)]),
        "RGBA on transparent": rgba_on_transparent(rgb),
        "Fortran-order grey": np.asfortranarray(grey),
        "strided RGB (every other column of a wider copy)": np.repeat(rgb, 2, axis=1)[:, ::2],
        "flipped twice": rgb[::-1, ::-1][::-1, ::-1],
        "RGB channels of an RGBA buffer": np.dstack([rgb, grey])[..., :3],
        "Pillow RGB": pil.convert("RGB"),
        "Pillow L": pil.convert("L"),
        "Pillow RGBA": pil.convert("RGBA"),
        "Pillow P": pil.convert("P"),
        "Pillow LA": pil.convert("LA"),
        "Pillow 1": pil.convert("1"),
        "Pillow I;16": pil.convert("L").convert("I;16"),
    }


def test_every_kind_of_image_argument_reads_the_same(bmp24, expected):
    assert expected.text == TEXT
    for name, image in image_arguments(bmp24).items():
        result = glim.read(image)
        assert result is not None, name
        summary = (result.text, result.bytes, result.format, result.corrected, result.used_percent)
        assert summary == (TEXT, TEXT.encode(), "M3-M", 0, expected.used_percent), name


def test_one_bit_pictures_read_in_one_slice_as_glimsa_reads_them(tmp_path):
    path = tmp_path / "one-bit.bmp"
    path.write_bytes(glim.encode(TEXT).to_bmp(module=8, depth=1))
    from_file = glim.read(path)
    assert from_file.pass_name == "slices"
    assert glim.read(Image.open(path)) == from_file


def test_a_flipped_array_reads_as_its_flipped_picture():
    symbol = glim.encode("01234", format="M1")
    rgb = np.asarray(Image.open(io.BytesIO(symbol.to_bmp(module=6))).convert("RGB"))
    # Turned by a half turn through negative strides: the reader takes turned symbols.
    assert glim.read(rgb[::-1, ::-1]).text == "01234"


@pytest.mark.parametrize(
    "image",
    [
        noise(1),
        noise(2, (1280, 1920, 3)),
        np.zeros((1280, 1920), np.uint8) + 255,
        np.zeros((600, 800), np.uint8),
    ],
    ids=["grey noise", "RGB noise", "white page", "black page"],
)
def test_no_symbol_gives_none(image):
    assert glim.read(image) is None
    outcome = glim.read_outcome(image)
    assert not outcome and 1 <= outcome.status <= 31 and outcome.pass_name is None
    assert outcome.text == "" and outcome.bytes == b""


@pytest.mark.parametrize(
    "make_image,status",
    [
        (lambda tmp: tmp / "missing.bmp", 121),
        (lambda tmp: tmp, 121),
        (lambda tmp: b"GIF89a not a picture the reader takes", 121),
        (lambda tmp: b"", 121),
        (lambda tmp: glim.encode("1").to_bmp()[:-100], 122),
        (lambda tmp: np.zeros((16385, 100), np.uint8), 41),
        (lambda tmp: np.zeros((100, 16385, 3), np.uint8), 41),
        (lambda tmp: np.zeros((0, 0), np.uint8), 41),
        (lambda tmp: np.zeros((4, 100), np.uint8), 43),
    ],
    ids=["missing file", "a folder", "other bytes", "no bytes", "truncated BMP",
         "too high", "too wide", "empty array", "4 rows"],
)
def test_unusable_images_raise_image_error_with_the_readers_status(tmp_path, make_image, status):
    image = make_image(tmp_path)
    with pytest.raises(glim.ImageError) as caught:
        glim.read(image)
    assert caught.value.status == status
    assert caught.value.message == glim.read_outcome(image).message
    assert caught.value.message not in ("unknown status", "success")
    assert str(caught.value).endswith(f"(status {status})")


@pytest.mark.parametrize(
    "call,fragment",
    [
        (lambda: glim.read(42), "image must be a path"),
        (lambda: glim.read([[0, 1], [1, 0]]), "not list"),
        (lambda: glim.read(np.zeros((50, 50))), "dtype uint8, not float64"),
        (lambda: glim.read(np.zeros((50, 50), bool)), "dtype uint8, not bool"),
        (lambda: glim.read(np.zeros((50, 50, 2), np.uint8)), "not shape (50, 50, 2)"),
        (lambda: glim.read(np.zeros(50, np.uint8)), "not shape (50,)"),
        (lambda: glim.read("x.bmp", passes=1), "passes must be a str"),
        (lambda: glim.encode(12345), "data must be str or bytes, not int"),
        (lambda: glim.encode("1", mode=0), "mode must be a str, not int"),
        (lambda: glim.encode("1", plain="yes"), "plain must be a bool"),
        (lambda: glim.encode("1").to_bmp(module="4"), "module must be an int, not str"),
        (lambda: glim.read_many([b""], threads="8"), "threads must be an int or None"),
        (lambda: glim.Symbol(), "made by glim.encode"),
    ],
)
def test_wrong_argument_types_give_a_clear_type_error(call, fragment):
    with pytest.raises(TypeError, match=None) as caught:
        call()
    assert fragment in str(caught.value)


def inverted_symbol() -> np.ndarray:
    symbol = glim.encode("LIGHT ON DARK", format="M4-L")
    grey = np.asarray(Image.open(io.BytesIO(symbol.to_bmp(module=6, depth=8))).convert("L"))
    return 255 - grey


def test_second_chances_run_only_when_asked_and_name_themselves():
    image = inverted_symbol()
    result = glim.read(image)
    assert (result.text, result.pass_name) == ("LIGHT ON DARK", "inverted")
    assert 0 <= result.slice <= 16
    assert glim.read(image, passes="slices") is None
    upright = glim.read(255 - image, passes="slices")
    assert upright.pass_name == "slices"


def test_bad_values_of_the_right_type(tmp_path):
    with pytest.raises(ValueError, match="passes 'some'"):
        glim.read(tmp_path / "x.bmp", passes="some")
    with pytest.raises(ValueError, match="null byte"):
        glim.read("x\0.bmp")
    with pytest.raises(ValueError, match="at least 1"):
        glim.read_many([], threads=0)


@pytest.fixture(scope="module")
def mixed_folder(tmp_path_factory, symbol_files):
    """The symbols of every format and mode, plus pictures nothing reads and
    files the reader refuses."""
    folder = tmp_path_factory.mktemp("mixed")
    files = [path for path, _, _ in symbol_files]
    Image.fromarray(noise(3)).save(folder / "noise.bmp")
    Image.fromarray(inverted_symbol()).save(folder / "inverted.png")
    Image.fromarray(np.full((200, 300), 255, np.uint8)).save(folder / "white.bmp")
    (folder / "truncated.bmp").write_bytes(glim.encode("1").to_bmp()[:200])
    (folder / "text.bmp").write_text("not a picture\n")
    files += [folder / name for name in ("noise.bmp", "inverted.png", "white.bmp", "truncated.bmp", "text.bmp", "absent.bmp")]
    return files


def test_reads_match_glimsa_on_the_same_files(glimsa, mixed_folder):
    # glimsa prints the text, or ?E and the three-digit status.
    env = {**os.environ, "LC_ALL": "C"}
    for path in mixed_folder:
        outcome = glim.read_outcome(path)
        printed = subprocess.run([glimsa, str(path)], capture_output=True, env=env).stdout
        expected = outcome.bytes if outcome.status == 0 else f"?E{outcome.status:03d}".encode()
        assert printed.rstrip(b"\r\n") == expected, path


def test_results_equal_glimsa_json_records(glimsa, mixed_folder):
    records = glimsa_json(glimsa, mixed_folder)
    for path, record in zip(mixed_folder, records):
        assert record["file"] == str(path)
        assert_same_as_record(glim.read_outcome(path), record)


@pytest.mark.parametrize("channels", [1, 3])
def test_arrays_beyond_the_plane_read_reduced_or_in_a_window(bmp24, channels):
    """A phone photo's size as an array: the 5-pixel modules read in the
    reduced picture, and shrunk to 3 pixels on a 6000 x 4000 array (which the
    averaging blurs away) in a full-resolution window, as glimsa reads the
    same picture from a file."""
    symbol = np.asarray(Image.open(bmp24).convert("L"))
    for shape, scale, at in (((3000, 4000), 1, (2400, 3100)), ((4000, 6000), 0.6, (3500, 5000))):
        page = np.full(shape, 255, np.uint8)
        small = symbol if scale == 1 else np.asarray(Image.fromarray(symbol).resize(
            (round(symbol.shape[1] * scale), round(symbol.shape[0] * scale)), Image.NEAREST))
        page[at[0]:at[0] + small.shape[0], at[1]:at[1] + small.shape[1]] = small
        image = page if channels == 1 else np.repeat(page[..., None], 3, axis=2)
        result = glim.read(image)
        assert result is not None and result.text == TEXT, shape


def test_a_nul_byte_is_one_of_the_texts_bytes():
    # segno's symbol of "A\0B": the NUL neither ends the bytes nor the text.
    path = pathlib.Path(__file__).resolve().parent.parent / "data" / "images" / "nul_inside.png"
    result = glim.read(path)
    assert result.bytes == b"A\x00B"
    assert result.text == "A\x00B"
