#!/usr/bin/env bash
# The front page and the guides send their readers to files, commands, tests
# and sections: each must be there. Checks, in README.md and docs/*.md:
#   - every path of the tree written in backticks (scripts/…, tests/…,
#     platform/…) names a file or directory of the source tree, and every
#     build/bin/NAME a program of the build;
#   - every link to a file of the tree names one, and its #anchor a heading
#     of that file (as GitHub makes anchors of headings);
#   - every `ctest -R PATTERN` and `ctest -L LABEL` selects at least one test,
#     and every test that docs/testing.md names (real_client_…, shipping_…,
#     Suite.Case) is one.
# Usage: guides_name_what_exists_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(realpath "$1")
build=$(realpath "$2")
source "$src/tests/support/case_failures.sh"

guides=("$src/README.md" "$src"/docs/*.md)
tree_dirs='assets|bench|cmake|companion|docs|fuzz|graphics_host|graphics_library|job|packaging|platform|program|scene|scripts|task_state|task_window|tests|tools'

# backticked FILE: every `…` span of the file, one a line.
backticked() { grep -o '`[^`]*`' "$1" | tr -d '`'; }

# anchors FILE: the anchors GitHub gives the file's headings.
anchors() {
    sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

# Paths of the tree, and the build's programs.
for guide in "${guides[@]}"; do
    name=${guide#"$src"/}
    while read -r path; do
        case "$path" in *'<'* | *'*'* | *'…'*) continue ;; esac
        [ -e "$src/$path" ] || fail "$name names $path, which the tree does not hold"
    done < <(backticked "$guide" | grep -oE "(^|[ (\"])($tree_dirs)/[A-Za-z0-9_./-]*" |
        sed -E 's/^[ (\"]//; s/[.]$//' | sort -u)
    while read -r program; do
        [ -x "$build/bin/$program" ] || fail "$name names build/bin/$program, which the build does not make"
    done < <(grep -oE 'build/bin/[A-Za-z0-9_]+' "$guide" | sed 's#build/bin/##' | sort -u)
done

# Links within the tree, and their anchors.
for guide in "${guides[@]}"; do
    name=${guide#"$src"/}
    dir=$(dirname "$guide")
    while read -r link; do
        case "$link" in http*:* | mailto:*) continue ;; esac
        file=${link%%#*}
        anchor=""
        [ "$file" = "$link" ] || anchor=${link#*#}
        target=$guide
        [ -z "$file" ] || target=$dir/$file
        if [ ! -e "$target" ]; then
            fail "$name links to $link, which the tree does not hold"
        elif [ -n "$anchor" ] && ! grep -qxF "$anchor" <<<"$(anchors "$target")"; then
            fail "$name links to $link: $(basename "$target") has no heading of that anchor"
        fi
    done < <(grep -oE '\]\([^)]+\)' "$guide" | sed -E 's/^\]\(//; s/\)$//' | sort -u)
done

# Tests and labels.
listed=$(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$listed" ] || fail "ctest lists no tests in $build"
selects() {
    local selected
    selected=$(cd "$build" && ctest -N "$@")
    grep -q '^ *Test *#' <<<"$selected"
}
for guide in "${guides[@]}"; do
    name=${guide#"$src"/}
    while read -r option pattern; do
        case "$pattern" in NAME | LABEL | PATTERN) continue ;; esac
        selects "$option" "$pattern" || fail "$name runs ctest $option $pattern, which selects no test"
    done < <(grep -oE 'ctest (-N )?-[RL] [A-Za-z0-9_.|/*-]+' "$guide" | sed -E 's/^ctest (-N )?//')
done
while read -r test_name; do
    regex="^$(printf '%s' "$test_name" | sed -e 's/[.]/[.]/g' -e 's/[*]/.*/g')\$"
    grep -qE "$regex" <<<"$listed" || fail "docs/testing.md names the test $test_name, which ctest does not list"
done < <(backticked "$src/docs/testing.md" |
    grep -xE '(real_client|shipping)_[a-z0-9_]*[*]?|[A-Z][A-Za-z]+[.][A-Za-z*]+' | sort -u)

((failures == 0)) || exit 1
echo "PASS: every path, link, anchor, test and label that the guides name exists"
