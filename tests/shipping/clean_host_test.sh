#!/usr/bin/env bash
# One platform's shipped binaries on a clean root that stands for a
# volunteer's host (nothing of our build's): the program loads and runs
# standalone; a task under the core-client emulator is killed after a
# checkpoint and restarts from it to its end. On a desktop (libc, the
# desktop's GL with Mesa) the companion shows the scene on an X display whose
# socket the root sees, its status line in words wherever the root has fonts
# or HarfBuzz. On a host without one (no GL, perhaps no X library)
# the program runs standalone with an X server to open too, and the task is
# asked for a window: it takes the mode without one, says once which library
# it lacks, and runs to its end all the same.
# Usage: clean_host_test.sh BUILD_DIR PACKAGE_DIR PLATFORM [HOST]
#   HOST: a root of scripts/release/host_roots.sh (default: PLATFORM's Debian 11)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_run.sh"
source "$here/../support/real_part.sh"
source "$here/../../scripts/xvfb.sh"
build=$(realpath "$1")
package=$(realpath "$2")
platform=$3
host=${4:-$platform}

[ "$(id -u)" = 0 ] || missing_real_part "only root can run binaries in a clean root"
qemu=$(platform_qemu "$platform")
if [ -n "$qemu" ]; then
    command -v "$qemu" >/dev/null || missing_real_part "no $qemu (Debian's qemu-user)"
    # Emulated, a pass of the job and a frame of llvmpipe take many times longer.
    patience=600
else
    patience=120
fi
project="$package/anonymous_platform"
program=$(find "$project" -maxdepth 1 -name "zorvath_fold_*_$platform" ! -name 'zorvath_fold_graphics_*' | head -n 1)
companion=$(find "$project" -maxdepth 1 -name "zorvath_fold_graphics_*_$platform" | head -n 1)
[ -n "$program" ] && [ -n "$companion" ] || { echo "FAIL: no $platform binaries in $project" >&2; exit 1; }
root=$("$here/../../scripts/release/host_roots.sh" "$host" | awk '{ print $2 }') ||
    missing_real_part "cannot make the clean root $host (debootstrap, Debian's archive)"

if compgen -G "$root/usr/lib/*/libGL.so.1" >/dev/null || compgen -G "$root/usr/lib/libGL.so.1" >/dev/null; then
    desktop=true
else
    desktop=false
fi

