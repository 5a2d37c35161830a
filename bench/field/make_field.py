#!/usr/bin/env python3
"""Writes the field benchmark's pictures and their manifest into a folder.

Every symbol is drawn by the built glimko (--plain, except for the class of
large modules with the watermark), set on a grey page with some clutter and
then treated as its class asks: tiny modules; inversion, mirroring and both,
upright, by quarter turns, turned by any angle and slanted (sheared); keystone
perspective; oblique photos (foreshortened 2:1 along any direction); blur,
noise, low contrast, uneven light, JPEG artefacts, the watermark, pages larger
than the reader's plane; no quiet zone (the picture cut at the symbol, the
symbol against the page's edge, clutter nearer than 2 modules); format
modules flipped beyond repair. The class of malformed padding holds symbols
glimko cannot write, whose codewords are sound but whose padding after the
terminator is not the rule's: mqr_matrix writes them bit by bit. A last
class of pages holds clutter and finder-like decoys but no symbol. The seeds
are fixed (each class's its own, by name), so the same glimko and the same
count give the same files.

usage: make_field.py [--count N] [--classes A,B] [--indices I,J] [--glimko PATH] <folder>

The manifest, <folder>/manifest.tsv, has one line a picture: file, class,
the expected data bytes in hex (empty for the pages without a symbol), mode,
format, pixels per module and the class's own parameters.
"""

import argparse
import io
import math
import os
import random
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

# The classes in the order of the table, each with its pictures' extension.
CLASSES = [
    ("tiny-1px", "png"),
    ("tiny-2px", "png"),
    ("tiny-2.5px", "png"),
    ("inverted-upright", "png"),
    ("inverted-turned", "png"),
    ("mirrored-upright", "png"),
    ("mirrored-turned", "png"),
    ("inverted-quarter-turns", "png"),
    ("mirrored-quarter-turns", "png"),
    ("inverted-mirrored-upright", "png"),
    ("inverted-mirrored-quarter-turns", "png"),
    ("inverted-mirrored-turned", "png"),
    ("inverted-slanted", "png"),
    ("mirrored-slanted", "png"),
    ("inverted-mirrored-slanted", "png"),
    ("keystone-15", "png"),
    ("keystone-30", "png"),
    ("oblique-2to1", "png"),
    ("blur", "png"),
    ("noise", "png"),
    ("low-contrast", "png"),
    ("uneven-light", "png"),
    ("jpeg-bmp", "bmp"),
    ("watermark-large", "png"),
    ("large-page", "png"),
    ("no-quiet-zone", "png"),
    ("damaged-format", "png"),
    ("malformed-padding", "png"),
    ("no-symbol", "png"),
]

NUMERIC = "0123456789"
ALPHANUMERIC = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"
BYTE_TEXT = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !#&()+,-./:;=?@_"
KANJI_TEXT = "日本語漢字東京大阪読取符号試験画像品質点線面白黒明暗上下左右"

# Characters each (mode, format) holds at most; formats 0..7 are M1, M2-L,
# M2-M, M3-L, M3-M, M4-L, M4-M, M4-Q. Mixed mode (4) starts from the byte
# figure and is shortened until glimko takes it.
CAPACITY = {
    0: [5, 10, 8, 23, 18, 35, 30, 21],
    1: [0, 6, 5, 14, 11, 21, 18, 13],
    2: [0, 0, 0, 9, 7, 15, 13, 9],
    3: [0, 0, 0, 6, 4, 9, 8, 5],
    4: [0, 0, 0, 9, 7, 15, 13, 9],
}
FORMAT_NAMES = ["M1", "M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"]

PAGE_SIZES = [(640, 480), (800, 600), (1024, 768), (1280, 960), (1920, 1280)]
TINY_PAGE_SIZES = [(320, 240), (640, 480), (800, 600), (1024, 768)]
LARGE_PAGE_SIZES = [(3264, 2448), (4000, 3000), (1280, 1920)]


def seed_of(*parts):
    return zlib.crc32("/".join(str(p) for p in parts).encode())


def random_text(rng, mode, length):
    if mode == 0:
        return "".join(rng.choice(NUMERIC) for _ in range(length)).encode()
    if mode == 1:
        return "".join(rng.choice(ALPHANUMERIC) for _ in range(length)).encode()
    if mode == 2:
        text = "".join(rng.choice(BYTE_TEXT) for _ in range(length))
        if length >= 3 and rng.random() < 0.2:
            text = text[:-2] + "é"  # two UTF-8 bytes
        return text.encode()
    if mode == 3:
        return "".join(rng.choice(KANJI_TEXT) for _ in range(length)).encode("shift_jis")
    # Mixed: a run of digits between letters, so the writer has segments to choose.
    digits = rng.randint(0, max(0, length - 2))
    head = rng.randint(0, length - digits)
    text = "".join(rng.choice(BYTE_TEXT) for _ in range(head))
    text += "".join(rng.choice(NUMERIC) for _ in range(digits))
    text += "".join(rng.choice(ALPHANUMERIC) for _ in range(length - head - digits))
    return text.encode()


