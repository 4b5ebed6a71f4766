#!/usr/bin/env bash
# The render benchmark: the game's frame statistics (`backhoe --frame-stats`) in a 1280 x 720 window
# under Xvfb with Mesa's software rasteriser, once on two cores (taskset, two rasteriser threads)
# and once on all cores, each at full resolution and with the automatic render scale; then the
# 95th percentile of the time to the first drawn frame over several launches.
#
#   bench/frame_stats.sh [BACKHOE] [SCENES] [FRAMES] [LAUNCHES]
#       BACKHOE   the executable (default build/release/backhoe, as tools/play.sh builds it)
#       SCENES    comma-separated scenes and levels (SCENE, or GamePlay:N for level N); the default is
#                 the test yard, the free map and the 20 levels
#       FRAMES    frames per scene (default 600)
#       LAUNCHES  launches timed for the first frame (default 10)
#
# BENCH_CORES (default 0-1) names the two cores of the two-core runs, for a machine whose first
# cores are busy with other work.
#
# Each run prints a table: per scene the median and 95th percentile frame, process CPU per frame
# (the rasteriser's threads included), draw calls, triangles, shadow and main pass times (timer
# queries), shadow map redraws, the render scale and the resident memory, and the median times of the
# game frame, of issuing the drawing and of the buffer swap (the software rasteriser finishes there).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
backhoe="${1:-$root/build/release/backhoe}"
scenes="${2:-}"
frames="${3:-600}"
launches="${4:-10}"
if [[ -z "$scenes" ]]; then
    scenes="TestYard,GamePlay"
    for n in $(seq 1 20); do scenes+=",GamePlay:$n"; done
fi
[[ -x "$backhoe" ]] || { echo "no executable at $backhoe (build it with tools/play.sh or pass its path)" >&2; exit 2; }
xvfb=(xvfb-run -a -s "-screen 0 1280x720x24")
all="$(nproc)"
pair="${BENCH_CORES:-0-1}"

run() {  # run CORES SCALE
    local cores="$1" scale="$2" pin=()
    [[ "$cores" == all ]] || pin=(taskset -c "$pair")
    local threads="$cores"
    [[ "$cores" == all ]] && threads="$all"
    echo "## $cores cores${pin[*]:+ (${pin[*]})}, render scale $scale"
    LP_NUM_THREADS="$threads" "${pin[@]}" "${xvfb[@]}" "$backhoe" --frame-stats "$scenes" --frames "$frames" \
        --render-scale "$scale" 2> /dev/null
    echo
}

for cores in 2 all; do
    run "$cores" 100
    run "$cores" 0
done

echo "## first frame drawn, $launches launches on 2 cores"
times=()
for _ in $(seq 1 "$launches"); do
    t="$(LP_NUM_THREADS=2 taskset -c "$pair" "${xvfb[@]}" "$backhoe" --frame-stats TestYard --frames 1 2> /dev/null |
        sed -n 's/^first frame drawn: \([0-9.]*\) ms.*/\1/p')"
    times+=("$t")
done
printf '%s\n' "${times[@]}" | sort -g | awk '{v[NR] = $1} END {i = int(NR * 0.95 + 0.999); if (i < 1) i = 1;
    printf "median %.1f ms, p95 %.1f ms over %d launches\n", v[int((NR + 1) / 2)], v[i], NR}'
