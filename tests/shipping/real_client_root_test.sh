#!/usr/bin/env bash
# The packaged x86_64 version under the real BOINC client of a clean Debian 12
# root (boinc-client and libc, with the desktop's GL or without it; no BOINC
# library of the build's, no freeglut, GLU or libjpeg): the client starts the
# task from the project directory, under its own account, and the task runs
# to its end.
# Usage: real_client_root_test.sh BUILD_DIR PACKAGE_DIR [HOST]
#   HOST: debian12-client (default) or debian12-headless (scripts/release/host_roots.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_run.sh"
source "$here/../real_client/client_session.sh"
build=$(realpath "$1")
package=$(realpath "$2")
host=${3:-debian12-client}

[ "$(id -u)" = 0 ] || missing_real_part "only root can run a client in a clean root"
command -v boinccmd >/dev/null || missing_real_part "no boinccmd (Debian's boinc-client)"
root=$("$here/../../scripts/release/host_roots.sh" "$host" | awk '{ print $2 }') ||
    missing_real_part "cannot make the clean Debian 12 root $host (debootstrap, Debian's archive)"

# The host without a desktop must really lack it, or the test proves nothing.
if [ "$host" = debian12-headless ] && compgen -G "$root/usr/lib/*/libGL.so.1" >/dev/null; then
    echo "FAIL: the root $root, which stands for a host without a desktop, has libGL.so.1" >&2
    exit 1
fi

# The session's work directory, made here rather than by open_session: the
# client runs in the root, under the root's boinc account, not this machine's.
work=$(mktemp -d "$build/clean_client.XXXXXX")
chmod 755 "$work"
trap close_session EXIT
data="$work/boinc"
slot="$data/slots/0"

echo "$(date +%T) the client in the clean root runs the packaged version's task to its end"
install_anonymous_version "$data" "$package/anonymous_platform"
# Close to the limit for a task without graphics, so that it ends in seconds.
write_client_state "$data" 119
ZF_BIND="$work:$work" in_root "$root" chown -R boinc:boinc "$data"
chmod 771 "$slot"
rpc_port=$(free_tcp_port)
ZF_BIND="$work:$work" exec_in_root "$root" setpriv --reuid boinc --regid boinc --init-groups \
    boinc --dir "$data" --gui_rpc_port "$rpc_port" --no_info_fetch >"$work/client.log" 2>&1 &
client_pid=$!
wait_until 180 "the task to finish" task_finished
[ "$(task_field exit_status)" = 0 ] || fail "the task ended with exit status $(task_field exit_status)"
# The client clears the slot of a finished task; the output file stays in the
# project directory, waiting for its upload.
output="$data/projects/$zf_project_dir_name/$zf_output_name"
grep -q "Hello, BOINC World!" "$output" 2>/dev/null || fail "the task's output file lacks the job's output"
grep -q "User: $zf_user_name" "$output" || fail "the task's output file lacks the account's details"
rpc --quit >/dev/null 2>&1 || true
wait_until 60 "the client to exit" client_gone
client_pid=""
echo "$(date +%T) passed"
