"""glimko's names, options and outputs, run on real files: names beside the
numbers, options anywhere, --quiet and --verbose, standard output as a file,
the mask, border, colours, dpi and millimetre sizes in every file, EPS and
PDF rendered by Ghostscript against the BMP; and the same choices through
the Python module."""

import io
import os
import re
import shutil
import struct
import subprocess

import pytest

import glim
from conftest import program

Image = pytest.importorskip("PIL.Image")

ENV = {**os.environ, "LC_ALL": "C.UTF-8"}


@pytest.fixture(scope="module")
def glimko() -> str:
    return program("glimko")


def run(glimko, *args, cwd=None):
    return subprocess.run([glimko, *args], capture_output=True, env=ENV, cwd=cwd)


def written(glimko, tmp_path, name, *args) -> bytes:
    """The file glimko writes under `name` for `args` (the name last)."""
    done = run(glimko, *args, str(tmp_path / name))
    assert done.returncode == 0, done.stderr
    return (tmp_path / name).read_bytes()


def pixels(data: bytes):
    return Image.open(io.BytesIO(data))


# Names beside the numbers, in any letter case.
@pytest.mark.parametrize(
    "named, numbered, text",
    [
        (("numeric", "M1"), ("0", "0"), "*01234"),
        (("alnum", "m2-l"), ("1", "1"), "*AB-12"),
        (("Alphanumeric", "M2-M"), ("1", "2"), "*AB"),
        (("BYTE", "M3-M"), ("2", "4"), "*Hello"),
        (("kanji", "m4-q"), ("3", "7"), "*漢字"),
        (("mixed", "AUTO"), ("4", "auto"), "*Micro 1234"),
        (("byte", "m4-L"), ("2", "5"), "*hi"),
    ],
)
def test_names_mean_what_the_numbers_mean(glimko, tmp_path, named, numbered, text):
    assert written(glimko, tmp_path, "n.bmp", *named, text) == written(glimko, tmp_path, "d.bmp", *numbered, text)


def test_unknown_names_are_refused_with_the_words(glimko, tmp_path):
    done = run(glimko, "numerik", "auto", "*1", str(tmp_path / "x.bmp"))
    assert done.returncode == 101
    assert b"the mode must be 0 to 4 or a mode's name" in done.stderr
    done = run(glimko, "auto", "M5-L", "*1", str(tmp_path / "x.bmp"))
    assert done.returncode == 101
    assert b"the format must be 0 to 7, a format's name or auto" in done.stderr


# Options anywhere; -- ends them.
def test_options_after_and_between_the_arguments(glimko, tmp_path):
    first = written(glimko, tmp_path, "a.png", "--plain", "--border", "2", "2", "5", "*hi")
    done = run(glimko, "2", "--border", "2", "5", "*hi", str(tmp_path / "b.png"), "--plain")
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "b.png").read_bytes() == first


def test_double_dash_makes_a_dash_name_an_argument(glimko, tmp_path):
    (tmp_path / "-data.txt").write_bytes(b"01234")
    done = run(glimko, "-q", "0", "0", "--", "-data.txt", "s.bmp", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "s.bmp").read_bytes()[:2] == b"BM"


# --quiet and --verbose.
def test_quiet_says_nothing_on_success_and_one_line_on_failure(glimko, tmp_path):
    done = run(glimko, "-q", "auto", "auto", "*hello", str(tmp_path / "q.png"))
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    done = run(glimko, "--quiet", "0", "0", "*0123456789", str(tmp_path / "q.bmp"))
    assert done.returncode == 3 and done.stdout == b""
    assert done.stderr.count(b"\n") == 1 and b"(status 3)" in done.stderr


def test_verbose_names_segments_format_mask_and_sizes(glimko, tmp_path):
    done = run(glimko, "--verbose", "--mask", "1", "auto", "auto", "*ABC12345678", str(tmp_path / "v.bmp"), "5")
    out = done.stdout.decode()
    assert "segments: alphanumeric 3, numeric 8" in out
    assert re.search(r"format: M3-M, 15x15 modules, mask 1, \d+ of \d+ data bits", out)
    assert "picture: 115 pixels wide, 5 a module, border 4 modules" in out
    # The mend: mixed mode's own split fits no format; the shortest does.
    done = run(glimko, "--verbose", "4", "auto", "*https://ex.am/q", str(tmp_path / "m.png"))
    assert done.returncode == 0
    assert b"segments: byte 15 (the shortest split" in done.stdout


def test_auto_mode_makes_a_smaller_symbol_than_mixed(glimko, tmp_path):
    def fmt(mode, text):
        done = run(glimko, "--verbose", mode, "auto", "*" + text, str(tmp_path / "f.bmp"))
        return re.search(rb"format: (\S+),", done.stdout).group(1)

    assert fmt("mixed", "Micro QR test") == b"M4-L"
    assert fmt("auto", "Micro QR test") == b"M4-M"


