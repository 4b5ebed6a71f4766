#!/bin/bash
# The kill test: launches the game's profile saver N times on one data folder and SIGKILLs each
# launch at a random moment while it saves in a loop; each next launch must load every save that
# the one before acknowledged (and at most the one save in flight besides).
#
#   tools/kill_test.sh SAVER [KILLS] [SEED]     SAVER: build/<config>/tools/kill_saver
#
# CI runs 30 kills; `tools/kill_test.sh build/release/tools/kill_saver 1000` is the long run.
set -euo pipefail
saver="$1"
kills="${2:-30}"
RANDOM="${3:-1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/backhoe-kill-XXXXXX")"
trap 'rm -rf "$work"' EXIT
acked=0
loaded=0
for ((i = 1; i <= kills; i++)); do
    out="$work/out.$i"
    "$saver" "$work/data" > "$out" 2> "$work/err" &
    pid=$!
    # Let it start and save for a random while: 0 to about 0.4 s after its first save.
    for ((wait = 0; wait < 500; wait++)); do
        grep -q '^saved ' "$out" 2> /dev/null && break
        if ! kill -0 "$pid" 2> /dev/null; then break; fi
        sleep 0.01
    done
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    if grep -q '^failed ' "$out"; then
        echo "launch $i: $(grep '^failed ' "$out")"; cat "$work/err"; exit 1
    fi
    first="$(head -n 1 "$out")"
    if [[ "$first" != loaded\ * ]]; then
        echo "launch $i did not start: ${first:-no output}"; cat "$work/err"; exit 1
    fi
    loaded="${first#loaded }"
    if ((loaded < acked || loaded > acked + 1)); then
        echo "launch $i loaded $loaded coins; the launch before had acknowledged $acked"; exit 1
    fi
    last="$(grep '^saved ' "$out" | tail -n 1 || true)"
    acked="${last:+${last#saved }}"
    acked="${acked:-$loaded}"
done
# A last launch reads the last kill's saves.
"$saver" "$work/data" > "$work/out.final" 2> "$work/err" &
pid=$!
for ((wait = 0; wait < 500; wait++)); do
    grep -q '^loaded ' "$work/out.final" 2> /dev/null && break
    sleep 0.01
done
kill -KILL "$pid" 2> /dev/null || true
wait "$pid" 2> /dev/null || true
final="$(head -n 1 "$work/out.final")"
final="${final#loaded }"
if ((final < acked || final > acked + 1)); then
    echo "the last launch loaded $final coins; $acked were acknowledged"; exit 1
fi
echo "kill test: $kills kills, every acknowledged save was found ($final coins saved in all)"
