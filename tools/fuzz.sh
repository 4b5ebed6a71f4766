#!/bin/bash
# Builds the fuzz targets (clang with libFuzzer, AddressSanitizer and UBSan) and runs each for a
# given time over its committed seed corpus (tests/fuzz/corpus/NAME); new inputs it finds go to
# build/fuzz/corpus/NAME, a crash to build/fuzz/crashes/NAME/, and the run fails.
#
#   tools/fuzz.sh [SECONDS] [NAME ...]     NAME: content, scenario, promotion (default: all); SECONDS default 60
#   tools/fuzz.sh --build-only
#   tools/fuzz.sh --run-only SECONDS NAME  (after a build; what the test run does)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BACKHOE_FUZZ_BUILD:-$root/build/fuzz}"
all=(content scenario promotion)

build_targets() {
    # -O1: quick to build, and fast enough to run; the sanitizers find the faults.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_CXX_COMPILER=clang++ \
        -DBACKHOE_FUZZ=ON > /dev/null
    cmake --build "$build" --target "${all[@]/%/_fuzz}"
}

run_target() {
    local seconds="$1" name="$2"
    local work="$build/corpus/$name" crashes="$build/crashes/$name"
    mkdir -p "$work" "$crashes"
    # Leaks are not what the fuzzers look for; every input is a fresh process state otherwise.
    ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}:detect_leaks=0" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
        "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$root/tests/fuzz/corpus/$name"
}

case "${1:-}" in
--build-only) build_targets ;;
--run-only) run_target "$2" "$3" ;;
*)
    seconds="${1:-60}"
    shift || true
    names=("$@")
    ((${#names[@]})) || names=("${all[@]}")
    build_targets
    for name in "${names[@]}"; do run_target "$seconds" "$name"; done
    ;;
esac
