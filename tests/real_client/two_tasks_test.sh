#!/usr/bin/env bash
# Two tasks of the installed application version under Debian's BOINC client
# at once, each with its graphics companion started as the Manager's "Show
# graphics" starts it (under the desk account, in the task's slot; with no
# window manager the two windows lie one over the other): each window's title
# names its own task, and when one task is aborted its
# companion ends with the task's process, while the other task's goes on.
# Prints how long after the abort request the aborted task's process and its
# companion were gone (the goal: the companion within 0.5 s of the process).
# Usage: two_tasks_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop_account.sh"
build=$1

open_session
install_bundle
install_anonymous_version "$data" "$work/bundle/anonymous_platform"
open_desktop
# No processor time before: the tasks run for minutes, well past the test.
write_client_state "$data" 0 2
hand_data_to_client

results=("$(task_wu_name 1)_0" "$(task_wu_name 2)_0")
declare -A task_pid companion_pid companion_window

# result_field RESULT FIELD: the field of that task in "boinccmd --get_tasks".
result_field() {
    rpc --get_tasks 2>/dev/null | awk -v result="$1" -v field="$2" '
        /^ *name: / { current = $2 }
        current == result && index($0, "   " field ": ") == 1 { sub(/^ *[^:]*: /, ""); print; exit }'
}

result_running() {
    local pid
    [ "$(result_field "$1" active_task_state)" = EXECUTING ] || return 1
    pid=$(result_field "$1" PID)
    [ -n "$pid" ] && [ "$pid" != 0 ] && kill -0 "$pid" 2>/dev/null || return 1
    task_pid[$1]=$pid
}

# start_companion_of RESULT: as start_companion does for the one task, with
# the graphics app and slot that the GUI RPC reports for RESULT.
start_companion_of() {
    local report exec_path task_slot
    report=$("$build/bin/gui_rpc_query" --port "$rpc_port" --passwd-file "$data/gui_rpc_auth.cfg" |
        awk -F'\t' -v name="$1" '$1 == name { print $4 "\t" $5 }')
    IFS=$'\t' read -r exec_path task_slot <<<"$report"
    [ -x "$exec_path" ] && [ -d "$task_slot" ] || fail "GUI RPC reports '$report' for $1"
    (cd "$task_slot" && exec "${desk_user_command[@]}" "$exec_path" >>"$work/graphics_app_$1.log" 2>&1) &
    companion_pid[$1]=$!
    session_owns "${companion_pid[$1]}"
}

# fail shows the one graphics app's log; both are worth seeing here.
show_failure_context() {
    local result
    for result in "${results[@]}"; do
        echo "--- graphics app of $result"
        cat "$work/graphics_app_$result.log"
    done
    echo "--- windows"
    LC_ALL=C.UTF-8 xwininfo -display "$desk_display" -root -tree 2>&1 | head -n 30
}

step "the client runs both tasks at once"
start_client
for result in "${results[@]}"; do
    wait_until 60 "task $result to run" result_running "$result"
done

step "each task's companion shows a window titled with its own task"
for result in "${results[@]}"; do
    start_companion_of "$result"
done
for result in "${results[@]}"; do
    title="$zf_app_name — $result"
    wait_until 30 "a window titled \"$title\"" has_window_titled "$title"
    companion_window[$result]=$(window_titled "$title")
done
[ "${companion_window[${results[0]}]}" != "${companion_window[${results[1]}]}" ] ||
    fail "both titles name one window"

step "the first task aborted: its companion ends with its process, the other's goes on"
aborted=${results[0]}
asked=$EPOCHREALTIME
rpc --task "$zf_master_url" "$aborted" abort
process_ended_after='' companion_ended_after=''
deadline=$((SECONDS + 20))
while [ -z "$companion_ended_after" ] && ((SECONDS < deadline)); do
    if [ -z "$process_ended_after" ] && process_gone "${task_pid[$aborted]}"; then
        process_ended_after=$(awk -v a="$asked" -v n="$EPOCHREALTIME" 'BEGIN { printf "%.3f", n - a }')
    fi
    if process_gone "${companion_pid[$aborted]}"; then
        companion_ended_after=$(awk -v a="$asked" -v n="$EPOCHREALTIME" 'BEGIN { printf "%.3f", n - a }')
    fi
    sleep 0.01
done
[ -n "$companion_ended_after" ] || fail "the aborted task's companion still runs 20 s after the abort"
[ -n "$process_ended_after" ] || process_ended_after=$companion_ended_after
echo "abort: the task's process gone after $process_ended_after s, its companion after" \
    "$companion_ended_after s ($(awk -v p="$process_ended_after" -v c="$companion_ended_after" \
        'BEGIN { printf "%.3f", c - p }') s after the process)"
grep -qxF "graphics companion: the task's process has ended" "$work/graphics_app_$aborted.log" ||
    fail "the aborted task's companion gave another reason"
other=${results[1]}
sleep 1
process_gone "${companion_pid[$other]}" && fail "the other task's companion ended too"
[ "$(window_titled "$zf_app_name — $other")" = "${companion_window[$other]}" ] ||
    fail "the other task's companion lost its window"
step "PASS: two tasks, two titled companions, the aborted one's gone with its task"
