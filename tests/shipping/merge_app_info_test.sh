#!/usr/bin/env bash
# The merge of the platforms' app_info.xml files, on small copies of the
# packaging template filled in for each platform as the release build fills
# it: the merged file must give every platform's volunteers a version to run,
# each naming files that are there. Needs no Debian root.
# Usage: merge_app_info_test.sh SOURCE_DIR
set -euo pipefail
src=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app_info_check.sh"
source "$src/scripts/release/platforms.sh"
merge="$src/scripts/release/merge_app_info.sh"
template="$src/packaging/app_info.xml.in"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$src/tests/support/case_failures.sh"

# fill PLATFORM: the template as one platform's release build writes it, with
# one shipped library and one catalogue; its files made in $work/project.
fill() {
    local platform=$1 version=1.00 program graphics library catalogue
    program="zorvath_fold_${version}_$platform"
    graphics="zorvath_fold_graphics_${version}_$platform"
    library="zorvath_fold_libgraphics_${version}_$platform.so"
    catalogue="${graphics}_de.mo"
    mkdir -p "$work/project"
    touch "$work/project/"{"$program","$graphics","$library","$catalogue","QuenlartPoster3_$version.jpg"}
    sed -e "s|@ZF_PROGRAM_NAME@|$program|" -e "s|@ZF_GRAPHICS_APP_NAME@|$graphics|" \
        -e "s|@ZF_POSTER_NAME@|QuenlartPoster3_$version.jpg|" -e "s|@ZF_VERSION_NUM@|100|" \
        -e "s|@ZF_PLATFORM@|$platform|" -e "s|@ZF_API_VERSION@|7.16.16|" \
        -e "s|@ZF_APP_INFO_LIBRARY_FILES@|    <file_info>\n        <name>$library</name>\n        <executable/>\n    </file_info>\n|" \
        -e "s|@ZF_APP_INFO_LIBRARY_REFS@|        <file_ref>\n            <file_name>$library</file_name>\n        </file_ref>\n|" \
        -e "s|@ZF_APP_INFO_CATALOGUE_FILES@|    <file_info>\n        <name>$catalogue</name>\n    </file_info>\n|" \
        -e "s|@ZF_APP_INFO_CATALOGUE_REFS@|        <file_ref>\n            <file_name>$catalogue</file_name>\n        </file_ref>\n|" \
        "$template" >"$work/$platform.xml"
    ! grep -q '@[A-Z_]*@' "$work/$platform.xml" || fail "the fixture for $platform leaves a placeholder"
}
for platform in "${zf_platforms[@]}"; do fill "$platform"; done

# expect_merged NAME PLATFORM...: the merge of those platforms' files (in the
# order package.sh globs them) holds each one's version.
expect_merged() {
    local name=$1 output
    shift
    local files=()
    for platform in "$@"; do files+=("$work/$platform.xml"); done
    mapfile -t files < <(printf '%s\n' "${files[@]}" | sort)
    "$merge" "${files[@]}" >"$work/merged.xml" || { fail "$name: the merge failed"; return; }
    if output=$(check_app_info "$work/merged.xml" "$work/project" "$@"); then
        echo "ok: $name"
    else
        fail "$name: $output"
    fi
}
expect_merged "every platform shipped" "${zf_platforms[@]}"
expect_merged "one platform" x86_64-pc-linux-gnu
expect_merged "the two x86 platforms" x86_64-pc-linux-gnu i686-pc-linux-gnu

# The check itself must refuse a file that holds fewer versions than shipped.
if check_app_info "$work/x86_64-pc-linux-gnu.xml" "$work/project" "${zf_platforms[@]}" >/dev/null; then
    fail "the check took one platform's file for all of them"
fi

((failures == 0)) || exit 1
echo "merge_app_info: every merged file holds each platform's version"
