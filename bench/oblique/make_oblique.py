#!/usr/bin/python3
"""Oblique pictures: glimko symbols seen at a steep slant, and the survey of
how many glimsa reads.

Each picture is one symbol (a format and module size of 3..8 px taken in turn)
turned by an angle, foreshortened along the image's x axis by a factor (1.6,
2.0 or 2.2: a slant of 51 to 63 degrees from square on), with or without a
keystone (one side of the label a quarter shorter than the other), turned
again by a random angle as a whole, on a plain or a cluttered ground. The
survey reads them all and gives the table of reads by foreshortening and
angle.

usage: make_oblique.py [--per-cell N] [--glimsa PATH] <glimko> <folder>
  writes <folder>/*.png and <folder>/manifest.tsv, then with --glimsa reads
  them and prints the table.
"""

import argparse
import math
import os
import random
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "field"))
import make_field  # noqa: E402  (the field's picture helpers)

FACTORS = [1.6, 2.0, 2.2]
ANGLES = list(range(0, 360, 15))
PAGE = (480, 360)


def affine_corners(w, h, angle, factor, turn, centre, keystone, side):
    """The sticker's corners (top left, top right, bottom right, bottom left):
    keystoned in its own frame, turned by angle, squashed along x by factor,
    turned by turn, centred on centre."""
    if keystone > 0:
        pts = make_field.keystone_corners(0, 0, w, h, keystone, side, 0)
    else:
        pts = [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
    a, t = math.radians(angle), math.radians(turn)
    out = []
    for x, y in pts:
        x, y = x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a)
        x /= factor
        x, y = x * math.cos(t) - y * math.sin(t), x * math.sin(t) + y * math.cos(t)
        out.append((centre[0] + x, centre[1] + y))
    return out


def plain_page(rng):
    width, height = PAGE
    level = rng.uniform(170, 230)
    gx, gy = rng.uniform(-20, 20), rng.uniform(-20, 20)
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float32)
    return level + gx * (xs / width - 0.5) + gy * (ys / height - 0.5)


def make_one(glimko, rng, nrng, fmt, module, factor, angle, keystone, cluttered):
    while True:
        mode = rng.choice([m for m in range(5) if make_field.CAPACITY[m][fmt] > 0])
        length = rng.randint(1, make_field.CAPACITY[mode][fmt])
        data = None
        while length > 0:
            data = make_field.random_text(rng, mode, length)
            sticker = glimko.run(mode, fmt, data, module, True)
            if sticker is not None:
                break
            length //= 2
        if length > 0:
            break
    h, w = sticker.shape
    turn = rng.uniform(0, 360)
    side = rng.randint(0, 3)
    extent = math.hypot(w, h) * 1.05
    centre = make_field.centre_for(rng, PAGE, min(extent, min(PAGE) - 8))
    corners = affine_corners(w, h, angle, factor, turn, centre, keystone, side)
    xs = [c[0] for c in corners]
    ys = [c[1] for c in corners]
    if cluttered:
        page = make_field.make_page(rng, PAGE, (min(xs), min(ys), max(xs), max(ys)))
    else:
        page = plain_page(rng)
    make_field.place_warped(page, sticker, corners)
    page = make_field.add_noise(nrng, page, 3.0)
    return make_field.to_image(page), data, mode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-cell", type=int, default=4)
    parser.add_argument("--glimsa")
    parser.add_argument("glimko")
    parser.add_argument("folder")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    rows = []
    with tempfile.TemporaryDirectory() as work:
        glimko = make_field.Glimko(args.glimko, work)
        index = 0
        for factor in FACTORS:
            for angle in ANGLES:
                for k in range(args.per_cell):
                    rng = random.Random(f"oblique/{factor}/{angle}/{k}")
                    nrng = np.random.default_rng(index)
                    fmt = index % 8
                    module = 3 + (index // 8 + k) % 6
                    keystone = 0.25 if k % 2 else 0.0
                    cluttered = (k // 2) % 2 == 1
                    image, data, _ = make_one(glimko, rng, nrng, fmt, module, factor, angle, keystone,
                                              cluttered)
                    name = f"oblique-{index:04d}.png"
                    image.save(os.path.join(args.folder, name))
                    rows.append((name, data.hex(), factor, angle, keystone, cluttered, module,
                                 make_field.FORMAT_NAMES[fmt]))
                    index += 1
    with open(os.path.join(args.folder, "manifest.tsv"), "w") as f:
        f.write("file\texpected\tfactor\tangle\tkeystone\tground\tmodule\tformat\n")
        for name, hexdata, factor, angle, keystone, cluttered, module, fmt in rows:
            f.write(f"{name}\t{hexdata}\t{factor}\t{angle}\t{keystone}\t"
                    f"{'cluttered' if cluttered else 'plain'}\t{module}\t{fmt}\n")
    if args.glimsa:
        survey(args.glimsa, args.folder, rows)


def survey(glimsa, folder, rows):
    import json
    files = [os.path.join(folder, r[0]) for r in rows]
    done = subprocess.run([glimsa, "--json"] + files, capture_output=True, text=True)
    results = {}
    for line in done.stdout.splitlines():
        item = json.loads(line)
        results[os.path.basename(item["file"])] = item
    table = {}
    by_module = {}
    wrong = 0
    for name, hexdata, factor, angle, keystone, cluttered, module, fmt in rows:
        item = results.get(name, {})
        read = item.get("status") == 0 and item.get("bytes") == hexdata
        if item.get("status") == 0 and not read:
            wrong += 1
            print(f"wrong text: {name}", file=sys.stderr)
        cell = table.setdefault(factor, {}).setdefault(angle, [0, 0])
        cell[0] += read
        cell[1] += 1
        m = by_module.setdefault((factor, module), [0, 0])
        m[0] += read
        m[1] += 1
    print("factor " + " ".join(f"{a:>4}" for a in ANGLES) + "   total")
    for factor in FACTORS:
        cells = [table[factor][a] for a in ANGLES]
        print(f"{factor:<6} " + " ".join(f"{c[0]:>2}/{c[1]:<1}" for c in cells) +
              f"  {sum(c[0] for c in cells)}/{sum(c[1] for c in cells)}")
    print("by module px: " + "  ".join(
        f"{f}:{m}px {by_module[(f, m)][0]}/{by_module[(f, m)][1]}" for f in FACTORS for m in range(3, 9)))
    print(f"wrong texts: {wrong}")


if __name__ == "__main__":
    main()