# Standard output as a file.
@pytest.mark.parametrize("kind", ["bmp", "png", "svg", "eps", "pdf"])
def test_standard_output_carries_the_file_alone(glimko, tmp_path, kind):
    named = written(glimko, tmp_path, f"s.{kind}", "--plain", "auto", "auto", "*hello")
    quiet = run(glimko, "-q", "--plain", "--type", kind, "auto", "auto", "*hello", "-")
    assert (quiet.returncode, quiet.stderr) == (0, b"")
    assert quiet.stdout == named
    told = run(glimko, "--plain", "auto", "auto", "*hello", "-", "--type", kind.upper())
    assert told.stdout == named
    assert b"success" in told.stderr  # the console lines went to standard error


def test_standard_output_is_png_by_default(glimko):
    done = run(glimko, "-q", "auto", "auto", "*hello", "-")
    assert done.stdout[:8] == b"\x89PNG\r\n\x1a\n"


def test_foreign_picture_suffixes_warn_and_stay_bmp(glimko, tmp_path):
    for name in ("x.jpg", "x.GIF", "x.tiff", "x.webp"):
        done = run(glimko, "auto", "auto", "*1", str(tmp_path / name))
        assert done.returncode == 0
        assert b"warning" in done.stderr and b"BMP file" in done.stderr
        assert (tmp_path / name).read_bytes()[:2] == b"BM"


# The look: mask, border, colours, dpi, millimetres.
def test_the_mask_is_the_one_asked_for(glimko, tmp_path):
    files = set()
    for mask in range(4):
        data = written(glimko, tmp_path, f"m{mask}.bmp", "--mask", str(mask), "byte", "M3-L", "*Mask")
        symbol = glim.encode("Mask", "byte", "M3-L", mask=mask, plain=False)
        # Symbol.mask is read back from the format information drawn.
        assert symbol.mask == mask
        assert symbol.to_bmp() == data
        assert glim.read(data).text == "Mask"
        files.add(data)
    assert len(files) == 4
    assert run(glimko, "--mask", "4", "0", "0", "*1", str(tmp_path / "x.bmp")).returncode == 101


@pytest.mark.parametrize("border", [0, 1, 2, 7])
def test_the_border_in_pixels(glimko, tmp_path, border):
    done = run(glimko, "--plain", "--border", str(border), "0", "0", "*1", str(tmp_path / "b.bmp"), "3")
    assert done.returncode == 0
    assert (b"warning" in done.stderr) == (border < 2)
    picture = pixels((tmp_path / "b.bmp").read_bytes())
    assert picture.size == ((11 + 2 * border) * 3,) * 2
    # The finder's corner module is dark right after the border.
    assert picture.convert("RGB").getpixel((border * 3, border * 3)) == (0, 0, 0)
    if border > 0:
        assert picture.convert("RGB").getpixel((border * 3 - 1, border * 3)) == (255, 255, 255)


def test_colours_in_the_pixels_of_every_format(glimko, tmp_path):
    look = ["--plain", "--fg", "#112233", "--bg", "#FFEEDD"]
    for kind in ("bmp", "png"):
        picture = pixels(written(glimko, tmp_path, f"c.{kind}", *look, "0", "0", "*1")).convert("RGB")
        assert picture.getpixel((0, 0)) == (255, 238, 221)
        assert picture.getpixel((16, 16)) == (17, 34, 51)  # the finder's corner
    svg = written(glimko, tmp_path, "c.svg", *look, "0", "0", "*1").decode()
    assert 'fill="#ffeedd"' in svg and 'fill="#112233"' in svg
    eps = written(glimko, tmp_path, "c.eps", *look, "0", "0", "*1").decode()
    assert "1 0.9333 0.8667 setrgbcolor" in eps and "0.06667 0.1333 0.2 setrgbcolor" in eps
    pdf = written(glimko, tmp_path, "c.pdf", *look, "0", "0", "*1")
    assert b"0.06667 0.1333 0.2 rg" in pdf
    # Alpha where the file holds it.
    alpha = ["--plain", "--fg", "#11223340", "--bg", "#ffeedd00"]
    picture = pixels(written(glimko, tmp_path, "a.png", *alpha, "0", "0", "*1"))
    assert picture.mode == "RGBA"
    assert picture.getpixel((0, 0)) == (255, 238, 221, 0)
    assert picture.getpixel((16, 16)) == (17, 34, 51, 0x40)
    svg = written(glimko, tmp_path, "a.svg", *alpha, "0", "0", "*1").decode()
    assert 'fill="#ffeedd" fill-opacity="0"' in svg
    assert run(glimko, "--fg", "red", "0", "0", "*1", str(tmp_path / "x.bmp")).returncode == 101


