#!/usr/bin/python3
"""Draws the orientation survey's pictures: clean Micro QR symbols from three
writers (glimko plain and with its band, python3-segno, Debian's zint with its
quiet zones), every format, random texts from a fixed seed, modules of 2 to 8
pixels, each in the 16 ways a symbol can lie (four quarter turns, either face,
either polarity) and once cut at its edge (no quiet zone at all).

usage: make_orientation.py [--count N] [--seed S] --glimko PATH OUT

  --count N   symbols a writer (default 400; glimko's are half plain, half
              with the band)
  --seed S    the texts' seed (default 2026)

Writes OUT/<writer>/<n>-<way>.png and OUT/manifest.tsv (file, writer, way,
format, module_px, bytes in hex). Lossless PNG throughout.
"""

import argparse
import os
import random
import subprocess
import sys

import numpy
from PIL import Image

FORMATS = ["M1", "M2-L", "M2-M", "M3-L", "M3-M", "M4-L", "M4-M", "M4-Q"]
# Characters each format holds in one segment: numeric, alphanumeric, byte
# (ISO/IEC 18004, the Micro QR capacity table); 0 where the mode is absent.
CAPACITY = {
    "M1": (5, 0, 0), "M2-L": (10, 6, 0), "M2-M": (8, 5, 0),
    "M3-L": (23, 14, 9), "M3-M": (18, 11, 7),
    "M4-L": (35, 21, 15), "M4-M": (30, 18, 13), "M4-Q": (21, 13, 9),
}
MODES = ["numeric", "alphanumeric", "byte"]
ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"
BYTES = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.,!?@#"
WAYS = [f"r{turn}{face}{polarity}" for turn in (0, 90, 180, 270) for face in ("", "m")
        for polarity in ("", "i")] + ["cut"]


def random_text(rng, fmt):
    modes = [m for m, cap in zip(MODES, CAPACITY[fmt]) if cap > 0]
    mode = rng.choice(modes)
    cap = CAPACITY[fmt][MODES.index(mode)]
    length = rng.randint(1, cap)
    alphabet = {"numeric": "0123456789", "alphanumeric": ALNUM, "byte": BYTES}[mode]
    return mode, "".join(rng.choice(alphabet) for _ in range(length))


def grey(path):
    return numpy.asarray(Image.open(path).convert("L"))


def draw_glimko(glimko, plain, fmt, mode, text, px, work):
    """glimko draws 3 to 22 pixels a module; 2 pixels are a 4-pixel drawing
    halved by taking every other pixel, which keeps the modules exact."""
    size = 4 if px == 2 else px
    out = os.path.join(work, "glimko.png")
    command = [glimko] + (["--plain"] if plain else []) + [
        str(MODES.index(mode)), str(FORMATS.index(fmt)), "*" + text, out, str(size)]
    subprocess.run(command, check=True, capture_output=True)
    pixels = grey(out)
    return pixels[::2, ::2] if px == 2 else pixels


def draw_segno(fmt, mode, text, px, work):
    import segno
    version, _, level = fmt.partition("-")
    symbol = segno.make_micro(text, version=version, error=level.lower() or None, mode=mode,
                              boost_error=False)
    out = os.path.join(work, "segno.png")
    symbol.save(out, scale=px, border=2)
    return grey(out)


def draw_zint(fmt, text, px, work):
    version, _, level = fmt.partition("-")
    out = os.path.join(work, "zint.png")
    command = ["zint", "-b", "MICROQR", f"--vers={version[1]}", "--quietzones",
               f"--scale={px / 2:g}", "-d", text, "-o", out]
    if level:
        command.insert(3, f"--secure={' LMQ'.index(level)}")
    subprocess.run(command, check=True, capture_output=True)
    return grey(out)


def symbol_box(pixels, fmt, px):
    """The symbol's own square: the finder's outer corner is the first dark
    row, and the first dark column within the symbol's rows (a band under
    glimko's symbol lies below them); the side is the format's modules."""
    side = (9 + 2 * int(fmt[1])) * px
    dark = pixels < 128
    top = numpy.flatnonzero(dark.any(axis=1))[0]
    left = numpy.flatnonzero(dark[top:top + side].any(axis=0))[0]
    return top, left, side


def way_of(pixels, way, fmt, px):
    if way == "cut":
        top, left, side = symbol_box(pixels, fmt, px)
        return pixels[top:top + side, left:left + side]
    turn = int(way[1:].rstrip("mi"))
    out = numpy.rot90(pixels, k=turn // 90)
    if "m" in way[1:]:
        out = out.T
    if way.endswith("i"):
        out = 255 - out
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--glimko", required=True)
    parser.add_argument("out")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    work = os.path.join(args.out, "work")
    os.makedirs(work, exist_ok=True)
    rows = ["file\twriter\tway\tformat\tmodule_px\tbytes"]
    writers = ["glimko-plain", "glimko", "segno", "zint"]
    for writer in writers:
        count = args.count // 2 if writer.startswith("glimko") else args.count
        os.makedirs(os.path.join(args.out, writer), exist_ok=True)
        for n in range(count):
            fmt = FORMATS[n % len(FORMATS)]
            px = 2 + (n // len(FORMATS)) % 7
            mode, text = random_text(rng, fmt)
            if writer.startswith("glimko"):
                pixels = draw_glimko(args.glimko, writer == "glimko-plain", fmt, mode, text, px, work)
            elif writer == "segno":
                pixels = draw_segno(fmt, mode, text, px, work)
            else:
                pixels = draw_zint(fmt, text, px, work)
            for way in WAYS:
                name = os.path.join(writer, f"{n:04d}-{way}.png")
                Image.fromarray(numpy.ascontiguousarray(way_of(pixels, way, fmt, px))).save(
                    os.path.join(args.out, name))
                rows.append(f"{name}\t{writer}\t{way}\t{fmt}\t{px}\t{text.encode().hex()}")
    with open(os.path.join(args.out, "manifest.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")
    print(f"{len(rows) - 1} pictures in {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
