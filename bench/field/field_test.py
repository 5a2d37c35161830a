#!/usr/bin/env python3
"""A quick run of the field benchmark on one picture a class, glimsa alone.

usage: field_test.py <build folder>

Runs bench/field/run --no-zxing --check --count 1 (so no wrong text may come
out of glimsa, on the pages without a symbol either), checks the manifest
against the pictures, that glimsa reads the first picture of the classes it
reads today without fail, and that the generator gives the same bytes again
from its seeds. Exits 77 (skipped) without a python3 that has Pillow and numpy.
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Classes whose first picture glimsa reads now; a miss there is a fault.
MUST_READ = ["inverted-upright", "mirrored-upright", "noise", "low-contrast", "watermark-large",
             "tiny-2.5px", "tiny-2px", "jpeg-bmp", "no-symbol", "inverted-quarter-turns",
             "mirrored-quarter-turns", "inverted-mirrored-upright", "inverted-mirrored-quarter-turns",
             "inverted-mirrored-turned", "inverted-slanted", "mirrored-slanted", "no-quiet-zone",
             "damaged-format", "malformed-padding"]
MAGIC = {".png": b"\x89PNG", ".bmp": b"BM"}
# Pictures of the full run that only the later second chances read: 1-pixel
# modules on a page the whole enlargement misses, mirrored symbols of 3-pixel
# modules that read through the small-modules or bands passes (mirrored-turned
# 18 at the bands pass's slice of 48%), and inverted
# ones through the inverted windows (5, 8) and the inverted plane's
# dark-areas slices (21: light modules inside a black square); slanted light
# on dark symbols that the perspective tries on the inverted plane read (4, 5
# in the inverted windows); a picture cut round its symbol that reads only
# enlarged 3x (no-quiet-zone 18), and one against the edge of a page too large
# for a margin (22, through the edge windows); symbols padded other than by the rule, of
# every version (M1's half codeword and its fill, M2-L's pad codewords, M3-L's
# half codeword, M4-L's fill); light on dark and mirrored symbols whose finder
# bands past the largest two the inverted pass reads (past the usual 24).
PICKED = {"tiny-1px": "3,11", "mirrored-upright": "18,20", "mirrored-turned": "18,20",
          "inverted-turned": "5,8,21", "inverted-slanted": "1,4,5", "no-quiet-zone": "1,2,18,22",
          "malformed-padding": "0,11,13,21,4", "damaged-format": "1,2",
          "inverted-mirrored-upright": "53", "inverted-mirrored-quarter-turns": "28,75,83"}


def has_pil(python):
    return os.access(python, os.X_OK) and subprocess.run(
        [python, "-c", "import PIL, numpy"], capture_output=True).returncode == 0


def main():
    build = sys.argv[1]
    python = next((p for p in [sys.executable, "/usr/bin/python3"] if has_pil(p)), None)
    if python is None:
        print("skipped: no python3 with Pillow and numpy")
        sys.exit(77)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "field")
        done = subprocess.run([python, os.path.join(HERE, "run"), "--no-zxing", "--check", "--count", "1",
                               "--out", out, "--build", build], capture_output=True, text=True)
        print(done.stdout)
        if done.returncode != 0:
            print(done.stderr)
            sys.exit(f"bench/field/run exited {done.returncode}")

        with open(os.path.join(out, "manifest.tsv")) as f:
            manifest = [line.rstrip("\n").split("\t") for line in f][1:]
        with open(os.path.join(out, "results.tsv")) as f:
            results = {fields[0]: fields for fields in (line.rstrip("\n").split("\t") for line in f)}
        classes = [row[1] for row in manifest]
        if len(set(classes)) != len(classes) or len(classes) < 29:
            failures.append(f"expected one picture in each of 29 classes, got {classes}")
        for file, name, data, *_ in manifest:
            with open(os.path.join(out, file), "rb") as f:
                head = f.read(4)
            if not head.startswith(MAGIC[os.path.splitext(file)[1]]):
                failures.append(f"{file}: not the picture its name says")
            if (name == "no-symbol") != (data == ""):
                failures.append(f"{file}: expected bytes {data!r} do not fit the class")
            if name in MUST_READ and results[file][3] != "read":
                failures.append(f"{file}: glimsa gave {results[file][3]}")

        # The same seeds give the same pictures.
        again = os.path.join(work, "again")
        subprocess.run([python, os.path.join(HERE, "make_field.py"), "--count", "1", "--classes",
                        "tiny-2.5px,keystone-30,jpeg-bmp", "--glimko",
                        os.path.join(build, "bin", "glimko"), again], check=True)
        for file in sorted(os.listdir(again)):
            if file == "manifest.tsv":
                continue
            with open(os.path.join(out, file), "rb") as a, open(os.path.join(again, file), "rb") as b:
                if a.read() != b.read():
                    failures.append(f"{file}: a second run of make_field.py gave other bytes")
        # The picked pictures, each class made on its own, read to their bytes.
        glimsa = os.path.join(os.path.abspath(build), "bin", "glimsa")
        for name, indices in PICKED.items():
            folder = os.path.join(work, "picked-" + name)
            subprocess.run([python, os.path.join(HERE, "make_field.py"), "--classes", name,
                            "--indices", indices, "--glimko",
                            os.path.join(build, "bin", "glimko"), folder], check=True)
            with open(os.path.join(folder, "manifest.tsv")) as f:
                picked = [line.rstrip("\n").split("\t") for line in f][1:]
            read = subprocess.run([glimsa, "--json", "--"] + [row[0] for row in picked], cwd=folder,
                                  capture_output=True, text=True)
            records = [json.loads(line) for line in read.stdout.splitlines()]
            for row, record in zip(picked, records):
                if record.get("bytes") != row[2]:
                    failures.append(f"{row[0]}: glimsa gave status {record['status']}, "
                                    f"bytes {record.get('bytes')!r}, not {row[2]!r}")
            if len(records) != len(picked):
                failures.append(f"{name}: {len(records)} records for {len(picked)} pictures")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