def test_dpi_in_every_file(glimko, tmp_path):
    args = ["--plain", "--dpi", "300", "0", "0", "*1"]
    width = (11 + 8) * 4  # pixels
    bmp = written(glimko, tmp_path, "d.bmp", *args)
    assert struct.unpack_from("<ii", bmp, 38) == (11811, 11811)
    assert round(pixels(written(glimko, tmp_path, "d.png", *args)).info["dpi"][0]) == 300
    svg = written(glimko, tmp_path, "d.svg", *args).decode()
    assert f'width="{width * 25.4 / 300:.4g}mm"' in svg
    eps = written(glimko, tmp_path, "d.eps", *args).decode()
    assert f"%%HiResBoundingBox: 0 0 {width * 72 / 300:.4f} {width * 72 / 300:.4f}" in eps
    pdf = written(glimko, tmp_path, "d.pdf", *args)
    assert f"/MediaBox [0 0 {width * 72 / 300:.4f} {width * 72 / 300:.4f}]".encode() in pdf
    # No dpi: no resolution recorded.
    assert struct.unpack_from("<ii", written(glimko, tmp_path, "n.bmp", "0", "0", "*1"), 38) == (0, 0)


def test_mm_chooses_the_module_size(glimko, tmp_path):
    # 20 mm at 300 dpi over 19 modules: 12.4 pixels a module, taken as 12.
    picture = pixels(written(glimko, tmp_path, "w.png", "--plain", "--mm", "20", "--dpi", "300", "0", "0", "*1"))
    assert picture.size == (19 * 12, 19 * 12)
    assert round(picture.info["dpi"][0]) == 300
    done = run(glimko, "--mm", "500", "0", "0", "*1", str(tmp_path / "x.png"))
    assert done.returncode == 101 and b"module size" in done.stderr


@pytest.mark.skipif(shutil.which("gs") is None, reason="Ghostscript is not installed")
@pytest.mark.parametrize(
    "args, size",
    [
        (["--plain", "auto", "auto", "*Micro QR test"], []),
        (["auto", "auto", "*Micro QR test"], []),
        (["--border", "2", "--fg", "#204060", "--bg", "#f0e0d0", "0", "0", "*12345"], ["5"]),
        (["kanji", "auto", "*漢字"], ["7"]),
    ],
)
def test_eps_and_pdf_render_as_the_bmp(glimko, tmp_path, args, size):
    done = run(glimko, *args, str(tmp_path / "r.bmp"), *size)
    assert done.returncode == 0
    bmp = pixels((tmp_path / "r.bmp").read_bytes()).convert("RGB")
    for kind in ("eps", "pdf"):
        done = run(glimko, *args, str(tmp_path / f"r.{kind}"), *size)
        assert done.returncode == 0
        crop = ["-dEPSCrop"] if kind == "eps" else []
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72", *crop,
                        f"-sOutputFile={tmp_path / 'r.ppm'}", str(tmp_path / f"r.{kind}")], check=True)
        drawn = Image.open(tmp_path / "r.ppm").convert("RGB")
        assert drawn.size == bmp.size, kind
        assert drawn.tobytes() == bmp.tobytes(), kind


# The Python module takes the same choices.
def test_python_defaults_to_the_plain_smallest_symbol(glimko, tmp_path):
    symbol = glim.encode("Micro QR test")
    assert symbol.plain and symbol.format == "M4-M"
    assert symbol.to_png() == written(glimko, tmp_path, "p.png", "--plain", "auto", "auto", "*Micro QR test")
    assert glim.encode("https://ex.am/q", "mixed").format == "M4-L"  # the mend


def test_python_look_matches_glimko(glimko, tmp_path):
    symbol = glim.encode("01234", "numeric", "M2-L", mask=2, border=3, dark="#112233", light="#ffeedd80", dpi=600)
    args = ["--plain", "--mask", "2", "--border", "3", "--fg", "#112233", "--bg", "#ffeedd80", "--dpi", "600",
            "0", "1", "*01234"]
    assert symbol.to_png() == written(glimko, tmp_path, "l.png", *args)
    assert symbol.to_svg() == written(glimko, tmp_path, "l.svg", *args)
    assert symbol.to_eps() == written(glimko, tmp_path, "l.eps", *args)
    assert symbol.to_pdf() == written(glimko, tmp_path, "l.pdf", *args)
    with pytest.raises(glim.WriteError):
        glim.encode("1", mask=4)
    with pytest.raises(glim.WriteError):
        glim.encode("1", dark="black")