work=$(mktemp -d "$build/clean_host_$platform.XXXXXX")
pids=()
cleanup() {
    local pid
    disown -a 2>/dev/null || true
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    stop_all_xvfb
    if [ -n "${ZF_KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
    echo "FAIL ($platform on $host): $*" >&2
    local f
    for f in "$work"/*/stderr.txt "$work"/*.log; do
        [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; } >&2
    done
    exit 1
}
step() { echo "$(date +%T) $platform on $host: $*"; }

file_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
checkpoint_pass() { tr -dc 0-9 2>/dev/null <"$1/ckpt_state" || true; }
checkpoint_above_zero() { local pass; pass=$(checkpoint_pass "$1"); ((${pass:-0} > 0)); }

write_host_runner "$work/run_program" "$platform" "$root" "$build" "$program"
write_host_runner "$work/run_companion" "$platform" "$root" "$build" "$companion"

# run_standalone NAME DISPLAY: the program started by hand, in NAME's own
# directory, until its first pass is in out.txt.
run_standalone() {
    local name=$1 display_name=$2
    mkdir "$work/$name"
    (cd "$work/$name" && exec env -u DISPLAY ${display_name:+DISPLAY=$display_name} \
        "$work/run_program" >"$work/$name.log" 2>&1) &
    pids+=($!)
    standalone_started() {
        kill -0 "${pids[-1]}" 2>/dev/null || fail "the standalone run ended: $(tail -n 3 "$work/$name.log")"
        file_has "$work/$name/out.txt" "i=    0"
    }
    wait_until "$patience" "the standalone run's first pass in $name/out.txt" standalone_started
    kill -9 "${pids[-1]}"
    wait "${pids[-1]}" 2>/dev/null || true
}

# says_once_without_graphics LOG...: the run's logs say once, and only once,
# that the job goes on without graphics, naming the library the host lacks.
says_once_without_graphics() {
    local said
    said=$(cat "$@" 2>/dev/null | grep "no graphics, the job goes on without them" || true)
    [ "$(grep -c . <<<"$said")" = 1 ] || fail "$* say this many times that the job goes on without graphics: '$said'"
    grep -qE 'lib(GL|X11)\.so' <<<"$said" || fail "$* do not name the missing library: $said"
}

step "the program loads and runs standalone, without a display"
run_standalone standalone ""
if ! $desktop; then
    step "the program runs standalone with a display but no desktop libraries, and says so once"
    start_xvfb display || missing_real_part "Xvfb does not start"
    run_standalone standalone_display "$display"
    says_once_without_graphics "$work/standalone_display.log" "$work/standalone_display/stderr.txt"
fi

step "a task under the emulator checkpoints, is killed, and restarts from its checkpoint to the end"
slot="$work/slot"
# Without a desktop, the task is asked for a window on a live display once
# it has reported its first mode.
printf 'wait hide_graphics %s\nmode window\nwait window %s\n' "$patience" "$patience" >"$work/window_request"
commands=/dev/null
$desktop || commands="$work/window_request"
env -u DISPLAY ${display:+DISPLAY=$display} "$build/bin/client_sim" --slot "$slot" --program "$work/run_program" \
    --wu-cpu-time 100 --checkpoint-period 1 --script "$commands" >"$work/first_run.log" 2>&1 &
pids+=($!)
window_request_taken() { file_has "$work/first_run.log" "wait <mode_window/>: received"; }
$desktop || wait_until "$patience" "the window request taken" window_request_taken
wait_until "$patience" "a checkpoint after pass 0" checkpoint_above_zero "$slot"
task_pid=$(sed -n 's/.* as pid \([0-9]*\).*/\1/p' "$work/first_run.log" | head -n 1)
[ -n "$task_pid" ] || fail "client_sim did not say the task's pid"
kill -9 "$task_pid"
wait "${pids[-1]}" || true
if ! $desktop; then
    # As where no window can be made: the requested mode is in force, without one.
    says_once_without_graphics "$slot/stderr.txt"
fi
resumed_from=$(checkpoint_pass "$slot")
status=0
timeout "$((patience * 2))" env -u DISPLAY "$build/bin/client_sim" --slot "$slot" --program "$work/run_program" \
    --wu-cpu-time 119 --checkpoint-period 1 </dev/null >"$work/second_run.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the restarted task ended with status $status"
file_has "$slot/stderr.txt" "restarting at $resumed_from" || fail "the task did not restart at pass $resumed_from"
file_has "$slot/stderr.txt" "worker: all done" || fail "the restarted task did not finish its job"
file_has "$slot/out.txt" "Hello, BOINC World!" || fail "the output file lacks its first line"

if ! $desktop; then
    step "passed"
    exit 0
fi

step "the companion shows the scene"
start_xvfb display || missing_real_part "Xvfb does not start"
companion_slot="$work/companion_slot"
"$build/bin/client_sim" --slot "$companion_slot" --prepare-only >/dev/null
(cd "$companion_slot" && DISPLAY=$display exec "$work/run_companion" >"$work/companion.log" 2>&1) &
pids+=($!)
companion_window() {
    xwininfo -display "$display" -root -tree 2>/dev/null |
        awk '/"BOINC Application"/ && !found { print $1; found = 1 }'
}
picture() { timeout 20 import -display "$display" -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
colours() {
    timeout 20 import -display "$display" -window "$1" png:- 2>/dev/null |
        convert png:- -unique-colors -format '%w' info:- 2>/dev/null
}
shows_scene() {
    local window first
    window=$(companion_window)
    [ -n "$window" ] || return 1
    ((${colours_seen:=0} >= 4)) || colours_seen=$(colours "$window")
    ((${colours_seen:-0} >= 4)) || return 1
    first=$(picture "$window")
    sleep 1
    [ "$(picture "$window")" != "$first" ]
}
wait_until "$patience" "the companion's window with a moving scene" shows_scene
kill -0 "${pids[-1]}" 2>/dev/null || fail "the companion ended"

# The status line's band, the window's bottom 26 rows: white text on black.
# band_holds_text: enough white to be words, on a band that is mostly black.
band_holds_text() {
    local counts white black
    counts=$(timeout 20 import -display "$display" -window "$(companion_window)" png:- 2>/dev/null |
        convert png:- -gravity South -crop 0x26+0+0 +repage -colorspace Gray \
            \( +clone -threshold 76% -format '%[fx:int(mean*w*h+0.5)] ' -write info:- +delete \) \
            -negate -threshold 92% -format '%[fx:int(mean*w*h+0.5)]' info:- 2>/dev/null) || return 1
    read -r white black <<<"$counts"
    ((${white:-0} > 50 && ${black:-0} > ${white:-0}))
}
no_font_said() { grep -q "no outline font" "$work/companion.log"; }
has_fonts() {
    [ -f "$root/etc/fonts/fonts.conf" ] &&
        find "$root/usr/share/fonts" \( -name '*.ttf' -o -name '*.otf' -o -name '*.ttc' \) -print 2>/dev/null |
        grep -q .
}
has_harfbuzz() { compgen -G "$root/usr/lib/*/libharfbuzz.so.0" >/dev/null; }

# The line must be drawn wherever the root gives the companion a font, and
# wherever it has HarfBuzz, which only a usable font puts to work.
text_expected=()
has_fonts && text_expected+=("the root has fonts")
has_harfbuzz && text_expected+=("the root has libharfbuzz.so.0, which shapes only with a font")
if ((${#text_expected[@]})); then
    text_or_no_font() { no_font_said || band_holds_text; }
    wait_until "$patience" "text in the status line's band" text_or_no_font
    reason=$(printf '%s; ' "${text_expected[@]}")
    ! no_font_said || fail "${reason%; }, but the companion found none: $(grep "no outline font" "$work/companion.log")"
elif [ -z "$qemu" ]; then
    # Nothing of this machine's reaches into the chroot: no font at all, and
    # the companion says so. (Under qemu-user a path missing from the root is
    # looked up on this machine, whose fonts the companion may find.)
    wait_until "$patience" "the companion to say it has no font" no_font_said
fi

# The shaping library is the host's, loaded only where it is there; without
# it the companion says so once and draws the text unshaped.
unshaped=$(grep -c "text is drawn unshaped" "$work/companion.log" || true)
if has_harfbuzz; then
    [ "$unshaped" = 0 ] || fail "the companion did not find the host's libharfbuzz.so.0"
else
    ((unshaped <= 1)) || fail "the companion said $unshaped times that it draws unshaped"
fi
step "passed"
