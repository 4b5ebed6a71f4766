#!/usr/bin/env python3
"""Makes the pictures of docs/screens/: runs the first-session scenario in a window (under Xvfb when
there is no display) and writes each screenshot at half size (640 x 360), so that the pictures stay
small in the repository.

    tools/docs/screens.py [BUILD_DIR]      (default: build/release)
"""
import os
import shutil
import subprocess
import sys
import tempfile

from pictures import in_window, save_half

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENARIO = os.path.join(ROOT, "tests", "scenarios", "window", "first_session.scenario")
OUT = os.path.join(ROOT, "docs", "screens")


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    game = os.path.join(build, "backhoe")
    command = in_window([game, "--scenario", SCENARIO], screen="1920x1080x24")
    work = tempfile.mkdtemp(prefix="backhoe-screens-")
    try:
        if subprocess.run(command, cwd=work).returncode != 0:
            sys.exit("the first-session scenario failed; no pictures written")
        os.makedirs(OUT, exist_ok=True)
        for name in sorted(os.listdir(work)):
            if name.endswith(".png"):
                save_half(os.path.join(work, name), os.path.join(OUT, name))
                print(os.path.join("docs", "screens", name))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
