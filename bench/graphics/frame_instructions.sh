#!/usr/bin/env bash
# Instructions a frame: the in-process host (graphics_bench: the real
# graphics library, the program's tick, throttle, state file and core-client
# channels), the companion (companion_bench: its status line and its looks at
# the slot, fed a state that changes every second) and the bare GLX loop
# (graphics_reference_loop) drawing the same scene in the same visual, in a
# 640 x 480 window and over the whole screen, at scale 1 (a 1024 x 768 Xvfb)
# and at scale 2 (Xft.dpi 192 on a 2560 x 1600 Xvfb: a 1280 x 960 window),
# counted by valgrind's callgrind with Mesa drawing on the calling thread
# (LP_NUM_THREADS=0), so that the renderer's work is counted too.
#
# Why counts: instructions do not depend on what else the machine runs,
# where the processor time of whole processes (graphics_cost.sh) scatters by
# 15 % a pair and its medians by 2 to 5 % on these shared guests. What limits
# them: a frame's cost follows the animation's phase, and two programs' frames
# told apart fall at different phases (a few per cent in a window, where the
# clear weighs less; tell apart more frames, longer runs, to narrow it); a
# shader variant that llvmpipe compiles in one run and not the other. What counts
# leave out: time in the kernel (calls, wakeups, page faults), waiting on the
# X server and what the server does for the program (the strip, the swap's
# copy), and the cost of cache misses; graphics_cost.sh still measures those.
#
# Each program runs twice, for two lengths; the difference of the two runs'
# instructions over the difference of their frames leaves start-up and
# ending out. Under callgrind a program runs some 50 times slower, so what a
# program does once a second (the host's state file, the companion's look at
# the slot and its new status line) falls on fewer frames than at full speed:
# the counts are the most those take a frame, not the least.
# Mesa's shader cache on disk is off: a run that found the shaders compiled
# by the run before counted a third fewer instructions than one that compiled
# them, and the longer of two runs came out the cheaper.
# Usage: bench/graphics/frame_instructions.sh BUILD_DIR [short seconds] [long seconds] [scales]
#   scales: "1 2" (the default), "1" or "2"
#   ZF_CALLGRIND_DIR: keep each run's counts there, for callgrind_annotate
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
build=$(realpath "$1")
short=${2:-2}
long=${3:-5}
scales=${4:-1 2}
work=$(mktemp -d)
kept=${ZF_CALLGRIND_DIR:-$work}
mkdir -p "$kept"
kept=$(realpath "$kept")
trap 'stop_all_xvfb; rm -rf "$work"' EXIT
# The host writes its state file where it runs.
cd "$work"
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true

callgrind=(valgrind --tool=callgrind --quiet)

# counted OUTPUT PROGRAM MODE SECONDS: runs PROGRAM under callgrind; prints
# its instructions and its frames in all.
counted() {
    local out=$1 program=$2 mode=$3 seconds=$4 line
    rm -f "$out"
    case $program in
        host) line=$(ZF_BENCH_SLOWED=1 "${callgrind[@]}" --callgrind-out-file="$out" \
            "$build/bin/graphics_bench" "$seconds" "$mode" 2>/dev/null) ;;
        loop) line=$("${callgrind[@]}" --callgrind-out-file="$out" \
            "$build/bin/graphics_reference_loop" "$mode" "$seconds" "$visual" \
            $((640 * scale)) $((480 * scale)) 2>/dev/null) ;;
        companion) line=$(ZF_BENCH_COMPANION_RUNNER="${callgrind[*]} --callgrind-out-file=$out" \
            "$build/bin/companion_bench" "$seconds" "$mode" 2>/dev/null) ;;
    esac
    local frames instructions
    frames=$(sed -n 's/.*frames in all \([0-9]*\).*/\1/p' <<<"$line")
    instructions=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$out" 2>/dev/null)
    [ -n "$frames" ] && [ -n "$instructions" ] ||
        { echo "frame_instructions: $program $mode counted nothing" >&2; exit 1; }
    echo "$instructions $frames" | tee "$out.frames"
}

# per_frame PROGRAM MODE: instructions per frame, from the two lengths.
per_frame() {
    local short_run long_run
    short_run=$(counted "$kept/$1-$2-scale$scale-${short}s.out" "$1" "$2" "$short")
    long_run=$(counted "$kept/$1-$2-scale$scale-${long}s.out" "$1" "$2" "$long")
    # More frames in the longer run, or the two cannot be told apart.
    awk -v s="$short_run" -v l="$long_run" -v what="$1 $2" 'BEGIN {
        split(s, a, " "); split(l, b, " ")
        if (b[2] <= a[2]) {
            printf "frame_instructions: %s drew %d frames in the longer run, %d in the shorter\n", what, b[2], a[2] > "/dev/stderr"
            exit 1
        }
        printf "%.0f %d\n", (b[1] - a[1]) / (b[2] - a[2]), b[2] - a[2] }'
}

millions() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

echo "instructions a frame (millions), the difference of runs of $short s and $long s under callgrind"
for scale in $scales; do
    stop_all_xvfb
    zf_xvfb_pids=()
    if [ "$scale" = 2 ]; then
        start_xvfb DISPLAY 2560x1600
        echo "Xft.dpi: 192" | xrdb -merge
    else
        start_xvfb DISPLAY
    fi
    # The host's visual, which the loop then takes.
    visual=$(LP_NUM_THREADS=0 "$build/bin/graphics_bench" 0 window 2>/dev/null |
        sed -n 's/.*visual \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$visual" ] || { echo "frame_instructions: the host printed no visual" >&2; exit 1; }
    for mode in window fullscreen; do
        counts=$(per_frame loop "$mode")
        read -r loop loop_frames <<<"$counts"
        counts=$(per_frame host "$mode")
        read -r host host_frames <<<"$counts"
        counts=$(per_frame companion "$mode")
        read -r companion companion_frames <<<"$counts"
        echo "scale $scale $mode (visual $visual): loop $(millions "$loop"), host $(millions "$host")," \
            "companion $(millions "$companion"); host / loop $(ratio "$host" "$loop")," \
            "companion / loop $(ratio "$companion" "$loop")" \
            "(frames told apart: loop $loop_frames, host $host_frames, companion $companion_frames)"
    done
done
