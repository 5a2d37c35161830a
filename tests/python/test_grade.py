"""glim.grade against pictures of known quality, and glimsa --grade's JSON
for the same files."""

import json
import subprocess

import numpy as np
import pytest

import glim


def symbol_pixels(dark: int = 0, module: int = 12) -> np.ndarray:
    """A plain M3-M symbol, grey, dark modules at `dark`."""
    png = glim.encode("GRADE", format="M3-M", plain=True).to_png(module=module, depth=8)
    result = glim.grade(png)
    assert result.way == "graded"
    from PIL import Image
    import io

    grey = np.array(Image.open(io.BytesIO(png)).convert("L"))
    return np.where(grey < 128, dark, 255).astype(np.uint8)


def test_a_plain_symbol_grades_a_on_every_parameter_whatever_the_input_kind(tmp_path):
    png = glim.encode("12345", format="M2-L", plain=True).to_png(module=12)
    path = tmp_path / "s.png"
    path.write_bytes(png)
    for image in (png, path, str(path), symbol_pixels()):
        g = glim.grade(image)
        assert g and g.way == "graded" and g.overall == 4, image if isinstance(image, str) else type(image)
        assert set(g.parameters) == set(glim.GRADE_PARAMETERS)
        assert all(grade == 4 for _, grade in g.parameters.values())


def test_contrast_and_calibration_move_the_contrast_grade():
    pixels = symbol_pixels(dark=140)
    g = glim.grade(pixels)
    value, grade = g.parameters["symbol_contrast"]
    assert abs(value - 45.1) < 0.6 and grade == 2 and g.overall == 2
    calibrated = glim.grade(pixels, white=255, black=140)
    assert calibrated.parameters["symbol_contrast"] == (pytest.approx(100, abs=0.5), 4)


def test_the_picture_is_a_png_and_an_unread_image_grades_f():
    g = glim.grade(symbol_pixels(), picture=True)
    assert g.picture[:8] == b"\x89PNG\r\n\x1a\n"
    blank = glim.grade(np.full((100, 100), 255, np.uint8), picture=True)
    assert not blank and blank.way == "not read" and blank.overall == 0 and blank.picture is None
    assert blank.parameters["decode"] == (None, 0)
    assert glim.Grade.letter(3.4) == "B" and glim.Grade.letter(0.4) == "F"


@pytest.mark.parametrize(
    "kwargs, error",
    [({"aperture": 0.05}, ValueError), ({"aperture": "big"}, TypeError),
     ({"white": 300}, ValueError), ({"black": 1.5}, TypeError)],
)
def test_bad_settings_are_refused(kwargs, error):
    with pytest.raises(error):
        glim.grade(symbol_pixels(), **kwargs)


def test_glimsa_grade_json_agrees_with_the_module(glimsa, tmp_path):
    png = glim.encode("GRADE", format="M3-M", plain=True).to_png(module=12)
    path = tmp_path / "s.png"
    path.write_bytes(png)
    run = subprocess.run([glimsa, "--grade", "--json", str(path), str(path)], capture_output=True,
                         text=True, check=True)
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    assert len(lines) == 3 and lines[2] == {"scans": 2, "symbol_grade": "A",
                                            "symbol_grade_numeric": 4.0}
    module = glim.grade(path)
    for name, (value, grade) in module.parameters.items():
        assert lines[0][name]["grade_numeric"] == grade
        assert lines[0][name]["value"] == pytest.approx(value, rel=1e-3, abs=1e-3)


def test_glimsa_grade_refuses_bad_settings_and_grades_an_unread_file_f(glimsa, tmp_path):
    png = tmp_path / "s.png"
    png.write_bytes(glim.encode("GRADE", format="M3-M", plain=True).to_png(module=12))
    for args, message in ((["--aperture", "3"], "--aperture takes"),
                          (["--white", "256"], "--white and --black take"),
                          (["--grade-image", str(tmp_path / "g.png"), str(png)], "takes one image")):
        run = subprocess.run([glimsa, "--grade", *args, str(png)], capture_output=True, text=True)
        assert run.returncode == 101 and message in run.stderr and run.stdout == "", args
    run = subprocess.run([glimsa, "--grade", str(tmp_path / "none.png")], capture_output=True,
                         text=True)
    assert run.returncode == 121
    assert run.stdout.splitlines()[0].split() == ["decode", "-", "F", "0.0"]
    assert run.stdout.splitlines()[-1].split() == ["overall", "F", "0.0"]
    picture = tmp_path / "g.png"
    run = subprocess.run([glimsa, "--grade", "--grade-image", str(picture), str(png)],
                         capture_output=True, text=True)
    assert run.returncode == 0 and picture.read_bytes()[:4] == b"\x89PNG"
