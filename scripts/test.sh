#!/usr/bin/env bash
# Sets up, builds, checks the sources' formatting and runs the whole test
# suite, with the X servers it needs.
# Usage: scripts/test.sh [ctest args...]   (the fuzzers then run ZF_FUZZ_SECONDS each, default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZF_BUILD_DIR:-$root/build}

# Says first what it will change on this machine.
mapfile -t to_install < <("$root/scripts/setup.sh" --missing)
if ((${#to_install[@]})); then
  echo "test.sh: installs the packages the build and the tests need: ${to_install[*]}"
else
  echo "test.sh: the packages the build and the tests need are installed"
fi

# The real-client tests run clients of their own on GUI RPC port 31416, the
# one Debian's screensaver asks: a client that this machine runs as a service
# is stopped for them, and started again when the tests end, however they end.
boinc_service_was_running=false
# Under systemd its unit says; under Debian's init script the status command
# answers 0 running or not (boinc-client 7.20.5), and its pid file tells.
boinc_service_running() {
  if [ -d /run/systemd/system ]; then
    systemctl is-active --quiet boinc-client 2>/dev/null
  else
    start-stop-daemon --status --pidfile /run/boinc.pid 2>/dev/null
  fi
}
restart_boinc_service() {
  if $boinc_service_was_running && ! boinc_service_running; then
    echo "test.sh: starting the boinc-client service again"
    service boinc-client start >/dev/null 2>&1 || echo "test.sh: could not start boinc-client again: start it with 'service boinc-client start'" >&2
  fi
}
if boinc_service_running; then
  boinc_service_was_running=true
  echo "test.sh: stops the running boinc-client service for the tests and starts it again at their end"
fi

"$root/scripts/setup.sh" --packages-only
# A client package installed just now starts its service; the tests stop it
# and leave it stopped, as it was before.
trap restart_boinc_service EXIT
if boinc_service_running; then
  [ "$(id -u)" -eq 0 ] && service boinc-client stop >/dev/null 2>&1 || true
fi

# The release build's Debian roots take a machine that has none about twenty
# minutes to make: they are made beside the development build and the first
# tests, and the tests that use them wait for them (each root has a lock).
# Where they are kept already this ends at once. Without root the shipping
# tests skip, so nothing is made ahead.
roots_ahead=""
stop_roots_ahead() {
  [ -z "$roots_ahead" ] || kill -- "-$roots_ahead" 2>/dev/null || true
}
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$build"
  setsid bash -c '"$1/scripts/release/build_root.sh" && "$1/scripts/release/host_roots.sh"' \
    roots_ahead "$root" >"$build/roots_ahead.log" 2>&1 &
  roots_ahead=$!
fi
trap 'stop_roots_ahead; restart_boinc_service' EXIT

"$root/scripts/setup.sh" "$build"
"$root/scripts/check_format.sh"
"$root/scripts/check_test_includes.sh"

source "$root/scripts/xvfb.sh"
start_test_displays
trap 'stop_all_xvfb; stop_roots_ahead; restart_boinc_service' EXIT

(cd "$build" && ctest --output-on-failure -j 2 "$@")

# Each fuzzer briefly, from its seed corpus, under ASan and UBSan (clang).
# ZF_FUZZ_SECONDS=0 skips them.
if [ "${ZF_FUZZ_SECONDS:-10}" != 0 ]; then
  ZF_FUZZ_SECONDS=${ZF_FUZZ_SECONDS:-10} "$root/scripts/test_sanitizers.sh" fuzz
fi
