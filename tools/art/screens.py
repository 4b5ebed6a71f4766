#!/usr/bin/env python3
"""Photographs the game's screens into docs/screens/ (half size, 640 x 360 PNG) and checks that
no single colour covers more than 35% of any of them.

Each screen is a small scenario run in a 1280 x 720 window under Xvfb with the release build:

    python3 tools/art/screens.py                  # build/release/backhoe, all screens
    python3 tools/art/screens.py --backhoe PATH   # another build
    python3 tools/art/screens.py --check          # only the colour check of the committed pictures

Standard library only (the PNG reader handles what the game writes: 8-bit RGB or RGBA).
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "docs", "screens")
MAX_SHARE = 0.35

LEVEL = ["mode 1", "store-int levelUnlock 20", "store-int level {n}", "start GamePlay", "run 3"]
SCREENS = {
    "main_menu": ["start MainMenu", "run 3"],
    "level_select": ["start LevelSelection", "run 2"],
    "garage": ["start PlayerSelection", "run 2"],
    "loading": ["store-int level 4", "start LoadingScene", "run 0.6"],
    "level_01": [l.format(n=1) for l in LEVEL],
    "level_04": [l.format(n=4) for l in LEVEL],
    "level_08": [l.format(n=8) for l in LEVEL],
    "level_14": [l.format(n=14) for l in LEVEL],
    "level_17": [l.format(n=17) for l in LEVEL],
    "free_map": ["mode 0", "start GamePlay", "run 4"],
}


def read_png(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError(path + ": not an 8-bit RGB(A) non-interlaced PNG")
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        ft = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ft == 1:
                line[i] = (line[i] + a) & 255
            elif ft == 2:
                line[i] = (line[i] + b) & 255
            elif ft == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ft == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, [[tuple(r[x * bpp:x * bpp + 3]) for x in range(w)] for r in rows]


def write_png(path, w, h, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def half(w, h, rows):
    out = []
    for y in range(0, h - 1, 2):
        r0, r1 = rows[y], rows[y + 1]
        out.append([tuple((r0[x][k] + r0[x + 1][k] + r1[x][k] + r1[x + 1][k] + 2) // 4 for k in range(3))
                    for x in range(0, w - 1, 2)])
    return w // 2, h // 2, out


def largest_share(rows):
    """The share of the picture covered by its most common colour (exact RGB)."""
    counts = {}
    for row in rows:
        for px in row:
            counts[px] = counts.get(px, 0) + 1
    return max(counts.values()) / sum(counts.values())


def check(names):
    bad = []
    for name in names:
        path = os.path.join(OUT, name + ".png")
        _, _, rows = read_png(path)
        share = largest_share(rows)
        print("%-14s most common colour %4.1f%%" % (name, 100 * share))
        if share > MAX_SHARE:
            bad.append(name)
    if bad:
        sys.exit("one colour covers more than %d%% of: %s" % (100 * MAX_SHARE, ", ".join(bad)))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--backhoe", default=os.path.join(ROOT, "build", "release", "backhoe"))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    names = args.names or list(SCREENS)
    if not args.check:
        os.makedirs(OUT, exist_ok=True)
        with tempfile.TemporaryDirectory() as tmp:
            for name in names:
                shot = os.path.join(tmp, name + ".png")
                scenario = os.path.join(tmp, name + ".scenario")
                with open(scenario, "w") as f:
                    f.write("\n".join(SCREENS[name] + ["screenshot " + shot]) + "\n")
                subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", args.backhoe, "--scenario", scenario],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                write_png(os.path.join(OUT, name + ".png"), *half(*read_png(shot)))
    check(names)


if __name__ == "__main__":
    main()
