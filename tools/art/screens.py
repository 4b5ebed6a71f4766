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
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "docs"))
from pictures import read_png, save_half  # noqa: E402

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


def largest_share(rows):
    """The share of the picture covered by its most common colour (exact RGB)."""
    counts = {}
    for row in rows:
        for x in range(0, len(row), 3):
            px = row[x:x + 3]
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
                save_half(shot, os.path.join(OUT, name + ".png"))
    check(names)


if __name__ == "__main__":
    main()
