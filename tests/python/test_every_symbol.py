"""Every symbol on a picture (glimsa --all) and where each lies: pictures of
0, 1, 2 and many symbols laid out at known places, the records parsed and
their corners held against the layout's truth."""

import io
import json
import os
import subprocess

import numpy as np
import pytest
from PIL import Image

import glim


def symbol_picture(text: str, module: int) -> Image.Image:
    """The symbol of `text` without its quiet zone, modules of `module` pixels."""
    symbol = glim.encode(text, border=0)
    return Image.open(io.BytesIO(symbol.to_png(module=module))).convert("L")


def page(layout, size=(640, 480), inverted=False):
    """A white page with each (text, module, x, y, quarter turns) pasted at
    (x, y), and the true corners of each, clockwise on the symbol from the
    finder's outer corner."""
    picture = Image.new("L", size, 255)
    truth = {}
    for text, module, x, y, quarters in layout:
        symbol = symbol_picture(text, module)
        side = symbol.width
        turned = symbol.rotate(-90 * quarters) if quarters else symbol
        picture.paste(turned, (x, y))
        corners = [(x, y), (x + side, y), (x + side, y + side), (x, y + side)]
        # Turned clockwise by quarter turns: the finder's corner moves on.
        truth[text] = corners[quarters:] + corners[:quarters]
    if inverted:
        picture = Image.fromarray(255 - np.asarray(picture))
    return picture, truth


def read_all(glimsa, path, *options):
    run = subprocess.run([glimsa, "--all", *options, str(path)], capture_output=True,
                         env={**os.environ, "LC_ALL": "C"})
    return run


