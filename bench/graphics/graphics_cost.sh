#!/usr/bin/env bash
# The graphics' whole-process processor time per frame against the bare GLX
# loop's (graphics_reference_loop), drawing the same scene with the same
# visual, in a window and over the whole 1024 x 768 screen of a private Xvfb:
# the in-process host (graphics_bench: the program's frame cap and processor
# share, its state file, the core client's channels attached) and the
# companion (companion_bench: its status line and its looks at the slot, fed
# a state whose text changes every second).
#
# Each program runs in pairs with the loop, both pinned to the same
# processor and running at the same time, so that a slow spell of the
# machine (another guest, a build on the other processor) falls on both
# figures of a pair alike; each draws a frame in a few per cent of its
# period, so the two seldom wait for each other. Many short pairs give a
# median that a busy spell cannot move far. ZF_BENCH_IN_TURNS=1 runs each
# pair's two one after the other instead: on a shared machine that left the
# medians of three runs in a row, and the single pairs' extremes, about
# twice as far apart.
# Mesa's renderer draws on the calling thread (LP_NUM_THREADS=0), so that
# where its worker threads happen to be scheduled does not blur the figures.
# Each pair's ratio is printed, then the median with the spread of the ratios
# (least, quartiles, most). `loop` sets the loop against itself: how far from
# 1 its medians fall is how finely a run of that many pairs can tell two
# programs apart on the machine.
# Usage: bench/graphics/graphics_cost.sh BUILD_DIR [pairs] [seconds] [host|companion|both|loop]
#   ZF_BENCH_CPU: the processor to pin to (default: the last one)
#   ZF_BENCH_IN_TURNS=1: each pair's two runs one after the other
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
build=$(realpath "$1")
pairs=${2:-20}
seconds=${3:-2}
which=${4:-both}
case $which in
    both) programs=(host companion) ;;
    host | companion | loop) programs=("$which") ;;
    *) echo "graphics_cost: which programs: host, companion, both or loop, not $which" >&2; exit 2 ;;
esac
cpu=${ZF_BENCH_CPU:-$(($(nproc) - 1))}
# The host writes its state file where it runs.
work=$(mktemp -d)
trap 'stop_all_xvfb; rm -rf "$work"' EXIT
cd "$work"
start_xvfb DISPLAY

# run_pinned COMMAND...: COMMAND's output, run on the chosen processor. A run
# that fails prints no figure, and the pair's check says so.
run_pinned() { LP_NUM_THREADS=0 taskset -c "$cpu" "$@" 2>/dev/null || true; }
# per_frame: the process milliseconds per frame from a program's line.
per_frame() { sed -n 's/.*process ms\/frame \([0-9.]*\).*/\1/p'; }
# spread: least, lower quartile, median, upper quartile and most of the numbers read.
spread() {
    sort -g | awk '{ v[NR] = $1 }
        function at(q,   i, f) { i = 1 + q * (NR - 1); f = int(i); return v[f] + (i - f) * (v[f + 1] - v[f]) }
        END { printf "median %.3f (least %.3f, quartiles %.3f to %.3f, most %.3f)", at(0.5), v[1], at(0.25), at(0.75), v[NR] }'
}

# The host's visual, which the loop then takes.
visual=$(run_pinned "$build/bin/graphics_bench" 0 window | sed -n 's/.*visual \(0x[0-9a-f]*\).*/\1/p')
[ -n "$visual" ] || { echo "graphics_cost: the host printed no visual" >&2; exit 1; }
echo "pinned to processor $cpu; $pairs pairs of $seconds s; the host's visual $visual"

# run_loop MODE, run_costed PROGRAM MODE: a pair's two lines.
run_loop() { run_pinned "$build/bin/graphics_reference_loop" "$1" "$seconds" "$visual"; }
run_costed() {
    case $1 in
        host) run_pinned "$build/bin/graphics_bench" "$seconds" "$2" ;;
        companion) run_pinned "$build/bin/companion_bench" "$seconds" "$2" ;;
        loop) run_loop "$2" ;;
    esac
}

# run_pair FIRST FIRST_OUT SECOND SECOND_OUT: the two commands of a pair,
# side by side or in turns, FIRST started first. Which one starts first sets
# where their frames fall against each other's, so the pairs take turns at it
# and the medians of each half are printed too: with the costed program
# always first, the loop set against itself came to 1.05 in a window over 40
# pairs.
run_pair() {
    $1 >"$2" &
    local first=$!  # not a bare `wait`: that would wait for the Xvfb too
    [ "${ZF_BENCH_IN_TURNS:-0}" != 1 ] || wait "$first"
    $3 >"$4"
    wait "$first"
}

for program in "${programs[@]}"; do
    for mode in window fullscreen; do
        ratios=() started_first=() started_second=()
        for pair in $(seq "$pairs"); do
            costed_first=$((pair % 2))
            if [ "$costed_first" = 1 ]; then
                run_pair "run_costed $program $mode" "$work/cost" "run_loop $mode" "$work/bare"
            else
                run_pair "run_loop $mode" "$work/bare" "run_costed $program $mode" "$work/cost"
            fi
            cost=$(per_frame <"$work/cost")
            bare=$(per_frame <"$work/bare")
            [ -n "$cost" ] && [ -n "$bare" ] || { echo "graphics_cost: a run printed no figure" >&2; exit 1; }
            ratio=$(awk -v c="$cost" -v b="$bare" 'BEGIN { printf "%.3f", c / b }')
            ratios+=("$ratio")
            if [ "$costed_first" = 1 ]; then started_first+=("$ratio"); else started_second+=("$ratio"); fi
            echo "$program $mode pair $pair: $program $cost ms, bare loop $bare ms, ratio $ratio"
        done
        echo "$program $mode: $(printf '%s\n' "${ratios[@]}" | spread) over $pairs pairs"
        [ "$pairs" -lt 2 ] || echo "$program $mode, medians by which started first: $program" \
            "$(printf '%s\n' "${started_first[@]}" | spread | cut -d' ' -f2), the loop" \
            "$(printf '%s\n' "${started_second[@]}" | spread | cut -d' ' -f2)"
    done
done
