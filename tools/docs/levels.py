#!/usr/bin/env python3
"""Makes the level pictures: for every level a small picture of its start for its tile on the level
selection screen (content/textures/levels/levelNN.png, 160 x 90, without the interface), and for the
levels listed in SHOWN a picture at the start and one in mid-task (docs/levels/levelNN_start.png and
levelNN_mid.png, 640 x 360), taken while its solution replay plays in a window (under Xvfb when
there is no display).

    tools/docs/levels.py [BUILD_DIR]      (default: build/release)
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

from pictures import half, in_window, read_png, save_half, write_png

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVELS = 20
PARKING_LEVELS = {14}  # played in the parking mode, which shows the parking base
SHOWN = [1, 4, 8, 14, 17]
TIME_COMMANDS = ("run ", "frames ", "run-until-log ", "drive-to ")


def run_windowed(game, scenario, work):
    result = subprocess.run(in_window([game, "--scenario", scenario]), cwd=work, capture_output=True, text=True)
    # Drivers report leaks at exit; what counts is that every check held.
    if not re.search(r"^\d+ passed, 0 failed$", result.stdout, re.M):
        sys.exit("%s failed:\n%s" % (scenario, result.stdout[-2000:]))


def tile_scenario(level, shot):
    # The start of the level with the interface hidden: the picture shows the place and the work.
    return "\n".join([
        "store-int level %d" % level,
        "mode %d" % (3 if level in PARKING_LEVELS else 1),
        "start GamePlay",
        "run 1.5",
        "activate /Canvas false",
        "activate /Panels false",
        "activate /PlayerTractor/Vehicle0/Controls false",
        "activate RewardedManager.alertMessage false",
        "activate /RewardManager/CoinCanvas false",
        "frames 2",
        "screenshot %s" % shot, ""])


def replay_with_shots(replay, start_shot, mid_shot):
    """The replay with a picture after its first second of play and one halfway through its time
    commands."""
    lines = open(replay).read().splitlines()
    timed = [i for i, l in enumerate(lines) if l.strip().startswith(TIME_COMMANDS)]
    if len(timed) < 3:
        sys.exit("%s: too short to picture" % replay)
    first, middle = timed[0], timed[len(timed) // 2]
    out = []
    for i, line in enumerate(lines):
        out.append(line)
        if i == first:
            out += ["run 1", "screenshot %s" % start_shot]
        if i == middle:
            out.append("screenshot %s" % mid_shot)
    return "\n".join(out) + "\n"


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    game = os.path.join(build, "backhoe")
    work = tempfile.mkdtemp(prefix="backhoe-levels-")
    tiles = os.path.join(ROOT, "content", "textures", "levels")
    docs = os.path.join(ROOT, "docs", "levels")
    os.makedirs(tiles, exist_ok=True)
    os.makedirs(docs, exist_ok=True)
    jobs = []
    try:
        for n in range(1, LEVELS + 1):
            path = os.path.join(work, "tile%02d.scn" % n)
            open(path, "w").write(tile_scenario(n, "tile%02d.png" % n))
            jobs.append(path)
        for n in SHOWN:
            path = os.path.join(work, "shown%02d.scn" % n)
            replay = os.path.join(ROOT, "tests", "levels", "level%02d.scn" % n)
            open(path, "w").write(replay_with_shots(replay, "level%02d_start.png" % n, "level%02d_mid.png" % n))
            jobs.append(path)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            list(pool.map(lambda s: run_windowed(game, s, work), jobs))
        for n in range(1, LEVELS + 1):
            w, h, rows = read_png(os.path.join(work, "tile%02d.png" % n))
            for _ in range(3):
                w, h, rows = half(w, h, rows)
            write_png(os.path.join(tiles, "level%02d.png" % n), w, h, rows)
        for n in SHOWN:
            for kind in ("start", "mid"):
                name = "level%02d_%s.png" % (n, kind)
                save_half(os.path.join(work, name), os.path.join(docs, name))
                print(os.path.join("docs", "levels", name))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
