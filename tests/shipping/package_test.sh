#!/usr/bin/env bash
# Builds the application version for every platform, as scripts/package.sh
# does, into PACKAGE_DIR, for the shipping tests that follow; the merged
# app_info.xml must hold every platform's version.
# Usage: package_test.sh BUILD_DIR PACKAGE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_part.sh"
source "$here/app_info_check.sh"
source "$here/../../scripts/release/platforms.sh"
build=$(realpath "$1")
package=$2

[ "$(id -u)" = 0 ] || missing_real_part "only root can build in the Debian 11 build root"
command -v debootstrap >/dev/null || missing_real_part "no debootstrap (scripts/setup.sh installs it)"
rm -rf "$package"
start=$SECONDS
ZF_BUILD_DIR=$build "$here/../../scripts/package.sh" --platform all "$package"
# Volunteers of every platform take their version from the one merged file.
anonymous="$package/anonymous_platform"
check_app_info "$anonymous/app_info.xml" "$anonymous" "${zf_platforms[@]}" >&2 ||
    { echo "FAIL: the anonymous platform's app_info.xml does not give every platform its version" >&2; exit 1; }
echo "package_test: all platforms built and checked in $((SECONDS - start)) s"
