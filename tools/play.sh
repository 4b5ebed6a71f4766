#!/bin/bash
# Installs what is missing, makes a release build and starts the game. Arguments go to the game.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBACKHOE_TESTS=OFF -DBACKHOE_BENCH=OFF > /dev/null
cmake --build "$root/build/release" --target backhoe
# The game opens its window (without a display it says so, names the headless options and exits 2).
exec "$root/build/release/backhoe" "$@"
