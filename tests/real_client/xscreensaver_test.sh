#!/usr/bin/env bash
# Runs XScreenSaver as a volunteer's desktop runs it with BOINC's screensaver,
# Debian's boincscr, as its only hack, against a real client running one task
# of the installed application version, on a desk of one or two monitors
# (Xorg with the dummy driver, its outputs lit by RandR) under Openbox.
# XScreenSaver runs one boincscr per monitor, each given its monitor's window
# in XSCREENSAVER_WINDOW, and each boincscr starts the version's graphics
# companion as its child. Checks that every monitor shows the scene of the
# companion started for it, over the whole monitor, inside that monitor's
# window; that a companion whose boincscr ends goes within a second; and
# that when the screensaver ends every companion goes within a second of it,
# leaving no window.
# Usage: xscreensaver_test.sh BUILD_DIR one_monitor|primary_left|primary_right
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop_account.sh"
source "$here/../support/xorg_dummy.sh"
build=$1
layout=$2
screensaver_port=31416

for tool in boincscr openbox xscreensaver xscreensaver-command xrandr Xorg; do
    command -v "$tool" >/dev/null ||
        missing_real_part "no $tool (boinc-screensaver, openbox, xscreensaver, x11-xserver-utils, xserver-xorg-core)"
done
if ss -Hltn "sport = :$screensaver_port" | grep -q .; then
    missing_real_part "port $screensaver_port, the only one boincscr asks, is taken by another program"
fi
open_session

# lay_out_monitors: the layout's outputs lit, DUMMY0 on the left; monitors of
# two sizes, so that a companion sized for the other monitor shows.
lay_out_monitors() {
    local x=(xrandr -display "$desk_display")
    case "$layout" in
        one_monitor)
            "${x[@]}" --output DUMMY0 --mode 1280x1024 --primary
            ;;
        primary_left | primary_right)
            "${x[@]}" --output DUMMY0 --mode 1024x768 &&
                "${x[@]}" --addmode DUMMY1 800x600 &&
                "${x[@]}" --output DUMMY1 --mode 800x600 --right-of DUMMY0 &&
                "${x[@]}" --output "$([ "$layout" = primary_left ] && echo DUMMY0 || echo DUMMY1)" --primary
            ;;
        *) fail "no layout $layout" ;;
    esac
}

# monitors: "NAME WIDTH HEIGHT X Y" for each monitor that RandR lists.
monitors() {
    xrandr -display "$desk_display" --listmonitors |
        sed -n 's#^ *[0-9]*: [+*]*\([^ ]*\) \([0-9]*\)/[0-9]*x\([0-9]*\)/[0-9]*+\([0-9]*\)+\([0-9]*\) .*#\1 \2 \3 \4 \5#p'
}

# write_screensaver_settings: boincscr as the only hack, shown at once when
# asked, no fading and no lock, as ~/.xscreensaver holds them.
write_screensaver_settings() {
    cat >"$desk_home/.xscreensaver" <<EOF
timeout: 0:30:00
cycle: 0:30:00
lock: False
fade: False
unfade: False
splash: False
mode: one
selected: 0
programs: boincscr -boinc_dir $data \n
EOF
    chown "$zf_desk_user:" "$desk_home/.xscreensaver"
}

# The companion's log lines reach XScreenSaver's standard error through
# boincscr: graphics_app.log is what a failure shows.
start_xscreensaver() {
    (exec "${desk_user_command[@]}" xscreensaver -no-splash -verbose >>"$work/graphics_app.log" 2>&1) &
    session_owns $!
    wait_until 20 "XScreenSaver to answer" screensaver_command -time
}
screensaver_command() { "${desk_user_command[@]}" xscreensaver-command "$@" >/dev/null 2>&1; }

