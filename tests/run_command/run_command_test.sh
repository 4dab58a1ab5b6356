#!/usr/bin/env bash
# The README's first command on a fresh Debian 12 whose BOINC client runs as a
# service, as a volunteer's or an administrator's machine that crunches: in a
# copy of a clean Debian 12 root with boinc-client, started by its init
# script. Without root, scripts/run.sh installs nothing and names what is
# missing; as root it installs the program's packages, and only those, and
# they are the ones the README names; it runs one task to its end; and the
# machine's client is still the one that ran before, /etc/locale.gen as it
# was.
# Usage: run_command_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_part.sh"
source "$here/../../scripts/release/roots.sh"
source=$(realpath "$1")
work=$2

[ "$(id -u)" = 0 ] || missing_real_part "only root can run a command in a clean root"
clean_root=$("$source/scripts/release/host_roots.sh" debian12-client | awk '{ print $2 }') ||
    missing_real_part "cannot make the clean root debian12-client (debootstrap, Debian's archive)"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
root="$work/root"
client_pid=""
cleanup() {
    [ -z "$client_pid" ] || kill "$client_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$clean_root" "$root"
# The packages' downloads are kept between runs, as apt keeps them.
archives=${ZF_ROOTS:-/var/cache/zorvath_fold/roots}/run-command-archives
mkdir -p "$archives/partial"
export ZF_BIND="$archives:/var/cache/apt/archives"
# The sources as a fresh clone holds them, without this tree's builds.
mkdir -p "$root/src"
tar -C "$source" --exclude='./build*' --exclude=./run --exclude=./install --exclude=./.git -cf - . |
    tar -C "$root/src" -xf -

# A machine as a person has it: locales configured, the client running.
in_root "$root" env DEBIAN_FRONTEND=noninteractive sh -c \
    'apt-get update -qq && apt-get install -y -qq --no-install-recommends locales procps' \
    >"$work/machine-setup.log" 2>&1 ||
    missing_real_part "cannot install locales into the copy of the root (Debian's archive)"
in_root "$root" service boinc-client start >/dev/null 2>&1 || true
client_pid=$(cat "$root/run/boinc.pid" 2>/dev/null || true)
[ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null || fail "the root's boinc-client did not start"
locale_gen_before=$(md5sum <"$root/etc/locale.gen")
in_root "$root" apt-mark showmanual | sort >"$work/manual-before"

# Without root: one message that names the packages, and nothing installed.
set +e
in_root "$root" setpriv --reuid nobody --regid nogroup --clear-groups \
    /src/scripts/run.sh >"$work/as-user.log" 2>&1
status=$?
set -e
[ "$status" -ne 0 ] || fail "run.sh without root ended with 0: $(cat "$work/as-user.log")"
grep -q "these packages are missing: .*libboinc-app-dev" "$work/as-user.log" ||
    fail "run.sh without root did not name the missing packages: $(cat "$work/as-user.log")"
in_root "$root" apt-mark showmanual | sort | cmp -s - "$work/manual-before" ||
    fail "run.sh without root changed the installed packages"

set +e
ZF_IN_DIR=/src in_root "$root" ./scripts/run.sh -- --wu-cpu-time 110 >"$work/run.log" 2>&1
status=$?
set -e
[ "$status" -eq 0 ] || fail "run.sh ended with $status: $(tail -n 20 "$work/run.log")"
grep -q "task ended .*exit status 0" "$work/run.log" ||
    fail "the task did not finish: $(tail -n 20 "$work/run.log")"

kill -0 "$client_pid" 2>/dev/null || fail "the machine's boinc-client (pid $client_pid) is gone after run.sh"
[ "$(cat "$root/run/boinc.pid")" = "$client_pid" ] || fail "run.sh restarted the machine's boinc-client"
[ "$(md5sum <"$root/etc/locale.gen")" = "$locale_gen_before" ] || fail "run.sh changed /etc/locale.gen"

in_root "$root" apt-mark showmanual | sort | comm -13 "$work/manual-before" - >"$work/installed"
expected=$("$source/scripts/setup.sh" --list-program | sort)
[ "$(cat "$work/installed")" = "$(comm -13 "$work/manual-before" <(echo "$expected"))" ] ||
    fail "run.sh installed $(tr '\n' ' ' <"$work/installed")where its list is $(echo "$expected" | tr '\n' ' ')"
while read -r package; do
    grep -qw -- "$package" "$source/README.md" || fail "README.md does not name $package, which run.sh installs"
done <"$work/installed"
echo "run.sh on a fresh Debian 12 with a running client: installed $(wc -l <"$work/installed") packages, the task finished, the client ran on"
