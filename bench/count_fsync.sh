#!/usr/bin/env bash
# Counts the fsync and fdatasync calls of a command (and of its children), with strace.
#
#   bench/count_fsync.sh COMMAND [ARG...]
#       runs COMMAND under `strace -f -c -e trace=fsync,fdatasync` and prints the counts.
#   bench/count_fsync.sh --per-save STORE_SAVE_N [N]
#       with STORE_SAVE_N (bench/tools/store_save_n): creates a store file (0 saves), then on fresh
#       copies of it counts the syncs of a launch with 0, 1 and N saves (N defaults to 200) and prints
#       the syncs per save: (syncs with N saves - syncs with 1 save) / (N - 1), the cost of each save
#       after the first of a launch (the goal is 1), and what the first save and the launch add.
set -euo pipefail

usage() {
    sed -n '2,11s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

# count COMMAND...: prints "FSYNC FDATASYNC" for one run of COMMAND, whose standard output goes to
# standard error (or nowhere when $quiet is 1); fails when COMMAND fails.
quiet=0
count() {
    local report status=0
    report=$(mktemp)
    if [[ $quiet -eq 1 ]]; then
        strace -f -c -e trace=fsync,fdatasync -o "$report" -- "$@" >/dev/null || status=$?
    else
        strace -f -c -e trace=fsync,fdatasync -o "$report" -- "$@" >&2 || status=$?
    fi
    if [[ $status -ne 0 ]]; then
        echo "count_fsync: '$*' exited with status $status" >&2
        rm -f "$report"
        return "$status"
    fi
    # Summary lines: % time, seconds, usecs/call, calls, [errors,] syscall.
    awk '$NF == "fsync" { f = $4 } $NF == "fdatasync" { d = $4 } END { print f + 0, d + 0 }' "$report"
    rm -f "$report"
}

command -v strace >/dev/null || { echo "count_fsync: strace is not installed" >&2; exit 2; }
[[ $# -ge 1 ]] || usage

if [[ $1 != --per-save ]]; then
    counts=$(count "$@")
    read -r fsync fdatasync <<<"$counts"
    echo "fsync: $fsync  fdatasync: $fdatasync  total: $((fsync + fdatasync))"
    exit 0
fi

[[ $# -ge 2 && $# -le 3 ]] || usage
tool=$2
n=${3:-200}
[[ $n =~ ^[0-9]+$ && $n -ge 2 ]] || usage
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quiet=1

counts=$(count "$tool" 0 "$work/template")
read -r fsync fdatasync <<<"$counts"
echo "creating the store file (open, close): $((fsync + fdatasync)) syncs"
declare -A total
for saves in 0 1 "$n"; do
    cp -a "$work/template" "$work/$saves"
    counts=$(count "$tool" "$saves" "$work/$saves")
    read -r fsync fdatasync <<<"$counts"
    total[$saves]=$((fsync + fdatasync))
    printf 'a launch with %d saves: fsync %d, fdatasync %d, total %d\n' "$saves" "$fsync" "$fdatasync" \
        "${total[$saves]}"
done
awk -v n="$n" -v z="${total[0]}" -v a="${total[1]}" -v b="${total[$n]}" 'BEGIN {
    printf "per save after the first of a launch: %.3f syncs ((%d - %d) / %d)\n", (b - a) / (n - 1), b, a, n - 1
    printf "first save of a launch plus closing: %d syncs; opening and closing alone: %d\n", a - z, z
    printf "all syncs of the launch with %d saves, per save: %.3f\n", n, b / n
}'
