#!/usr/bin/env bash
# The runtime policy check passes every file the package ships, and fails,
# naming the file and what breaks the rule, for a binary that needs one more
# library, a newer C library, or looks for libraries elsewhere.
# Usage: runtime_policy_test.sh BUILD_DIR PACKAGE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_part.sh"
source "$here/../../scripts/release/platforms.sh"
build=$(realpath "$1")
package=$(realpath "$2")
policy="$here/../../packaging/runtime_policy.txt"
check="$here/../../scripts/release/check_runtime_policy.sh"
command -v patchelf >/dev/null || missing_real_part "no patchelf (scripts/setup.sh installs it)"

source "$here/../support/case_failures.sh"

mapfile -t shipped < <(find "$package" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' sh {} \; -print)
# Each platform ships the program, the companion, the graphics library and
# seven libraries (BOINC's two, freeglut, GLU, libjpeg, libXi, libXxf86vm),
# in the server's directory and in the anonymous platform's: a platform whose
# files went missing, or were left unchecked, changes the count.
per_platform=10
for platform in "${zf_platforms[@]}"; do
    for place in "$package/apps/zorvath_fold/"*"/$platform" "$package/anonymous_platform"; do
        found=$(printf '%s\n' "${shipped[@]}" | grep -c "^$place/[^/]*_$platform\(\.so\)\?$" || true)
        ((found == per_platform)) || fail "expected $per_platform ELF files of $platform in $place, found $found"
    done
done
expected=$((${#zf_platforms[@]} * 2 * per_platform))
((${#shipped[@]} == expected)) || fail "expected $expected ELF files for ${#zf_platforms[@]} platforms, found ${#shipped[@]}"
"$check" "$policy" "${shipped[@]}" || fail "a shipped file breaks the policy"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program=$(find "$package/anonymous_platform" -name 'zorvath_fold_*_x86_64-pc-linux-gnu' ! -name '*graphics*' | head -n 1)
companion=$(find "$package/anonymous_platform" -name 'zorvath_fold_graphics_*_x86_64-pc-linux-gnu' | head -n 1)
[ -n "$program" ] && [ -n "$companion" ] || { echo "FAIL: no shipped x86_64 program and companion" >&2; exit 1; }

# expect_breach NAME FILE TEXT: the check fails on FILE and says TEXT.
expect_breach() {
    local name=$1 file=$2 text=$3 output
    if output=$("$check" "$policy" "$file" 2>&1); then
        fail "$name: the check passed"
    elif ! grep -qF -- "$file" <<<"$output" || ! grep -qF -- "$text" <<<"$output"; then
        fail "$name: the check did not name '$text' in $file: $output"
    else
        echo "ok: $name: $(head -n 1 <<<"$output")"
    fi
}

cp "$program" "$work/one_more_library"
patchelf --add-needed libjpeg.so.62 "$work/one_more_library"
expect_breach "one more library" "$work/one_more_library" "needs libjpeg.so.62"

cp "$companion" "$work/glvnd"
patchelf --replace-needed libGL.so.1 libOpenGL.so.0 "$work/glvnd"
expect_breach "GLVND's GL instead of libGL.so.1" "$work/glvnd" "needs libOpenGL.so.0"

# The program must start where there is no desktop: the desktop's libraries,
# which the companion may need, break the rule for it. The copies keep the
# program's file name, which is what the policy knows it by.
for library in libGL.so.1 libX11.so.6 libXext.so.6; do
    mkdir -p "$work/$library"
    cp "$program" "$work/$library/"
    patchelf --add-needed "$library" "$work/$library/$(basename "$program")"
    expect_breach "the program needs $library" "$work/$library/$(basename "$program")" \
        "needs $library, which a host without a desktop does not have"
done

cp "$program" "$work/elsewhere"
patchelf --set-rpath /usr/lib/x86_64-linux-gnu "$work/elsewhere"
expect_breach "libraries looked for elsewhere" "$work/elsewhere" "looks for libraries in '/usr/lib/x86_64-linux-gnu'"

# The development build, made on Debian 12, needs a newer C library.
expect_breach "a newer C library" "$build/bin/zorvath_fold" "needs GLIBC_2.34"

((failures == 0)) || exit 1
echo "runtime policy: ${#shipped[@]} shipped files keep to it, and each breach is named"