CASES = [
    ("none", []),
    ("one", [("ONE", 4, 100, 100, 0)]),
    ("two", [("LEFT", 4, 40, 60, 0), ("RIGHT", 5, 360, 80, 1)]),
    ("touching", [("AB12", 4, 100, 100, 0), ("CD34", 4, 100 + 68 + 4, 100, 0)]),
    # A crowd whose finders the slice loop pairs across symbols: read in
    # windows.
    (
        "many",
        [(f"N{i}", 3 + i % 4, 20 + 150 * (i % 4), 20 + 150 * (i // 4), i % 4) for i in range(12)],
    ),
]


@pytest.mark.parametrize("name,layout", CASES, ids=["none", "one", "two", "touching", "many"])
def test_every_symbol_once_in_reading_order_at_its_corners(glimsa, tmp_path, name, layout):
    picture, truth = page(layout)
    path = tmp_path / f"{name}.png"
    picture.save(path)
    run = read_all(glimsa, path, "--json")
    records = [json.loads(line) for line in run.stdout.splitlines()]
    if not layout:
        assert run.returncode == 1
        assert [r["status"] for r in records] == [1]
        return
    assert run.returncode == 0, run.stderr
    assert sorted(r["text"] for r in records) == sorted(truth)
    assert [r["index"] for r in records] == list(range(len(records)))
    # Reading order: by rows of centres, then left to right.
    centres = [np.mean(np.array(r["corners"]), axis=0) for r in records]
    for a, b in zip(centres, centres[1:]):
        assert a[1] < b[1] + 20 and (a[1] < b[1] - 20 or a[0] < b[0])
    for record in records:
        module = record["module_px"]
        error = np.abs(np.array(record["corners"]) - np.array(truth[record["text"]])).max()
        # Measured from the symbol's own edges: a tenth of a module at most.
        assert error <= module / 10, (record["text"], record["corners"], truth[record["text"]])
    # The plain and batch forms give the same symbols, a line each.
    plain = read_all(glimsa, path)
    assert plain.stdout.decode().splitlines() == [r["text"] for r in records]
    batch = read_all(glimsa, path, "--batch")
    assert batch.stdout.decode().splitlines() == [f"{path}: {r['text']}" for r in records]


def test_many_images_on_many_threads_come_out_in_the_order_named(glimsa, tmp_path):
    """--all over more images than threads and slots: each image's lines
    together, the images in the order named, as one thread gives them; a
    missing file in the middle keeps its place."""
    paths = []
    for k, (name, layout) in enumerate(CASES * 3):
        picture, _ = page(layout)
        paths.append(tmp_path / f"{k:02d}-{name}.png")
        picture.save(paths[-1])
    paths.insert(5, tmp_path / "missing.png")
    one = subprocess.run([glimsa, "--all", "--batch", "-j", "1", *map(str, paths)],
                         capture_output=True)
    many = subprocess.run([glimsa, "--all", "--batch", "-j", "4", *map(str, paths)],
                          capture_output=True)
    assert many.stdout == one.stdout and many.returncode == one.returncode != 0
    names = [line.split(b":")[0].decode() for line in many.stdout.splitlines()]
    assert sorted(set(names), key=names.index) == [str(p) for p in paths]


def test_the_same_symbol_twice_is_two_symbols_and_one_read_is_one(glimsa, tmp_path):
    picture, _ = page([("SAME", 4, 40, 60, 0)])
    picture.paste(symbol_picture("SAME", 4), (360, 200))
    path = tmp_path / "twice.png"
    picture.save(path)
    records = [json.loads(line) for line in read_all(glimsa, path, "--json").stdout.splitlines()]
    assert [r["text"] for r in records] == ["SAME", "SAME"]
    assert records[0]["corners"][0] == [40.0, 60.0] and records[1]["corners"][0] == [360.0, 200.0]
    # Without --all, one symbol as before.
    one = subprocess.run([glimsa, str(path)], capture_output=True)
    assert one.stdout.decode() == "SAME\n"


def test_light_on_dark_and_mirrored_say_so(glimsa, tmp_path):
    picture, truth = page([("DARK", 4, 100, 100, 0)], inverted=True)
    path = tmp_path / "dark.png"
    picture.save(path)
    result = glim.read(str(path))
    assert result.inverted and not result.mirrored
    assert np.abs(result.corners - np.array(truth["DARK"])).max() <= 0.4
    mirrored = Image.open(path).transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    mirrored = Image.fromarray(255 - np.asarray(mirrored))
    result = glim.read(np.asarray(mirrored))
    assert result.mirrored and result.pass_name == "mirrored"
    # Read mirrored, the corners run anticlockwise on the picture.
    c = result.corners
    cross = (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[1][1] - c[0][1]) * (c[2][0] - c[0][0])
    assert cross < 0
    assert result.mask in (0, 1, 2, 3) and result.angle == pytest.approx(180, abs=1)


def test_read_all_gives_glimsas_symbols_for_every_kind_of_image(glimsa, tmp_path):
    picture, truth = page(CASES[2][1])
    path = tmp_path / "two.png"
    picture.save(path)
    records = [json.loads(line) for line in read_all(glimsa, path, "--json").stdout.splitlines()]
    buffer = io.BytesIO()
    picture.save(buffer, format="PNG")
    for image in (str(path), buffer.getvalue(), np.asarray(picture), picture):
        results = glim.read_all(image)
        assert [r.text for r in results] == [r["text"] for r in records]
        for result, record in zip(results, records):
            assert result.corners.shape == (4, 2)
            assert np.abs(result.corners - np.array(record["corners"])).max() < 0.01
            assert (result.mask, result.pass_name) == (record["mask"], record["pass"])
    assert glim.read_all(np.full((200, 300), 255, np.uint8)) == []
    with pytest.raises(glim.ImageError):
        glim.read_all(b"not a picture")


def test_the_annotated_picture_outlines_what_was_read_and_where_the_reader_stopped(glimsa, tmp_path):
    picture, truth = page([("GOOD", 4, 40, 60, 0), ("LOST", 4, 360, 200, 0)])
    # The second symbol's data blacked out: its finder is found, its data lost.
    pixels = np.asarray(picture).copy()
    pixels[200 + 32 : 200 + 68, 360 + 36 : 360 + 68] = 0
    path = tmp_path / "labels.png"
    Image.fromarray(pixels).save(path)
    annotated = tmp_path / "annotated.png"
    run = read_all(glimsa, path, "--json", "--annotate", str(annotated))
    assert run.returncode == 0, run.stderr
    records = [json.loads(line) for line in run.stdout.splitlines()]
    assert [r["text"] for r in records] == ["GOOD"] and records[0]["annotate_scale"] == 1.0
    drawn = np.asarray(Image.open(annotated).convert("RGB")).astype(int)
    assert drawn.shape[:2] == pixels.shape

    def colour_at(x, y):
        r, g, b = drawn[int(y), int(x)]
        return "green" if g > 150 and r < 80 else "red" if r > 150 and g < 80 else "other"

    # Green along every edge of the symbol read, at the middle of each.
    corners = np.array(records[0]["corners"])
    for k in range(4):
        middle = (corners[k] + corners[(k + 1) % 4]) / 2
        assert colour_at(*middle) == "green", (k, middle)
    # Red round the finder of the symbol that did not read: its 7 x 7 modules.
    finder = np.array([[360, 200], [388, 200], [388, 228], [360, 228]])
    for k in range(4):
        middle = (finder[k] + finder[(k + 1) % 4]) / 2
        assert colour_at(*middle) == "red", (k, middle)
    # Elsewhere the picture as it was.
    assert colour_at(200, 400) == "other" and tuple(drawn[400, 200]) == (255, 255, 255)


def test_a_full_size_qr_code_beside_a_micro_qr_symbol_gives_the_micro_qr_alone(glimsa, tmp_path):
    segno = pytest.importorskip("segno")
    buffer = io.BytesIO()
    segno.make_qr("A FULL SIZE QR CODE, NOT OURS", error="m").save(buffer, kind="png", scale=4, border=0)
    qr = Image.open(io.BytesIO(buffer.getvalue())).convert("L")
    picture, truth = page([("MICRO", 4, 400, 120, 0)])
    picture.paste(qr, (60, 100))
    path = tmp_path / "beside.png"
    picture.save(path)
    records = [json.loads(line) for line in read_all(glimsa, path, "--json").stdout.splitlines()]
    assert [r["text"] for r in records] == ["MICRO"]
    assert np.abs(np.array(records[0]["corners"]) - np.array(truth["MICRO"])).max() <= 2


@pytest.mark.parametrize("module,how", [(4, "window"), (20, "reduced")])
def test_a_large_pictures_corners_are_in_its_own_pixels(tmp_path, module, how):
    picture = Image.new("L", (5000, 3000), 255)
    symbol = symbol_picture("LARGE", module)
    picture.paste(symbol, (3011, 2003))
    side = symbol.width
    truth = np.array([(3011, 2003), (3011 + side, 2003), (3011 + side, 2003 + side), (3011, 2003 + side)])
    path = tmp_path / "large.png"
    picture.save(path)
    result = glim.read(str(path))
    assert result.text == "LARGE"
    # Measured in the picture's own rows, whichever plane the read used.
    assert np.abs(result.corners - truth).max() <= module / 10
    assert result.module_px == pytest.approx(module, rel=0.05)
    assert [r.text for r in glim.read_all(str(path))] == ["LARGE"]


@pytest.mark.parametrize("squash,angle", [(2.2, 30), (2.0, 75), (1.8, 200)])
def test_a_symbol_at_a_steep_slant_is_placed_at_its_corners(squash, angle):
    """A symbol squashed across by `squash` after turning by `angle` degrees,
    as a label seen from low down: read by a pass that fits its grid whole,
    its corners within a module (across the squash) of the true ones, and
    given by read_all as well."""
    module = 8
    symbol = symbol_picture("SLANT 42", module)
    side = symbol.width
    size = (700, 500)
    turn = np.radians(angle)
    # Picture = centre + A (symbol - symbol centre), A squashing x after the turn.
    a = np.array([[1 / squash, 0], [0, 1]]) @ np.array(
        [[np.cos(turn), -np.sin(turn)], [np.sin(turn), np.cos(turn)]])
    centre = np.array(size) / 2
    inverse = np.linalg.inv(a)
    offset = np.array([side / 2, side / 2]) - inverse @ centre
    picture = Image.new("L", (side, side), 255)
    picture.paste(symbol, (0, 0))
    page = picture.transform(size, Image.Transform.AFFINE,
                             data=(*inverse[0], offset[0], *inverse[1], offset[1]),
                             resample=Image.Resampling.BILINEAR, fillcolor=255)
    truth = np.array([centre + a @ (np.array(p) - side / 2)
                      for p in [(0, 0), (side, 0), (side, side), (0, side)]])
    buffer = io.BytesIO()
    page.save(buffer, format="PNG")
    result = glim.read(buffer.getvalue())
    assert result.text == "SLANT 42"
    assert result.corners is not None
    assert np.abs(result.corners - truth).max() <= module / squash
    every = glim.read_all(buffer.getvalue())
    assert [r.text for r in every] == ["SLANT 42"]
    assert np.abs(every[0].corners - truth).max() <= module / squash


def test_every_symbol_of_the_clipboards_picture(glimsa, tmp_path):
    """--all @cb reads every symbol of the picture on the clipboard, as of a
    file; an empty clipboard is 131."""
    store = tmp_path / "clipboard"
    store.mkdir(mode=0o700)
    env = {**os.environ, "LC_ALL": "C", "GLIM_CLIPBOARD_DIR": str(store)}
    run = subprocess.run([glimsa, "--all", "@cb"], capture_output=True, env=env)
    assert (run.returncode, run.stdout) == (131, b"?E131\n")
    picture, truth = page(CASES[2][1])
    picture.save(store / ".glim-clipboard-dib", format="PNG")
    os.chmod(store / ".glim-clipboard-dib", 0o600)
    run = subprocess.run([glimsa, "--all", "@cb"], capture_output=True, env=env)
    assert run.returncode == 0, run.stderr
    assert sorted(run.stdout.decode().splitlines()) == sorted(truth)


def perspective_coefficients(source, target):
    """Pillow's PERSPECTIVE data: the map from each output point of `target`
    back to its point of `source`."""
    rows, values = [], []
    for (x, y), (u, v) in zip(target, source):
        rows += [[x, y, 1, 0, 0, 0, -u * x, -u * y], [0, 0, 0, x, y, 1, -v * x, -v * y]]
        values += [u, v]
    return tuple(np.linalg.solve(np.array(rows, float), np.array(values, float)))


@pytest.mark.parametrize("text,module,target", [
    ("PERSPECTIVE1", 8, [(150, 120), (420, 160), (400, 400), (170, 360)]),
    ("KEYSTONE", 6, [(200, 100), (380, 130), (420, 380), (160, 330)]),
    ("SLANTED 9", 10, [(100, 200), (380, 150), (420, 420), (120, 380)]),
])
def test_a_symbol_seen_in_perspective_is_placed_at_its_corners(text, module, target):
    """A symbol whose corners the camera drew as `target`: read through a
    projective grid, its corners within a module of the true ones, in
    read_all too."""
    symbol = symbol_picture(text, module)
    side = symbol.width
    margin = 100
    framed = Image.new("L", (side + 2 * margin, side + 2 * margin), 255)
    framed.paste(symbol, (margin, margin))
    source = [(margin, margin), (margin + side, margin), (margin + side, margin + side),
              (margin, margin + side)]
    page = framed.transform((600, 500), Image.Transform.PERSPECTIVE,
                            data=perspective_coefficients(source, target),
                            resample=Image.Resampling.BILINEAR, fillcolor=255)
    buffer = io.BytesIO()
    page.save(buffer, format="PNG")
    result = glim.read(buffer.getvalue())
    assert result.text == text
    assert result.corners is not None
    assert np.abs(result.corners - np.array(target)).max() <= module
    every = glim.read_all(buffer.getvalue())
    assert [r.text for r in every] == [text]
    assert np.abs(every[0].corners - np.array(target)).max() <= module
