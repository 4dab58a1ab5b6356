# shellcheck shell=bash
# Sourced by shell-driven tests, after scripts/xvfb.sh: a private Xorg with the
# dummy video driver (root only), configured by xorg_dummy.conf beside this
# file, for a desk whose monitors RandR makes and XScreenSaver sees.
# start_xorg_dummy VAR WIDTHxHEIGHT: starts it on a display number that it
# chooses itself, with room for monitors of that total size, and exports
# VAR=:N; stop_all_xvfb ends it with the Xvfb servers.
start_xorg_dummy() {
    local var=$1 size=$2 dir pid number=""
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zf_xorg.XXXXXX")
    sed -e "s/@VIRTUAL_WIDTH@/${size%x*}/" -e "s/@VIRTUAL_HEIGHT@/${size#*x}/" \
        "$(dirname "${BASH_SOURCE[0]}")/xorg_dummy.conf" >"$dir/xorg.conf"
    Xorg -displayfd 3 -noreset -nolisten tcp -config "$dir/xorg.conf" -logfile "$dir/Xorg.log" \
        -novtswitch -sharevts 3>"$dir/display" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        number=$(tr -dc 0-9 <"$dir/display")
        [ -n "$number" ] && grep -q $'\n' "$dir/display" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$number" ] || ! kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        echo "xorg: could not start Xorg with the dummy driver: $(tail -n 5 "$dir/Xorg.log" 2>/dev/null)" >&2
        return 1
    fi
    zf_xvfb_pids+=("$pid")
    export "$var=:$number"
}
