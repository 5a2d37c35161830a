#!/usr/bin/env python3
"""Builds a large test picture around one symbol file that glimko wrote.

make_large_picture.py SYMBOL OUT WIDTH HEIGHT X Y [BACKGROUND [OPTIONS]]

The symbol is pasted at (X, Y) of a WIDTH x HEIGHT canvas; BACKGROUND is
"white" (the default) or "photo": smooth shading with grain, as a
photographed page has, the same on every run. SYMBOL "-" pastes none. The format follows OUT's
extension (.png, .jpg, .bmp, .webp, .ppm); OPTIONS is a comma list of
"interlace", "progressive", "grey", "bilevel", "quality=N" (JPEG, 90 by
default), "tilt=DEGREES" (the symbol turned on its white margin, a label
stuck askew) and "blur=RADIUS" (the symbol blurred before it is pasted).
"""
import random
import sys

from PIL import Image, ImageFilter


def seeded_field(width, height, seed):
    """Grey noise from a fixed seed, so that every run makes the same picture."""
    return Image.frombytes("L", (width, height), random.Random(seed).randbytes(width * height))


def background(kind, width, height):
    if kind == "white":
        return Image.new("L", (width, height), 255)
    # Shading: a small random field blown up smoothly, light overall, then
    # grain from a 512-pixel tile of noise on top.
    small = seeded_field(max(2, width // 400), max(2, height // 400), width * 7 + height)
    shade = small.resize((width, height), Image.BICUBIC).point(lambda v: 150 + v // 3)
    tile = seeded_field(512, 512, 1)
    grain = Image.new("L", (width, height))
    for y in range(0, height, 512):
        for x in range(0, width, 512):
            grain.paste(tile, (x, y))
    return Image.blend(shade, grain, 0.15).filter(ImageFilter.SMOOTH)


def main(argv):
    symbol, out, width, height, x, y = argv[1], argv[2], *map(int, argv[3:7])
    kind = argv[7] if len(argv) > 7 else "white"
    options = argv[8].split(",") if len(argv) > 8 and argv[8] else []
    canvas = background(kind, width, height)
    quality = 90
    tilt = 0.0
    blur = 0.0
    for option in options:
        if option.startswith("quality="):
            quality = int(option.split("=")[1])
        elif option.startswith("tilt="):
            tilt = float(option.split("=")[1])
        elif option.startswith("blur="):
            blur = float(option.split("=")[1])
    if symbol != "-":
        label = Image.open(symbol).convert("L")
        if tilt:
            label = label.rotate(tilt, Image.BICUBIC, expand=True, fillcolor=255)
        if blur:
            label = label.filter(ImageFilter.GaussianBlur(blur))
        canvas.paste(label, (x, y))
    if "bilevel" in options:
        canvas = canvas.point(lambda v: 255 if v >= 128 else 0).convert("1")
    elif "grey" not in options:
        canvas = canvas.convert("RGB")
    if out.endswith(".jpg"):
        canvas.save(out, quality=quality, progressive="progressive" in options)
    elif out.endswith(".png"):
        canvas.save(out, interlace=1 if "interlace" in options else 0)
    elif out.endswith(".webp"):
        canvas.save(out, lossless=True)
    else:
        canvas.save(out)


if __name__ == "__main__":
    main(sys.argv)
