#!/usr/bin/env python3
"""Writes the tiled textures into content/textures/: grass, dirt, gravel, asphalt, mud and water.

Each is 128 x 128 pixels and tiles seamlessly (the noise repeats on the picture's size). Made
from seeded noise, so the same script writes the same bytes. Standard library only.

    python3 tools/art/make_textures.py           # writes every texture
    python3 tools/art/make_textures.py --check   # fails when a committed texture differs
"""
import argparse
import math
import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "content", "textures")
SIZE = 128


def png(width, height, rows):
    """A PNG file (8-bit RGB) of `rows`, each a list of (r, g, b) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Noise:
    """Value noise that repeats every `period` lattice cells, so a picture of it tiles."""

    def __init__(self, seed, period):
        rnd = random.Random(seed)
        self.period = period
        self.grid = [[rnd.random() for _ in range(period)] for _ in range(period)]

    def at(self, x, y):
        p = self.period
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - x0, y - y0
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        g = self.grid
        a, b = g[y0 % p][x0 % p], g[y0 % p][(x0 + 1) % p]
        c, d = g[(y0 + 1) % p][x0 % p], g[(y0 + 1) % p][(x0 + 1) % p]
        return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy


def fractal(seed, octaves, base):
    """Sum of noise octaves, 0..1, over the picture; `base` lattice cells across at the first."""
    layers = [Noise(seed * 31 + k, base << k) for k in range(octaves)]

    def f(x, y):
        total, amp, norm = 0.0, 1.0, 0.0
        for k, n in enumerate(layers):
            cells = base << k
            total += amp * n.at(x * cells / SIZE, y * cells / SIZE)
            norm += amp
            amp *= 0.5
        return total / norm

    return f


def clamp(v):
    return max(0, min(255, int(round(v))))


def shade(base, light):
    return tuple(clamp(c * light) for c in base)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def speckles(seed, density):
    """A set of pixels scattered over the picture (stones, blades, grit)."""
    rnd = random.Random(seed)
    return {(rnd.randrange(SIZE), rnd.randrange(SIZE)): rnd.random() for _ in range(int(SIZE * SIZE * density))}


def grass():
    broad, fine = fractal(1, 3, 4), fractal(2, 2, 32)
    blades = speckles(3, 0.08)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            t = broad(x, y)
            c = mix((86, 128, 52), (118, 150, 62), t)
            light = 0.85 + 0.3 * fine(x, y)
            if (x, y) in blades:
                light *= 1.15 if blades[(x, y)] > 0.5 else 0.8
            row.append(shade(c, light))
        rows.append(row)
    return rows


def dirt():
    broad, fine = fractal(11, 3, 4), fractal(12, 3, 16)
    grit = speckles(13, 0.05)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = mix((118, 88, 58), (146, 112, 76), broad(x, y))
            light = 0.82 + 0.32 * fine(x, y)
            if (x, y) in grit:
                light *= 0.75 + 0.5 * grit[(x, y)]
            row.append(shade(c, light))
        rows.append(row)
    return rows


def gravel():
    cells = fractal(21, 2, 16)
    fine = fractal(22, 2, 64)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            v = cells(x, y)
            stone = 0.7 + 0.55 * abs(v - 0.5) * 2
            c = mix((118, 114, 106), (150, 146, 138), fine(x, y))
            row.append(shade(c, stone * (0.9 + 0.2 * fine(x * 2 % SIZE, y))))
        rows.append(row)
    return rows


def asphalt():
    broad, fine = fractal(31, 2, 4), fractal(32, 2, 64)
    grit = speckles(33, 0.12)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = mix((70, 72, 76), (86, 88, 92), broad(x, y))
            light = 0.9 + 0.2 * fine(x, y)
            if (x, y) in grit:
                light *= 0.8 + 0.45 * grit[(x, y)]
            row.append(shade(c, light))
        rows.append(row)
    return rows


def mud():
    broad, fine = fractal(41, 3, 4), fractal(42, 2, 16)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            t = broad(x, y)
            c = mix((78, 64, 44), (104, 86, 58), t)
            # Wet patches: darker and a little shiny.
            wet = max(0.0, fine(x, y) - 0.55) * 2.2
            c = mix(c, (70, 66, 56), min(wet, 1.0))
            row.append(shade(c, 0.9 + 0.15 * fine(y, x)))
        rows.append(row)
    return rows


def water():
    # Ripples: two drifting wave fields crossed, light crests on a pale base, so that the water's
    # own colour (the renderer's tint) shows through.
    broad, fine = fractal(51, 3, 4), fractal(52, 2, 12)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            w = math.sin(2 * math.pi * (x / SIZE * 3 + broad(x, y) * 1.5)) * 0.5 + 0.5
            w2 = math.sin(2 * math.pi * (y / SIZE * 4 + fine(x, y) * 1.2)) * 0.5 + 0.5
            crest = max(0.0, w * w2 - 0.55) * 2.2
            c = mix((196, 214, 228), (250, 252, 255), min(crest, 1.0))
            row.append(shade(c, 0.92 + 0.1 * fine(y, x)))
        rows.append(row)
    return rows


TEXTURES = {"ground_grass": grass, "ground_dirt": dirt, "ground_gravel": gravel, "ground_asphalt": asphalt,
            "ground_mud": mud, "water": water}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the committed files, write nothing")
    args = ap.parse_args()
    stale = []
    for name, make in sorted(TEXTURES.items()):
        data = png(SIZE, SIZE, make())
        path = os.path.join(OUT, "%s.png" % name)
        if args.check:
            with open(path, "rb") as f:
                if f.read() != data:
                    stale.append(path)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        sys.exit("differs from the script: " + ", ".join(stale))


if __name__ == "__main__":
    main()
