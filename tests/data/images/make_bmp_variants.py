#!/usr/bin/python3
"""Writes the BMP layouts that converters do not write on demand, from one
picture (any format Pillow reads):

    make_bmp_variants.py <picture> <folder>

  bmp_rle4.bmp        4-bit indices in RLE4 runs (encoded and absolute runs)
  bmp_rle8_delta.bmp  8-bit indices in RLE8 runs, white stretches skipped by deltas
  bmp_555.bmp         16 bits, 5-5-5 without bit fields
  bmp_32.bmp          32 bits without bit fields (the fourth byte is padding)
  bmp_topdown.bmp     24 bits, rows stored top first (negative height)
"""
import struct
import sys

from PIL import Image


def bmp_file(width, height, bit_count, compression, palette, data, header_size=40):
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bit_count, compression,
                       len(data), 2835, 2835, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + header_size + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def runs_of(indices):
    """(index, count) runs of equal neighbours."""
    runs = []
    for value in indices:
        if runs and runs[-1][0] == value and runs[-1][1] < 255:
            runs[-1][1] += 1
        else:
            runs.append([value, 1])
    return runs


def rle8_row(indices, skip):
    """Encoded runs; runs of `skip` (white) of 3 or more become deltas, and
    three or more single pixels in a row an absolute run."""
    out = bytearray()
    pending = []

    def flush():
        if len(pending) >= 3:
            out.extend([0, len(pending)] + pending + ([0] if len(pending) % 2 else []))
        else:
            for value in pending:
                out.extend([1, value])
        pending.clear()

    for value, count in runs_of(indices):
        if count == 1 and len(pending) < 255:
            pending.append(value)
            continue
        flush()
        if value == skip and count >= 3:
            out.extend([0, 2, count, 0])
        else:
            out.extend([count, value])
    flush()
    return bytes(out)


def rle4_row(indices):
    """Encoded runs of one index, and absolute runs of 4 or more mixed ones."""
    out = bytearray()
    i = 0
    while i < len(indices):
        count = 1
        while i + count < len(indices) and indices[i + count] == indices[i] and count < 255:
            count += 1
        if count >= 2 or len(indices) - i < 4:
            out.extend([count, indices[i] << 4 | indices[i]])
            i += count
            continue
        nibbles = indices[i:i + 4]
        packed = bytes([nibbles[0] << 4 | nibbles[1], nibbles[2] << 4 | nibbles[3]])
        out.extend([0, 4]) ; out.extend(packed)
        i += 4
    return bytes(out)


def main():
    source, folder = sys.argv[1], sys.argv[2]
    rgb = Image.open(source).convert("RGB")
    width, height = rgb.size
    rows = [[rgb.getpixel((x, y)) for x in range(width)] for y in range(height)]
    colours = sorted({c for row in rows for c in row})
    assert len(colours) <= 16, "the picture needs a palette of at most 16 colours"
    index = {c: i for i, c in enumerate(colours)}
    white = index.get((255, 255, 255), -1)

    def save(name, data):
        with open(f"{folder}/{name}", "wb") as out:
            out.write(data)

    bottom_up = list(reversed(rows))
    rle4 = b"".join(rle4_row([index[c] for c in row]) + b"\0\0" for row in bottom_up) + b"\0\1"
    save("bmp_rle4.bmp", bmp_file(width, height, 4, 2, colours, rle4))
    rle8 = b"".join(rle8_row([index[c] for c in row], white) + b"\0\0" for row in bottom_up) + b"\0\1"
    save("bmp_rle8_delta.bmp", bmp_file(width, height, 8, 1, colours, rle8))

    def pixels_555(row):
        return b"".join(struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3) for (r, g, b) in row)
    save("bmp_555.bmp", bmp_file(width, height, 16, 0, [], b"".join(padded(pixels_555(r)) for r in bottom_up)))
    save("bmp_32.bmp", bmp_file(width, height, 32, 0, [],
                                b"".join(bytes(v for (r, g, b) in row for v in (b, g, r, 0x5A)) for row in bottom_up)))
    save("bmp_topdown.bmp", bmp_file(width, -height, 24, 0, [],
                                     b"".join(padded(bytes(v for (r, g, b) in row for v in (b, g, r))) for row in rows)))


main()
