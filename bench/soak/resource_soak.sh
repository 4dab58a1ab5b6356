#!/usr/bin/env bash
# An hour (or a given time) of what a volunteer's night does to both
# programs, and whether it leaves them any bigger: the task under the core
# client's emulator, its mode changed every 5 s (window, full screen, blank,
# hidden), its graphics companion in the slot as the Manager starts it (no
# arguments, the slot its working directory), the desk's scale switched
# between 1 and 2 every minute (Xft.dpi 96 and 192 merged into the root's
# resources), all on a private Xvfb; the task publishes its state every
# second by itself.
#
# Once a minute, 22.5 s into it (the task's window then 2.5 s old, so every
# sample sees the same mode), each program's resident memory (VmRSS), open
# descriptors and X resources (xrestop: the clients whose windows name the
# process, every kind of resource counted), and the server's clients and
# resources all told, are printed. At the end: the growth over the last 45
# minutes, between two samples taken at the same scale (a window at scale 2
# holds more pixels than one at scale 1, so only those two compare). The
# goal: resident memory within 1 MB, descriptors and X resources flat.
#
# The job would end long before an hour of running (its passes cost about
# 0.35 s of processor each), so the task stays suspended but for one second
# in every twelve: its graphics and its state file go on meanwhile, as they
# do for any suspended task, and one process lives the whole time.
#
# Usage: bench/soak/resource_soak.sh BUILD_DIR [SECONDS]   (default 3600)
#   ZF_SOAK_RUN_EVERY, ZF_SOAK_RUN_FOR: the task runs ZF_SOAK_RUN_FOR seconds
#   (default 1) in every ZF_SOAK_RUN_EVERY (default 12)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
build=$(realpath "$1")
seconds=${2:-3600}
run_every=${ZF_SOAK_RUN_EVERY:-12}
run_for=${ZF_SOAK_RUN_FOR:-1}
mode_period=5
modes=(window fullscreen blankscreen hide_graphics)
sample_offset=22.5
growth_span_minutes=45
command -v xrestop >/dev/null || { echo "soak: xrestop is needed (Debian package xrestop)" >&2; exit 2; }
((seconds >= 60)) || { echo "soak: at least 60 seconds, not $seconds" >&2; exit 2; }

work=$(mktemp -d)
sim_pid='' companion_pid=''
stop_programs() {
    [ -n "$companion_pid" ] && kill "$companion_pid" 2>/dev/null || true
    # client_sim asks the task to quit and kills it 5 s later.
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    companion_pid='' sim_pid=''
}
trap 'stop_programs; stop_all_xvfb; rm -rf "$work"' EXIT
start_xvfb DISPLAY
set_scale() { printf 'Xft.dpi: %s\n' "$1" | xrdb -nocpp -merge; }
set_scale 96

# The emulator's timed steps, from the task's start: the modes in turn, the
# short runs between suspensions, and the quit at the end.
{
    for ((t = 0; t < seconds; t += mode_period)); do
        echo "@$t mode ${modes[t / mode_period % ${#modes[@]}]}"
    done
    for ((t = 0; t < seconds; t += run_every)); do
        echo "@$t resume"
        echo "@$((t + run_for)) suspend"
    done
} | sort -t' ' -k1.2 -g >"$work/steps"

mkdir "$work/slot"
"$build/bin/client_sim" --slot "$work/slot" --script "$work/steps" >"$work/client_sim.log" 2>&1 &
sim_pid=$!
task_pid=''
for _ in $(seq 100); do
    task_pid=$(sed -n 's/^client_sim: started .* as pid \([0-9]*\)$/\1/p' "$work/client_sim.log")
    [ -n "$task_pid" ] && break
    sleep 0.1
done
[ -n "$task_pid" ] || { echo "soak: the task did not start" >&2; cat "$work/client_sim.log" >&2; exit 1; }
start=$EPOCHREALTIME
(cd "$work/slot" && exec "$build/bin/zorvath_fold_graphics") >"$work/companion.log" 2>&1 &
companion_pid=$!

# elapsed: seconds since the task started; sleep_until T: until T of them.
elapsed() { awk -v now="$EPOCHREALTIME" -v start="$start" 'BEGIN { printf "%.3f", now - start }'; }
sleep_until() {
    local left
    left=$(awk -v t="$1" -v e="$(elapsed)" 'BEGIN { l = t - e; printf "%.3f", (l > 0 ? l : 0) }')
    sleep "$left"
}
alive() { kill -0 "$task_pid" 2>/dev/null && kill -0 "$companion_pid" 2>/dev/null; }

resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
descriptors() { ls "/proc/$1/fd" | wc -l; }
# x_resources [PID]: the resources of PID's clients, or of every client but
# xrestop's own; then the number of those clients.
x_resources() {
    xrestop -b -m 1 2>/dev/null | awk -v pid="${1:-}" '
        /^[0-9]+ - / {
            owner = $0; sub(/.*PID: */, "", owner); sub(/[ )].*/, "", owner)
            counted = pid == "" ? $3 != "xrestop" : owner == pid
            clients += counted
            next
        }
        counted && /^\t(windows|GCs|fonts|pixmaps|pictures|glyphsets|colormaps|passive grabs|cursors|unknowns) *:/ {
            sum += $NF
        }
        END { print sum + 0, clients + 0 }'
}

minutes=$((seconds / 60))
samples=()
echo "soak: $minutes minutes on $DISPLAY; task pid $task_pid, companion pid $companion_pid"
echo "minute scale | task: resident kB, descriptors, X resources | companion: the same | server: X resources, clients"
ended_early=''
for ((minute = 0; minute < minutes; ++minute)); do
    scale=$((minute % 2 + 1))
    ((minute == 0)) || { sleep_until $((minute * 60)); set_scale $((96 * scale)); }
    sleep_until "$(awk -v m="$minute" -v o="$sample_offset" 'BEGIN { print m * 60 + o }')"
    if ! alive; then
        ended_early="before minute $minute's sample"
        break
    fi
    read -r task_x _ < <(x_resources "$task_pid")
    read -r companion_x _ < <(x_resources "$companion_pid")
    read -r server_x server_clients < <(x_resources)
    sample="$minute $scale $(resident_kb "$task_pid") $(descriptors "$task_pid") $task_x"
    sample+=" $(resident_kb "$companion_pid") $(descriptors "$companion_pid") $companion_x"
    sample+=" $server_x $server_clients"
    samples+=("$sample")
    echo "$sample" | awk '{ printf "%6d %5d | %8d %5d %5d | %8d %5d %5d | %6d %3d\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10 }'
done
if [ -z "$ended_early" ]; then
    sleep_until "$seconds"
    alive || ended_early="before the end"
fi
if [ -n "$ended_early" ]; then
    kill -0 "$task_pid" 2>/dev/null || echo "soak: the task ended $ended_early"
    kill -0 "$companion_pid" 2>/dev/null || echo "soak: the companion ended $ended_early"
    echo "--- client_sim (last lines)"; tail -n 20 "$work/client_sim.log"
    echo "--- companion"; tail -n 20 "$work/companion.log"
fi
stop_programs
echo "companion log: $(wc -l <"$work/companion.log") lines; task's status lines: $(grep -c '^status at' "$work/client_sim.log" || true)"

# The growth from the first sample of the last 45 minutes taken at the last
# sample's scale to the last sample.
((${#samples[@]} >= 1)) || { echo "soak: no sample"; exit 1; }
printf '%s\n' "${samples[@]}" | awk -v span="$growth_span_minutes" '
    { for (i = 1; i <= NF; ++i) v[NR, i] = $i }
    END {
        last = NR
        for (first = 1; first < last; ++first)
            if (v[last, 1] - v[first, 1] <= span && v[first, 2] == v[last, 2]) break
        printf "growth over %d minutes (minute %d to %d, both at scale %d):\n",
            v[last, 1] - v[first, 1], v[first, 1], v[last, 1], v[last, 2]
        split("task companion", who, " ")
        met = 1
        for (p = 0; p < 2; ++p) {
            kb = v[last, 3 + 3 * p] - v[first, 3 + 3 * p]
            fd = v[last, 4 + 3 * p] - v[first, 4 + 3 * p]
            xr = v[last, 5 + 3 * p] - v[first, 5 + 3 * p]
            printf "  %-9s resident %+d kB, descriptors %+d, X resources %+d\n", who[p + 1], kb, fd, xr
            if (kb > 1024 || kb < -1024 || fd != 0 || xr != 0) met = 0
        }
        printf "  server    X resources %+d, clients %+d\n", v[last, 9] - v[first, 9], v[last, 10] - v[first, 10]
        if (v[last, 9] != v[first, 9] || v[last, 10] != v[first, 10]) met = 0
        print met ? "goal met: resident within 1 MB, descriptors and X resources flat" : "goal missed"
    }'
[ -z "$ended_early" ]