class Glimko:
    def __init__(self, path, work):
        self.path = path
        self.work = work

    def draw(self, rng, module_px, plain=True):
        """A symbol of random mode, format and text: (grey picture, bytes, mode, format name)."""
        while True:
            mode = rng.choice([0, 0, 1, 1, 2, 2, 3, 4])
            formats = [f for f in range(8) if CAPACITY[mode][f] > 0]
            fmt = rng.choice(formats)
            length = rng.randint(1, CAPACITY[mode][fmt] + (6 if mode == 4 else 0))
            while length > 0:
                data = random_text(rng, mode, length)
                image = self.run(mode, fmt, data, module_px, plain)
                if image is not None:
                    return image, data, mode, FORMAT_NAMES[fmt]
                length //= 2

    def run(self, mode, fmt, data, module_px, plain):
        text_file = os.path.join(self.work, "text.bin")
        out = os.path.join(self.work, "symbol.png")
        with open(text_file, "wb") as f:
            f.write(data)
        if os.path.exists(out):
            os.remove(out)
        args = [self.path] + (["--plain"] if plain else []) + [str(mode), str(fmt), text_file, out, str(module_px)]
        done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            return None
        with Image.open(out) as image:
            return np.asarray(image.convert("L"), dtype=np.float32)


def make_page(rng, size, keep_out):
    """A grey page with a soft gradient and clutter that stays off the box keep_out."""
    width, height = size
    level = rng.uniform(150, 225)
    gx, gy = rng.uniform(-25, 25), rng.uniform(-25, 25)
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float32)
    page = level + gx * (xs / width - 0.5) + gy * (ys / height - 0.5)
    image = Image.fromarray(np.clip(page, 0, 255).astype(np.uint8), "L")
    draw = ImageDraw.Draw(image)
    x0, y0, x1, y1 = keep_out
    margin = 12

    def clear(box):
        return box[2] + margin < x0 or box[0] - margin > x1 or box[3] + margin < y0 or box[1] - margin > y1

    shapes = rng.randint(6, 20)
    for _ in range(shapes):
        w = rng.randint(8, max(9, width // 5))
        h = rng.randint(8, max(9, height // 5))
        x = rng.randint(0, max(0, width - w))
        y = rng.randint(0, max(0, height - h))
        box = (x, y, x + w, y + h)
        if not clear(box):
            continue
        kind = rng.random()
        grey = rng.randint(0, 255)
        if kind < 0.35:
            draw.rectangle(box, fill=grey)
        elif kind < 0.6:
            draw.ellipse(box, outline=grey, width=rng.randint(1, 4))
        elif kind < 0.8:
            draw.line(box, fill=grey, width=rng.randint(1, 5))
        else:
            # A line of "print": small dark blocks in a row.
            bx = x
            while bx < x + w - 4:
                bw = rng.randint(3, 9)
                draw.rectangle((bx, y, bx + bw, y + min(h, 10)), fill=rng.randint(0, 90))
                bx += bw + rng.randint(2, 5)
    return np.asarray(image, dtype=np.float32).copy()


def perspective_coefficients(dst, src):
    """PIL's PERSPECTIVE data mapping each output point of dst to its point of src."""
    rows, rhs = [], []
    for (x, y), (u, v) in zip(dst, src):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        rhs += [u, v]
    return np.linalg.solve(np.array(rows, dtype=np.float64), np.array(rhs, dtype=np.float64)).tolist()


def place_warped(page, sticker, corners):
    """Draws sticker (its quiet zone included) onto page with its corners at corners
    (top left, top right, bottom right, bottom left), bicubic resampling, soft edges."""
    h, w = sticker.shape
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    bx0, by0 = int(math.floor(min(xs))), int(math.floor(min(ys)))
    bx1, by1 = int(math.ceil(max(xs))) + 1, int(math.ceil(max(ys))) + 1
    local = [(x - bx0, y - by0) for x, y in corners]
    coeffs = perspective_coefficients(local, [(0, 0), (w, 0), (w, h), (0, h)])
    size = (bx1 - bx0, by1 - by0)
    warped = Image.fromarray(np.clip(sticker, 0, 255).astype(np.uint8), "L").transform(
        size, Image.PERSPECTIVE, coeffs, Image.BICUBIC)
    mask = Image.new("L", (w, h), 255).transform(size, Image.PERSPECTIVE, coeffs, Image.BILINEAR)
    region = page[by0:by1, bx0:bx1]
    alpha = np.asarray(mask, dtype=np.float32)[: region.shape[0], : region.shape[1]] / 255.0
    ink = np.asarray(warped, dtype=np.float32)[: region.shape[0], : region.shape[1]]
    region[:] = region * (1 - alpha) + ink * alpha


def paste(page, sticker, x, y):
    h, w = sticker.shape
    page[y:y + h, x:x + w] = sticker


def square_corners(cx, cy, w, h, angle):
    """Corners of a w x h box centred on (cx, cy), turned by angle degrees."""
    a = math.radians(angle)
    c, s = math.cos(a), math.sin(a)
    out = []
    for dx, dy in [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]:
        out.append((cx + dx * c - dy * s, cy + dx * s + dy * c))
    return out


def keystone_corners(cx, cy, w, h, shrink, side, angle):
    """A w x h box whose one side (0 top, 1 right, 2 bottom, 3 left) is shrink
    shorter than the opposite one, centred on (cx, cy) and turned by angle."""
    pts = [[-w / 2, -h / 2], [w / 2, -h / 2], [w / 2, h / 2], [-w / 2, h / 2]]
    if side == 0:
        pts[0][0] += w * shrink / 2
        pts[1][0] -= w * shrink / 2
    elif side == 2:
        pts[3][0] += w * shrink / 2
        pts[2][0] -= w * shrink / 2
    elif side == 1:
        pts[1][1] += h * shrink / 2
        pts[2][1] -= h * shrink / 2
    else:
        pts[0][1] += h * shrink / 2
        pts[3][1] -= h * shrink / 2
    a = math.radians(angle)
    c, s = math.cos(a), math.sin(a)
    return [(cx + x * c - y * s, cy + x * s + y * c) for x, y in pts]


def centre_for(rng, size, extent):
    """A random centre that keeps a box of extent x extent inside the page."""
    width, height = size
    half = extent / 2 + 2
    return rng.uniform(half, width - half), rng.uniform(half, height - half)


def upright_page(rng, size, sticker):
    h, w = sticker.shape
    x = rng.randint(0, size[0] - w)
    y = rng.randint(0, size[1] - h)
    page = make_page(rng, size, (x, y, x + w, y + h))
    paste(page, sticker, x, y)
    return page


def warped_page(rng, size, sticker, corners_of):
    """A page with sticker warped onto corners_of(cx, cy); the clutter stays off it."""
    h, w = sticker.shape
    extent = math.hypot(w, h) * 1.05
    cx, cy = centre_for(rng, size, extent)
    corners = corners_of(cx, cy)
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    page = make_page(rng, size, (min(xs), min(ys), max(xs), max(ys)))
    place_warped(page, sticker, corners)
    return page


def turned_page(rng, size, sticker, angle):
    h, w = sticker.shape
    return warped_page(rng, size, sticker, lambda cx, cy: square_corners(cx, cy, w, h, angle))


# Micro QR symbols written bit by bit, for the class of malformed padding: the
# pictures glimko cannot draw, whose codewords are sound but whose padding
# after the terminator is not the rule's. Symbol number: (version, data bits,
# error correction codewords).
MQR_FORMATS = {0: (1, 20, 2), 1: (2, 40, 5), 2: (2, 32, 6), 3: (3, 84, 6), 4: (3, 68, 8),
               5: (4, 128, 8), 6: (4, 112, 10), 7: (4, 80, 14)}

GF_EXP = [0] * 512
GF_LOG = [0] * 256
_x = 1
for _i in range(255):
    GF_EXP[_i] = _x
    GF_LOG[_x] = _i
    _x <<= 1
    if _x & 0x100:
        _x ^= 0x11D
for _i in range(255, 512):
    GF_EXP[_i] = GF_EXP[_i - 255]


def rs_parity(data, count):
    """The count Reed-Solomon parity codewords of data (generator roots a^0 .. a^(count-1))."""
    generator = [1]
    for i in range(count):
        nxt = [0] * (len(generator) + 1)
        for j, g in enumerate(generator):
            nxt[j] ^= g
            if g:
                nxt[j + 1] ^= GF_EXP[GF_LOG[g] + i]
        generator = nxt
    rest = list(data) + [0] * count
    for i in range(len(data)):
        lead = rest[i]
        if lead:
            for j in range(1, len(generator)):
                if generator[j]:
                    rest[i + j] ^= GF_EXP[GF_LOG[lead] + GF_LOG[generator[j]]]
    return rest[len(data):]


def mqr_reserved(side, r, c):
    return r == 0 or c == 0 or (r <= 8 and c <= 8)


def mqr_matrix(number, bits, mask):
    """The matrix (1 dark) of symbol number `number` holding the data bit string
    `bits` (exactly its data bits: the last codeword of M1 and M3 is 4 bits),
    with its parity and mask pattern `mask`."""
    version, data_bits, ec = MQR_FORMATS[number]
    assert len(bits) == data_bits
    half = data_bits % 8 != 0
    codewords = [int((bits[k:k + 8] + "0000")[:8], 2) for k in range(0, data_bits, 8)]
    parity = rs_parity(codewords, ec)
    stream = bits + "".join(f"{p:08b}" for p in parity)
    side = 2 * version + 9
    m = np.zeros((side, side), dtype=np.uint8)
    m[0:7, 0:7] = 1
    m[1:6, 1:6] = 0
    m[2:5, 2:5] = 1
    for k in range(8, side):
        m[0, k] = m[k, 0] = 1 if k % 2 == 0 else 0
    # The codeword bits, two columns at a time from the bottom right corner.
    n = 0
    upward = True
    for right in range(side - 1, 0, -2):
        rows = range(side - 1, -1, -1) if upward else range(side)
        for r in rows:
            for c in (right, right - 1):
                if mqr_reserved(side, r, c):
                    continue
                dark = int(stream[n])
                n += 1
                i, j = r, c
                flip = [i % 2 == 0, (i // 2 + j // 3) % 2 == 0, ((i * j) % 2 + (i * j) % 3) % 2 == 0,
                        ((i + j) % 2 + (i * j) % 3) % 2 == 0][mask]
                m[r, c] = dark ^ int(flip)
        upward = not upward
    assert n == len(stream), (n, len(stream))
    value = number << 2 | mask
    rem = value << 10
    for shift in range(14, 9, -1):
        if rem >> shift & 1:
            rem ^= 0x537 << (shift - 10)
    fmt = (value << 10 | rem) ^ 0x4445
    for k in range(8):  # bits 14..7 along row 8, columns 1..8
        m[8, 1 + k] = fmt >> (14 - k) & 1
    for k in range(7):  # bits 6..0 up column 8, rows 7..1
        m[7 - k, 8] = fmt >> (6 - k) & 1
    return m


def mqr_segment(number, mode, data):
    """The bits of one numeric (mode 0) or byte (mode 2) segment."""
    version = MQR_FORMATS[number][0]
    indicator = {0: "0" * (version - 1), 2: format(2, f"0{version - 1}b") if version >= 3 else None}[mode]
    count_bits = {0: version + 2, 2: version + 1}[mode]
    bits = indicator + format(len(data), f"0{count_bits}b")
    if mode == 0:
        digits = data.decode()
        for k in range(0, len(digits), 3):
            group = digits[k:k + 3]
            bits += format(int(group), f"0{[4, 7, 10][len(group) - 1]}b")
    else:
        bits += "".join(f"{b:08b}" for b in data)
    return bits


def mqr_padded(number, segment, fault):
    """The segment, its terminator and the padding to the symbol's data bits,
    by the rule when fault is None, else broken as fault says: "fill" (ones
    between the terminator and the codeword's end), "pads" (pad codewords other
    than 0xEC 0x11 in turn), "half" (a last 4-bit codeword of M1 and M3 not zero)."""
    version, data_bits, _ = MQR_FORMATS[number]
    bits = segment + "0" * min(2 * version + 1, data_bits - len(segment))
    fill = (8 - len(bits) % 8) % 8
    full = data_bits - data_bits % 8
    fill = min(fill, max(0, data_bits - len(bits)))
    bits += ("1" * fill if fault == "fill" else "0" * fill)
    k = 0
    while len(bits) + 8 <= full:
        bits += ["00000000", "11111111", "10101010", "00010001"][k % 4] if fault == "pads" else \
            ["11101100", "00010001"][k % 2]
        k += 1
    if len(bits) < data_bits:
        bits += ("1010" if fault == "half" else "0000")[: data_bits - len(bits)]
    return bits


SIDES = {"M1": 11, "M2-L": 13, "M2-M": 13, "M3-L": 15, "M3-M": 15, "M4-L": 17, "M4-M": 17, "M4-Q": 17}


def quiet_modules(symbol, module, fmt):
    """The modules of quiet zone around a glimko picture of format fmt."""
    return (symbol.shape[1] // module - SIDES[fmt]) // 2


def matrix_picture(matrix, module, quiet):
    """A grey picture of matrix (1 dark), module pixels a module, quiet modules of quiet zone."""
    side = matrix.shape[0]
    grid = np.full((side + 2 * quiet, side + 2 * quiet), 255, dtype=np.float32)
    grid[quiet:quiet + side, quiet:quiet + side] = np.where(matrix == 1, 0, 255)
    return np.kron(grid, np.ones((module, module), dtype=np.float32))


def affine_corners(cx, cy, w, h, matrix):
    """Corners of a w x h box centred on (cx, cy) under the 2 x 2 matrix."""
    out = []
    for dx, dy in [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]:
        out.append((cx + matrix[0][0] * dx + matrix[0][1] * dy, cy + matrix[1][0] * dx + matrix[1][1] * dy))
    return out


def rotation(angle):
    a = math.radians(angle)
    return np.array([[math.cos(a), -math.sin(a)], [math.sin(a), math.cos(a)]])


def lying_page(rng, size, symbol, lie):
    """symbol on a page as lie says: "upright", "quarter" (turned by 1 to 3
    quarter turns, no resampling), "turned" (any angle) or "slanted" (sheared,
    then turned by any angle); with the notes."""
    h, w = symbol.shape
    if lie == "upright":
        return upright_page(rng, size, symbol), "upright"
    if lie == "quarter":
        turns = rng.randint(1, 3)
        return upright_page(rng, size, np.ascontiguousarray(np.rot90(symbol, turns))), f"turns={turns}"
    angle = rng.uniform(0, 360)
    if lie == "turned":
        return turned_page(rng, size, symbol, angle), f"angle={angle:.1f}"
    shear = rng.choice([-1, 1]) * rng.uniform(0.12, 0.3)
    matrix = rotation(angle) @ np.array([[1.0, shear], [0.0, 1.0]])
    page = warped_page(rng, size, symbol, lambda cx, cy: affine_corners(cx, cy, w, h, matrix))
    return page, f"shear={shear:.2f} angle={angle:.1f}"


def make_inverted_mirrored(glimko, name, rng, nrng):
    """The classes of inverted and mirrored symbols beyond upright and turned:
    both at once, turned by quarter turns, slanted."""
    module = rng.randint(3, 8)
    symbol, data, mode, fmt = glimko.draw(rng, module)
    size = rng.choice(PAGE_SIZES)
    notes = []
    if "inverted" in name:
        symbol = 255 - symbol
    if "mirrored" in name:
        flip = rng.choice(["lr", "tb"])
        symbol = np.ascontiguousarray(symbol[:, ::-1] if flip == "lr" else symbol[::-1, :])
        notes.append(f"flip={flip}")
    lie = {"upright": "upright", "turns": "quarter", "turned": "turned", "slanted": "slanted"}[name.split("-")[-1]]
    page, lie_notes = lying_page(rng, size, symbol, lie)
    notes.append(lie_notes)
    return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, " ".join(notes)


def make_oblique(glimko, rng, nrng):
    """A symbol seen from the side: half as long along a random direction,
    turned by any angle, on a cluttered page."""
    module = rng.randint(4, 8)
    symbol, data, mode, fmt = glimko.draw(rng, module)
    size = rng.choice(PAGE_SIZES)
    h, w = symbol.shape
    angle = rng.uniform(0, 360)
    direction = rng.uniform(0, 180)
    d = np.array([math.cos(math.radians(direction)), math.sin(math.radians(direction))])
    squeeze = np.eye(2) - 0.5 * np.outer(d, d)
    matrix = squeeze @ rotation(angle)
    page = warped_page(rng, size, symbol, lambda cx, cy: affine_corners(cx, cy, w, h, matrix))
    notes = f"direction={direction:.1f} angle={angle:.1f}"
    return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, notes


def make_no_quiet_zone(glimko, index, rng, nrng):
    """A symbol without its quiet zone, in turn: the picture cut at the
    symbol's edge (or up to a module outside it), the symbol against one or
    two of the page's edges, and dark clutter less than 2 modules from it."""
    module = rng.randint(3, 8)
    symbol, data, mode, fmt = glimko.draw(rng, module)
    quiet = quiet_modules(symbol, module, fmt)
    side = SIDES[fmt] * module
    kind = ["cut", "edge", "clutter"][index % 3]
    if kind == "cut":
        margins = [rng.choice([0, 0, module // 2, module]) for _ in range(4)]
        q = quiet * module
        picture = symbol[q - margins[0]:q + side + margins[2], q - margins[3]:q + side + margins[1]]
        turns = rng.randint(0, 3)
        picture = np.ascontiguousarray(np.rot90(picture, turns))
        notes = f"cut margins={','.join(map(str, margins))} turns={turns}"
        return to_image(add_noise(nrng, picture, 1.5)), data, mode, fmt, module, notes
    size = rng.choice(PAGE_SIZES)
    q = quiet * module
    bare = symbol[q:q + side, q:q + side]
    if kind == "edge":
        turns = rng.randint(0, 3)
        bare = np.ascontiguousarray(np.rot90(bare, turns))
        width, height = size
        x = rng.choice([0, width - side, rng.randint(module, width - side - module)])
        y = rng.choice([0, height - side]) if x not in (0, width - side) or rng.random() < 0.5 \
            else rng.randint(module, height - side - module)
        page = make_page(rng, size, (x - 2 * module, y - 2 * module, x + side + 2 * module, y + side + 2 * module))
        paste(page, bare, x, y)
        notes = f"edge x={x} y={y} turns={turns}"
        return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, notes
    # Clutter: the symbol with a quiet zone of 2 modules on a page, then dark
    # bars and blocks drawn up to 0..1.5 modules from the symbol on some sides.
    margin = 2 * module
    sticker = symbol[q - margin:q + side + margin, q - margin:q + side + margin]
    turned = rng.random() < 0.5
    angle = rng.uniform(0, 360) if turned else 0.0
    h, w = sticker.shape
    if turned:
        cx, cy = centre_for(rng, size, math.hypot(w, h) * 1.05)
    else:
        cx = rng.randint(w // 2 + 2, size[0] - w // 2 - 2)
        cy = rng.randint(h // 2 + 2, size[1] - h // 2 - 2)
    corners = square_corners(cx, cy, w, h, angle)
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    page = make_page(rng, size, (min(xs), min(ys), max(xs), max(ys)))
    # The clutter goes into the sticker's margin before it is placed, so that
    # it turns with the symbol.
    sticker = sticker.copy()
    sides = rng.sample(range(4), rng.randint(1, 4))
    gaps = []
    for s_ in sides:
        gap = int(round(rng.uniform(0, 1.5) * module))
        gaps.append(gap)
        grey = rng.randint(0, 80)
        lo = rng.randint(0, side // 2)
        hi = rng.randint(lo + module, side + 2 * margin)
        # The band of the margin on that side outside gap: from the sticker's
        # edge to margin - gap pixels in, along lo..hi.
        depth = margin - gap
        if depth <= 0:
            continue
        if s_ == 0:
            sticker[0:depth, lo:hi] = grey
        elif s_ == 1:
            sticker[lo:hi, w - depth:w] = grey
        elif s_ == 2:
            sticker[h - depth:h, lo:hi] = grey
        else:
            sticker[lo:hi, 0:depth] = grey
    place_warped(page, sticker, corners)
    notes = f"clutter sides={','.join(map(str, sides))} gaps={','.join(map(str, gaps))} angle={angle:.1f}"
    return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, notes


def make_damaged_format(glimko, rng, nrng):
    """A symbol with 4 or 5 of its 15 format modules flipped: more than the
    format's code corrects."""
    module = rng.randint(3, 8)
    symbol, data, mode, fmt = glimko.draw(rng, module)
    quiet = quiet_modules(symbol, module, fmt)
    cells = [(8, c) for c in range(1, 9)] + [(r, 8) for r in range(1, 8)]
    flipped = sorted(rng.sample(range(15), rng.randint(4, 5)))
    symbol = symbol.copy()
    for k in flipped:
        r, c = cells[k]
        y, x = (quiet + r) * module, (quiet + c) * module
        symbol[y:y + module, x:x + module] = 255 - symbol[y:y + module, x:x + module]
    size = rng.choice(PAGE_SIZES)
    page, lie_notes = lying_page(rng, size, symbol, rng.choice(["upright", "turned"]))
    notes = f"flipped={','.join(map(str, flipped))} {lie_notes}"
    return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, notes


def make_malformed_padding(rng, nrng):
    """A symbol whose codewords are sound but whose padding after the
    terminator is not the rule's, written by mqr_matrix."""
    while True:
        number = rng.randint(0, 7)
        mode = 0 if number < 3 or rng.random() < 0.5 else 2
        version, data_bits, _ = MQR_FORMATS[number]
        room = data_bits // 2
        if mode == 0:
            length = rng.randint(1, max(1, room * 3 // 10 - 2))
            data = "".join(rng.choice(NUMERIC) for _ in range(length)).encode()
        else:
            length = rng.randint(1, max(1, room // 8 - 2))
            data = "".join(rng.choice(BYTE_TEXT) for _ in range(length)).encode()
        segment = mqr_segment(number, mode, data)
        faults = [f for f in ["fill", "pads", "half"] if mqr_padded(number, segment, f) != mqr_padded(number, segment, None)]
        if faults:
            break
    fault = rng.choice(faults)
    mask = rng.randint(0, 3)
    matrix = mqr_matrix(number, mqr_padded(number, segment, fault), mask)
    module = rng.randint(3, 8)
    symbol = matrix_picture(matrix, module, 4)
    size = rng.choice(PAGE_SIZES)
    page, lie_notes = lying_page(rng, size, symbol, rng.choice(["upright", "turned"]))
    notes = f"fault={fault} mask={mask} {lie_notes}"
    return to_image(add_noise(nrng, page, 1.5)), data, mode, FORMAT_NAMES[number], module, notes


def add_noise(nrng, page, sigma):
    return page + nrng.normal(0, sigma, page.shape).astype(np.float32)


def to_image(page):
    return Image.fromarray(np.clip(np.rint(page), 0, 255).astype(np.uint8), "L")


def make_one(glimko, name, index):
    """One picture of the class: (PIL image, data bytes, mode, format, module px, notes)."""
    rng = random.Random(seed_of(name, index))
    nrng = np.random.default_rng(seed_of(name, index, "noise"))
    notes = ""

    if name.startswith("inverted-mirrored-") or name.endswith("-quarter-turns") or name.endswith("-slanted"):
        return make_inverted_mirrored(glimko, name, rng, nrng)
    if name == "oblique-2to1":
        return make_oblique(glimko, rng, nrng)
    if name == "no-quiet-zone":
        return make_no_quiet_zone(glimko, index, rng, nrng)
    if name == "damaged-format":
        return make_damaged_format(glimko, rng, nrng)
    if name == "malformed-padding":
        return make_malformed_padding(rng, nrng)

    if name.startswith("tiny-"):
        render, factor = {"tiny-1px": (3, 3), "tiny-2px": (4, 2), "tiny-2.5px": (5, 2)}[name]
        symbol, data, mode, fmt = glimko.draw(rng, render)
        # The render's modules are render pixels; a box reduction by factor
        # keeps 1 and 2 px modules exact and gives 2.5 px ones grey edges,
        # shifted by a phase of 0 or 1 render pixels.
        phase = rng.randint(0, factor - 1)
        if phase:
            symbol = np.pad(symbol, ((phase, 0), (phase, 0)), constant_values=255)
        tiny = np.asarray(Image.fromarray(symbol.astype(np.uint8), "L").reduce(factor), dtype=np.float32)
        page = upright_page(rng, rng.choice(TINY_PAGE_SIZES), tiny)
        return to_image(page), data, mode, fmt, render / factor, f"phase={phase}"

    if name == "watermark-large":
        module = rng.randint(10, 22)
        symbol, data, mode, fmt = glimko.draw(rng, module, plain=False)
        size = rng.choice([(1280, 960), (1920, 1280)])
        if rng.random() < 0.5:
            page = upright_page(rng, size, symbol)
            notes = "upright"
        else:
            angle = rng.uniform(-8, 8)
            page = turned_page(rng, size, symbol, angle)
            notes = f"angle={angle:.1f}"
        return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, notes

    if name == "no-symbol":
        # Clutter, finder-like decoys and some damage, and no symbol: any
        # text read here is a false read.
        size = rng.choice(PAGE_SIZES)
        page = make_page(rng, size, (-1000, -1000, -999, -999))
        image = to_image(page)
        draw = ImageDraw.Draw(image)
        decoys = rng.randint(1, 3)
        for _ in range(decoys):
            m = rng.randint(3, 8)
            n = rng.choice([11, 13, 15, 17])
            x = rng.randint(0, size[0] - (n + 4) * m)
            y = rng.randint(0, size[1] - (n + 4) * m)
            draw.rectangle((x, y, x + (n + 4) * m - 1, y + (n + 4) * m - 1), fill=255)
            x, y = x + 2 * m, y + 2 * m
            # A finder with its separator, timing rows, and random modules
            # where a symbol's data would be: a symbol look-alike whose data
            # no reader should accept.
            dark = np.zeros((n, n), dtype=bool)
            dark[0:7, 0:7] = True
            dark[1:6, 1:6] = False
            dark[2:5, 2:5] = True
            dark[0, 8:] = np.arange(8, n) % 2 == 0
            dark[8:, 0] = np.arange(8, n) % 2 == 0
            data = nrng.random((n, n)) < 0.5
            dark[1:, 1:] |= data[1:, 1:]
            dark[1:6, 1:6] = False
            dark[2:5, 2:5] = True
            dark[7, 0:8] = False
            dark[0:8, 7] = False
            if rng.random() < 0.4:
                dark[8:, 1:] = False  # only half a look-alike
            for r in range(n):
                for c in range(n):
                    if dark[r, c]:
                        draw.rectangle((x + c * m, y + r * m, x + (c + 1) * m - 1, y + (r + 1) * m - 1), fill=0)
        page = np.asarray(image, dtype=np.float32)
        damage = rng.choice(["none", "noise", "blur", "inverted"])
        if damage == "noise":
            page = add_noise(nrng, page, rng.uniform(10, 40))
        elif damage == "blur":
            page = np.asarray(to_image(page).filter(ImageFilter.GaussianBlur(rng.uniform(1, 3))), dtype=np.float32)
        elif damage == "inverted":
            page = 255 - page
        return to_image(page), b"", "-", "-", 0, f"decoys={decoys} damage={damage}"

    if name == "large-page":
        module = rng.randint(4, 12)
        symbol, data, mode, fmt = glimko.draw(rng, module)
        size = LARGE_PAGE_SIZES[index % len(LARGE_PAGE_SIZES)]
        if rng.random() < 0.5:
            page = upright_page(rng, size, symbol)
            notes = f"{size[0]}x{size[1]} upright"
        else:
            angle = rng.uniform(0, 360)
            page = turned_page(rng, size, symbol, angle)
            notes = f"{size[0]}x{size[1]} angle={angle:.1f}"
        # No noise here: it would make each file megabytes more, and the
        # class is about the page's size.
        return to_image(page), data, mode, fmt, module, notes

    # Keystone needs modules of 4 pixels or more: the far side is smaller still.
    module = rng.randint(4 if name.startswith("keystone-") else 3, 8)
    symbol, data, mode, fmt = glimko.draw(rng, module)
    size = rng.choice(PAGE_SIZES)
    angle = rng.uniform(0, 360)

    if name.startswith("inverted-"):
        symbol = 255 - symbol
        if name.endswith("upright"):
            page = upright_page(rng, size, symbol)
        else:
            page = turned_page(rng, size, symbol, angle)
            notes = f"angle={angle:.1f}"
        return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, notes

    if name.startswith("mirrored-"):
        flip = rng.choice(["lr", "tb"])
        symbol = np.ascontiguousarray(symbol[:, ::-1] if flip == "lr" else symbol[::-1, :])
        notes = f"flip={flip}"
        if name.endswith("upright"):
            page = upright_page(rng, size, symbol)
        else:
            page = turned_page(rng, size, symbol, angle)
            notes += f" angle={angle:.1f}"
        return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, notes

    if name.startswith("keystone-"):
        shrink = int(name.split("-")[1]) / 100
        h, w = symbol.shape
        side = rng.randint(0, 3)
        tilt = rng.uniform(-15, 15)
        page = warped_page(rng, size, symbol,
                           lambda cx, cy: keystone_corners(cx, cy, w, h, shrink, side, tilt))
        notes = f"side={side} angle={tilt:.1f}"
        return to_image(add_noise(nrng, page, 1.5)), data, mode, fmt, module, notes

    # The remaining classes: half upright, half turned, then the damage.
    turned = rng.random() < 0.5
    page = turned_page(rng, size, symbol, angle) if turned else upright_page(rng, size, symbol)
    notes = f"angle={angle:.1f}" if turned else "upright"

    if name == "blur":
        sigma = module * rng.uniform(0.35, 0.6)
        page = np.asarray(to_image(page).filter(ImageFilter.GaussianBlur(sigma)), dtype=np.float32)
        page = add_noise(nrng, page, 1.0)
        notes += f" sigma={sigma:.2f}"
    elif name == "noise":
        sigma = rng.uniform(25, 50)
        page = add_noise(nrng, page, sigma)
        salt = nrng.random(page.shape)
        page[salt < 0.01] = 0
        page[salt > 0.99] = 255
        notes += f" sigma={sigma:.1f}"
    elif name == "low-contrast":
        scale = rng.uniform(0.08, 0.2)
        centre = rng.uniform(90, 170)
        page = centre + (page - 128) * scale
        page = add_noise(nrng, page, 1.0)
        notes += f" contrast={scale * 255:.0f}"
    elif name == "uneven-light":
        height, width = page.shape
        ys, xs = np.mgrid[0:height, 0:width].astype(np.float32)
        direction = rng.uniform(0, 2 * math.pi)
        along = (xs - width / 2) * math.cos(direction) + (ys - height / 2) * math.sin(direction)
        along = along / (np.abs(along).max() + 1)
        low = rng.uniform(0.15, 0.4)
        light = low + (1 - low) * (along + 1) / 2
        # A bright spot somewhere, as from a lamp.
        sx, sy = rng.uniform(0, width), rng.uniform(0, height)
        radius = rng.uniform(0.1, 0.4) * max(width, height)
        light = light + 0.5 * np.exp(-((xs - sx) ** 2 + (ys - sy) ** 2) / (2 * radius * radius))
        page = add_noise(nrng, page * light, 1.5)
        notes += f" low={low:.2f}"
    elif name == "jpeg-bmp":
        quality = rng.randint(8, 35)
        tint = np.array([rng.uniform(0.9, 1.0), rng.uniform(0.9, 1.0), rng.uniform(0.85, 1.0)], dtype=np.float32)
        colour = np.clip(page[:, :, None] * tint, 0, 255).astype(np.uint8)
        buffer = io.BytesIO()
        Image.fromarray(colour, "RGB").save(buffer, "JPEG", quality=quality)
        buffer.seek(0)
        with Image.open(buffer) as jpeg:
            picture = jpeg.convert("RGB")
        notes += f" quality={quality}"
        return picture, data, mode, fmt, module, notes
    else:
        raise ValueError(name)
    return to_image(page), data, mode, fmt, module, notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--count", type=int, default=24, help="pictures a class (default 24)")
    parser.add_argument("--glimko", default=None, help="the glimko program (default: build/release's)")
    parser.add_argument("--classes", default=None, help="comma-separated classes (default: all)")
    parser.add_argument("--indices", default=None,
                        help="comma-separated picture numbers of each class (default: 0 .. count-1)")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    glimko_path = args.glimko or os.path.join(root, "build", "release", "bin", "glimko")
    if not os.access(glimko_path, os.X_OK):
        sys.exit(f"make_field.py: no glimko at {glimko_path}")
    chosen = CLASSES
    if args.classes:
        wanted = args.classes.split(",")
        chosen = [c for c in CLASSES if c[0] in wanted]
        if len(chosen) != len(wanted):
            sys.exit(f"make_field.py: unknown class in {args.classes}")
    os.makedirs(args.folder, exist_ok=True)
    lines = ["file\tclass\tbytes\tmode\tformat\tmodule_px\tnotes"]
    with tempfile.TemporaryDirectory() as work:
        glimko = Glimko(glimko_path, work)
        indices = range(args.count)
        if args.indices:
            indices = [int(i) for i in args.indices.split(",")]
        for name, ext in chosen:
            for index in indices:
                picture, data, mode, fmt, module, notes = make_one(glimko, name, index)
                file = f"{name}-{index:02d}.{ext}"
                picture.save(os.path.join(args.folder, file))
                lines.append(f"{file}\t{name}\t{data.hex()}\t{mode}\t{fmt}\t{module:g}\t{notes}")
    manifest = os.path.join(args.folder, "manifest.tsv")
    with open(manifest + ".tmp", "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(manifest + ".tmp", manifest)


if __name__ == "__main__":
    main()
