#!/usr/bin/env bash
# The graphics host's whole-process processor time per frame against the
# bare GLX loop's (graphics_reference_loop), drawing the same scene, in a
# window and over the whole 1024 x 768 screen of a private Xvfb. The two run
# in alternating pairs, and Mesa's renderer draws on the calling thread
# (LP_NUM_THREADS=0), so that where its worker threads happen to be scheduled
# does not blur the figures; each pair's ratio is printed, then the median.
# Usage: bench/graphics/graphics_cost.sh BUILD_DIR [pairs] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
build=$(realpath "$1")
pairs=${2:-10}
seconds=${3:-10}
trap stop_all_xvfb EXIT
start_xvfb DISPLAY

# per_frame COMMAND...: the process milliseconds per frame that COMMAND prints.
per_frame() { LP_NUM_THREADS=0 "$@" 2>/dev/null | sed -n 's/.*process ms\/frame \([0-9.]*\).*/\1/p'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for mode in window fullscreen; do
    ratios=()
    for pair in $(seq "$pairs"); do
        host=$(per_frame "$build/bin/graphics_bench" "$seconds" "$mode")
        bare=$(per_frame "$build/bin/graphics_reference_loop" "$mode" "$seconds")
        [ -n "$host" ] && [ -n "$bare" ] || { echo "graphics_cost: a run printed no figure" >&2; exit 1; }
        ratio=$(awk -v h="$host" -v b="$bare" 'BEGIN { printf "%.3f", h / b }')
        ratios+=("$ratio")
        echo "$mode pair $pair: host $host ms, bare loop $bare ms, ratio $ratio"
    done
    echo "$mode: median ratio $(printf '%s\n' "${ratios[@]}" | median) over $pairs pairs"
done
