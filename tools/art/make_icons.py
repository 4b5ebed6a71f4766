#!/usr/bin/python3
"""Rasterises the interface icons of tools/art/icons/*.svg into one atlas picture,
content/textures/icons.png, and writes the rectangle of each icon into content/textures/icons.json:

    {"image": "textures/icons.png", "size": [W, H], "icons": {"coin": [x, y, w, h], ...}}

(pixels, origin at the top left). Each icon is drawn at 128 x 128 with 4 pixels of clear border, so
filtering never pulls in a neighbour. Needs rsvg-convert (Debian's librsvg2-bin).

    python3 tools/art/make_icons.py
"""

import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CELL, PAD, COLS = 128, 4, 4


def inner(svg_text, name):
    m = re.search(r"<svg\b[^>]*>(.*)</svg>", svg_text, flags=re.S)
    if not m:
        raise SystemExit("icons/%s.svg: no <svg> element" % name)
    if 'viewBox="0 0 64 64"' not in svg_text:
        raise SystemExit("icons/%s.svg: icons are drawn on a 64 x 64 view box" % name)
    return m.group(1)


def main():
    icons_dir = os.path.join(HERE, "icons")
    names = sorted(f[:-4] for f in os.listdir(icons_dir) if f.endswith(".svg"))
    rows = (len(names) + COLS - 1) // COLS
    step = CELL + 2 * PAD
    width, height = COLS * step, rows * step
    parts, rects = [], {}
    for k, name in enumerate(names):
        with open(os.path.join(icons_dir, name + ".svg")) as f:
            body = inner(f.read(), name)
        x = (k % COLS) * step + PAD
        y = (k // COLS) * step + PAD
        parts.append('<svg x="%d" y="%d" width="%d" height="%d" viewBox="0 0 64 64">%s</svg>' % (x, y, CELL, CELL, body))
        rects[name] = [x, y, CELL, CELL]
    atlas = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>'
             % (width, height, width, height, "".join(parts)))
    out_dir = os.path.join(ROOT, "content", "textures")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "atlas.svg")
        with open(src, "w") as f:
            f.write(atlas)
        try:
            subprocess.run(["rsvg-convert", "--format", "png", "--output", os.path.join(out_dir, "icons.png"), src],
                           check=True)
        except FileNotFoundError:
            sys.exit("rsvg-convert is missing: apt-get install librsvg2-bin")
    with open(os.path.join(out_dir, "icons.json"), "w") as f:
        json.dump({"image": "textures/icons.png", "size": [width, height], "icons": rects}, f, indent=1, sort_keys=True)
        f.write("\n")
    print("%d icons in content/textures/icons.png (%d x %d)" % (len(names), width, height))


if __name__ == "__main__":
    main()
