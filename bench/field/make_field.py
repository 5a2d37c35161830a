#!/usr/bin/env python3
"""Writes the field benchmark's pictures and their manifest into a folder.

Every symbol is drawn by the built glimko (--plain, except for the class of
large modules with the watermark), set on a grey page with some clutter and
then treated as its class asks: tiny modules, inversion, mirroring, keystone
perspective, blur, noise, low contrast, uneven light, JPEG artefacts, the
watermark, pages larger than the reader's plane; a last class of pages holds
clutter and finder-like decoys but no symbol. The seeds are fixed, so the
same glimko and the same count give the same files.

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
    ("keystone-15", "png"),
    ("keystone-30", "png"),
    ("blur", "png"),
    ("noise", "png"),
    ("low-contrast", "png"),
    ("uneven-light", "png"),
    ("jpeg-bmp", "bmp"),
    ("watermark-large", "png"),
    ("large-page", "png"),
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


def add_noise(nrng, page, sigma):
    return page + nrng.normal(0, sigma, page.shape).astype(np.float32)


def to_image(page):
    return Image.fromarray(np.clip(np.rint(page), 0, 255).astype(np.uint8), "L")


def make_one(glimko, name, index):
    """One picture of the class: (PIL image, data bytes, mode, format, module px, notes)."""
    rng = random.Random(seed_of(name, index))
    nrng = np.random.default_rng(seed_of(name, index, "noise"))
    notes = ""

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