# window_pid WINDOW: the process that the window names in _NET_WM_PID.
window_pid() { xprop -display "$desk_display" -id "$1" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p'; }

# saver_window_at WIDTH HEIGHT X Y: XScreenSaver's window covering that monitor.
saver_window_at() {
    xwininfo -display "$desk_display" -root -children 2>/dev/null |
        awk -v geometry=" $1x$2+$3+$4 " '/\("xscreensaver" "XScreenSaver"\)/ && index($0, geometry) { print $1; exit }'
}

# top_child WINDOW: "ID WIDTHxHEIGHT+X+Y" of WINDOW's topmost child
# (xwininfo lists children from the top of the stack down).
top_child() {
    xwininfo -display "$desk_display" -children -id "$1" 2>/dev/null |
        awk '/^ +0x[0-9a-f]+ / { for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { print $1, $i; exit } }'
}

companion_processes() {
    local exe
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$graphics_exec_path" ] && basename "$(dirname "$exe")"
    done
    return 0
}

# fills_monitor NAME WIDTH HEIGHT X Y: the monitor's saver window names its
# boincscr, whose child is a companion, whose window fills the saver window
# from the top of its stack. Sets companion_of[NAME] and saver_of[NAME].
declare -A companion_of saver_of
fills_monitor() {
    local name=$1 saver hack companion child geometry
    saver=$(saver_window_at "$2" "$3" "$4" "$5")
    [ -n "$saver" ] || return 1
    hack=$(window_pid "$saver")
    [ -n "$hack" ] && [ "$(cat "/proc/$hack/comm" 2>/dev/null)" = boincscr ] || return 1
    companion=$(pgrep -o -P "$hack") || return 1
    [ "$(readlink "/proc/$companion/exe")" = "$graphics_exec_path" ] || return 1
    read -r child geometry < <(top_child "$saver") || return 1
    [ "$(window_pid "$child")" = "$companion" ] && [ "$geometry" = "$2x$3+0+0" ] || return 1
    companion_of[$name]=$companion
    saver_of[$name]=$saver
}

# sample WIDTH HEIGHT X Y: the monitor's part of the screen now, as PNG.
sample() {
    timeout 10 import -display "$desk_display" -window root png:- 2>/dev/null |
        convert png:- -crop "$1x$2+$3+$4" +repage png:-
}

# pixel PICTURE X Y: "R,G,B" of a pixel.
pixel() {
    convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}
is_scene_blue() {
    local r g b
    IFS=, read -r r g b <<<"$1"
    ((r < 8 && g < 8 && b > 64 && b < 90))
}

# shows_scene_over_monitor WIDTH HEIGHT X Y: the scene's blue in every corner
# of the monitor (above the status line), the yellow cube somewhere, white
# text in the status line along the bottom, and frames that keep coming.
shows_scene_over_monitor() {
    local w=$1 h=$2 first="$work/first.png" second="$work/second.png" corner
    sample "$@" >"$first" || return 1
    for corner in "4 4" "$((w - 5)) 4" "4 $((h * 3 / 4))" "$((w - 5)) $((h * 3 / 4))"; do
        # shellcheck disable=SC2086
        is_scene_blue "$(pixel "$first" $corner)" || return 1
    done
    [ "$(convert "$first" -fill black +opaque yellow -format '%[fx:int(mean*w*h)]' info:)" -gt 0 ] || return 1
    [ "$(convert "$first" -crop "${w}x$((h / 25))+0+$((h - h / 25))" -threshold 90% -format '%[fx:int(mean*w*h)]' info:)" -gt 0 ] || return 1
    sleep 0.5
    sample "$@" >"$second" || return 1
    [ "$(convert "$first" "$second" -crop "${w}x$((h * 3 / 4))+0+0" -metric AE -compare -format '%[distortion]' info: 2>/dev/null)" != 0 ]
}

# ends_within_a_second_of COMMAND...: runs the command that ends a screensaver
# (or one boincscr) and waits until every boincscr it ended and every
# companion they started are gone; fails unless the companions went within a
# second of their boincscr. Watches the companions in `watched`.
ends_within_a_second_of() {
    local hacks_gone="" started now pid left
    started=$(date +%s%N)
    "$@"
    while true; do
        now=$(date +%s%N)
        left=0
        for pid in "${watched[@]}"; do process_gone "$pid" || left=1; done
        if [ -z "$hacks_gone" ]; then
            hacks_gone=$now
            for pid in "${watched_hacks[@]}"; do process_gone "$pid" || hacks_gone=""; done
        fi
        ((left == 0)) && break
        ((now - started < 10000000000)) || fail "companions ${watched[*]} still run 10 s after the end"
        sleep 0.02
    done
    [ -n "$hacks_gone" ] || hacks_gone=$now
    ((now - hacks_gone <= 1000000000)) ||
        fail "companions ${watched[*]} ended $(((now - hacks_gone) / 1000000)) ms after their screensaver, not within 1 s"
    echo "the companions ended within $(((now - hacks_gone) / 1000000)) ms of their screensaver"
}

show_failure_context() {
    echo "--- monitors"
    xrandr -display "$desk_display" --listmonitors 2>&1
    echo "--- window tree"
    xwininfo -display "$desk_display" -root -tree 2>&1 | head -n 60
    echo "--- processes"
    ps -u "$zf_desk_user" -o pid,ppid,args 2>&1
}

install_bundle
install_anonymous_version "$data" "$work/bundle/anonymous_platform"
write_client_state "$data" 0
hand_data_to_client

start_xorg_dummy desk_x 2048x1024 || missing_real_part "Xorg with the dummy driver does not start"
open_desktop "$desk_x"
lay_out_monitors || fail "xrandr could not lay out $layout"
mapfile -t desk_monitors < <(monitors)
expected=1
[ "$layout" = one_monitor ] || expected=2
[ "${#desk_monitors[@]}" = "$expected" ] || fail "RandR lists ${#desk_monitors[@]} monitors, not $expected"
start_window_manager
write_screensaver_settings
start_xscreensaver

step "the client runs the task under the boinc account, its GUI RPC on port $screensaver_port"
start_client "$screensaver_port"
wait_until 60 "the task to run" app_running
check_graphics_reported

step "XScreenSaver starts a boincscr for each of ${#desk_monitors[@]} monitors ($layout)"
screensaver_command -activate || fail "xscreensaver-command -activate failed"
for monitor in "${desk_monitors[@]}"; do
    # shellcheck disable=SC2086
    set -- $monitor
    wait_until 60 "a companion filling monitor $monitor" fills_monitor "$@"
    check_runs_as_launched "${companion_of[$1]}"
done

step "every monitor shows its own companion's scene over the whole monitor"
for monitor in "${desk_monitors[@]}"; do
    # shellcheck disable=SC2086
    set -- $monitor
    wait_until 30 "the scene over monitor $monitor" shows_scene_over_monitor "$2" "$3" "$4" "$5"
    echo "monitor $1: companion ${companion_of[$1]} in window ${saver_of[$1]}"
done
[ -z "$(xprop -display "$desk_display" -root _NET_CLIENT_LIST 2>/dev/null |
    grep -o '0x[0-9a-f]*' | while read -r client; do xprop -display "$desk_display" -id "$client" WM_NAME; done |
    grep -F "\"$zf_companion_title\"")" ] || fail "a companion's window is among the window manager's clients"

if [ "$expected" = 2 ]; then
    step "one monitor's boincscr ends (SIGTERM, as XScreenSaver ends a hack); its companion goes with it"
    # shellcheck disable=SC2086
    set -- ${desk_monitors[1]}
    watched=("${companion_of[$1]}")
    watched_hacks=("$(window_pid "${saver_of[$1]}")")
    ends_within_a_second_of kill -TERM "${watched_hacks[0]}"
    # shellcheck disable=SC2086
    set -- ${desk_monitors[0]}
    process_gone "${companion_of[$1]}" && fail "the other monitor's companion ended too"
    fills_monitor "$@" || fail "the other monitor's companion no longer fills it"
fi

step "the screensaver ends; every companion goes within a second, leaving no window"
mapfile -t watched < <(companion_processes)
mapfile -t watched_hacks < <(pgrep -u "$zf_desk_user" -x boincscr)
((${#watched[@]} > 0)) || fail "no companion runs before the screensaver ends"
ends_within_a_second_of screensaver_command -deactivate
[ -z "$(companion_processes)" ] || fail "a companion still runs: $(companion_processes)"
! has_window_titled "$zf_companion_title" || fail "a window titled $zf_companion_title is still on the desktop"

stop_client
step "PASS: XScreenSaver on $layout: each monitor showed its own companion's scene, and none outlived the screensaver"
