#!/usr/bin/env python3
"""In-process reads from numpy arrays: glim.read against python3-zxing-cpp's
read_barcode, on the same arrays.

    PYTHONPATH=build/release/python python3 bench/python_read_bench.py [--repeat N] [--rounds R]

The arrays are those of the C++ benchmarks: a white 1920 x 1280 grey page
with one M4-L symbol ("THE QUICK BROWN FOX 1", 8-pixel modules, its top-left
module at pixel (812, 476)), and uniform random noise of the same size. The
peer is asked for Micro QR symbols only, the one kind glim reads. Each figure
is the best of R rounds of N reads, in milliseconds per read; the ratio is
glim's time over the peer's.
"""

import argparse
import sys
import time

import numpy as np

import glim

SYMBOL_TEXT = "THE QUICK BROWN FOX 1"
PAGE_HEIGHT, PAGE_WIDTH = 1280, 1920
LEFT, TOP, MODULE = 812, 476, 8


def symbol_page() -> np.ndarray:
    symbol = glim.encode(SYMBOL_TEXT, "alphanumeric", "M4-L")
    page = np.full((PAGE_HEIGHT, PAGE_WIDTH), 255, np.uint8)
    modules = np.kron(symbol.matrix, np.ones((MODULE, MODULE), bool))
    height, width = modules.shape
    page[TOP : TOP + height, LEFT : LEFT + width][modules] = 0
    return page


def noise_page() -> np.ndarray:
    return np.random.default_rng(2024).integers(0, 256, (PAGE_HEIGHT, PAGE_WIDTH), dtype=np.uint8)


def best_ms(read, image, repeat: int, rounds: int) -> float:
    best = float("inf")
    for _ in range(rounds):
        began = time.perf_counter()
        for _ in range(repeat):
            read(image)
        best = min(best, (time.perf_counter() - began) / repeat)
    return best * 1000


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=20, help="reads per round (default 20)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds, the best counts (default 5)")
    args = parser.parse_args(argv)
    try:
        import zxingcpp
    except ImportError:
        print("python3-zxing-cpp is not installed: nothing to compare with", file=sys.stderr)
        return 1
    micro_qr = getattr(zxingcpp.BarcodeFormat, "MicroQRCode", None) or zxingcpp.BarcodeFormat.MircoQRCode

    def peer(image):
        return zxingcpp.read_barcode(image, formats=micro_qr)

    pages = {"symbol": symbol_page(), "noise": noise_page()}
    ours = glim.read(pages["symbol"])
    theirs = peer(pages["symbol"])
    print(f"glim reads the symbol page: {ours.text if ours else None!r}")
    print(f"peer reads the symbol page: {theirs.text if theirs else None!r}")
    print(f"glim on noise: {glim.read(pages['noise'])}; peer on noise: {peer(pages['noise'])}")
    print(f"{'page':<8} {'glim ms':>9} {'peer ms':>9} {'ratio':>7}")
    for name, page in pages.items():
        ours_ms = best_ms(glim.read, page, args.repeat, args.rounds)
        peer_ms = best_ms(peer, page, args.repeat, args.rounds)
        print(f"{name:<8} {ours_ms:9.2f} {peer_ms:9.2f} {ours_ms / peer_ms:7.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
