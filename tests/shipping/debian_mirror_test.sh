#!/usr/bin/env bash
# Where the release roots take their Debian archive from: the first deb entry
# of the machine's apt sources, in either format, that is Debian's archive,
# passing over the security archive, -updates and other vendors' archives
# (listed first, or under a Debian suite's name); ZF_DEBIAN_MIRROR over it;
# and a failure that says what to set where there is none, or where the
# archive lacks a suite or an architecture the roots need. On fixture sources
# and small archives of Release files only: needs no network and no root.
# Usage: debian_mirror_test.sh SOURCE_DIR
set -euo pipefail
src=$(realpath "$1")
source "$src/scripts/release/roots.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$src/tests/support/case_failures.sh"

# archive NAME ARCHITECTURES [SUITES [ORIGIN]]: a Release file for each suite
# (default bullseye and bookworm) with those architectures, of that origin
# (default Debian's), at file://$work/NAME.
archive() {
    local suite
    for suite in ${3:-bullseye bookworm}; do
        mkdir -p "$work/$1/dists/$suite"
        printf 'Origin: %s\nLabel: %s\nCodename: %s\nArchitectures: %s\n' "${4:-Debian}" \
            "${4:-Debian}" "$suite" "$2" >"$work/$1/dists/$suite/Release"
    done
}
archive whole "all amd64 arm64 armel armhf i386 mips64el ppc64el s390x"
archive security "all amd64 arm64 armhf i386"
archive chosen "all amd64 arm64 armhf i386"
archive no_armhf "all amd64 arm64 i386"
archive bullseye_only "all amd64 arm64 armhf i386" bullseye
archive bookworm_only "all amd64 arm64 armhf i386" bookworm
# Debian's and whole, as good as the archive taken: only its Enabled field
# keeps it from being taken.
archive switched_off "all amd64 arm64 armel armhf i386 mips64el ppc64el s390x"
# Other vendors' archives, as a workstation lists them: a browser's, with a
# suite of its own, and a container engine's, under Debian's suite names.
archive browser "amd64" stable "Browser Vendor"
archive engine "amd64 arm64 armhf" "bullseye bookworm" "Container Engine"
whole="file://$work/whole"
security="file://$work/security"

# sources CASE: an empty apt directory for the case, to write files into.
sources() {
    mkdir -p "$work/$1/sources.list.d"
    echo "$work/$1"
}

# expect_found NAME APT_DIR FILE: the lookup takes the whole archive, from FILE.
expect_found() {
    local found
    if ! found=$(debian_mirror_from_sources "$2"); then
        fail "$1: no archive found"
    elif [ "$found" != "$whole $2/$3" ]; then
        fail "$1: found '$found', expected '$whole $2/$3'"
    else
        echo "ok: $1"
    fi
}

apt=$(sources deb822)
cat >"$apt/sources.list.d/debian.sources" <<EOF
# The security archive comes first here, and is passed over.
Types: deb
URIs: $security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: file://$work/sources_only
Suites: bookworm

Types: deb
URIs: file://$work/switched_off
Suites: bookworm
Enabled: no

Types: deb deb-src
URIs: $whole
  file://$work/second_uri
Suites: bookworm
  bookworm-updates
Components: main
EOF
expect_found "deb822: security, deb-src and disabled stanzas passed over, first URI taken" "$apt" \
    sources.list.d/debian.sources

apt=$(sources one_line)
cat >"$apt/sources.list" <<EOF
# deb file://$work/commented_out bookworm main
deb-src file://$work/sources_only bookworm main
deb $security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file://$work/updates_only bookworm-updates main
	deb [ arch=amd64 ] $whole bookworm main contrib
deb file://$work/later bookworm main
EOF
expect_found "sources.list: comments, deb-src, security and updates passed over, options skipped" \
    "$apt" sources.list

# A stanza switched off, in each way apt reads Enabled as false, is passed
# over though it comes first; one switched on is taken.
enabled_cases=0
for enabled in no No false off without disable 0 "no  "; do
    ((++enabled_cases))
    apt=$(sources "enabled_$enabled_cases")
    printf 'Types: deb\nURIs: file://%s/switched_off\nSuites: bookworm\nEnabled: %s\n\n' \
        "$work" "$enabled" >"$apt/sources.list.d/debian.sources"
    printf 'Types: deb\nURIs: %s\nSuites: bookworm\n' "$whole" >>"$apt/sources.list.d/debian.sources"
    if ! found=$(debian_mirror_from_sources "$apt"); then
        fail "Enabled: '$enabled': no archive found"
    elif [[ $found == *switched_off* ]]; then
        fail "Enabled: '$enabled': the entry switched off was taken as the mirror: $found"
    else
        echo "ok: Enabled: '$enabled' passed over"
    fi
done
apt=$(sources enabled_yes)
printf 'Types: deb\nURIs: file://%s/switched_off\nSuites: bookworm\nEnabled: yes\n' "$work" \
    >"$apt/sources.list.d/debian.sources"
if [ "$(debian_mirror_from_sources "$apt")" != "file://$work/switched_off $apt/sources.list.d/debian.sources" ]; then
    fail "Enabled: yes: the entry was not taken"
else
    echo "ok: Enabled: yes taken"
fi

# apt reads sources.list first, then sources.list.d's files by name, of both
# formats; files of other names it leaves alone.
apt=$(sources order)
echo "deb $security bookworm-security main" >"$apt/sources.list"
echo "deb file://$work/disabled bookworm main" >"$apt/sources.list.d/a.list.disabled"
printf 'Types: deb\nURIs: %s\nSuites: bookworm\n' "$whole" >"$apt/sources.list.d/b.sources"
echo "deb file://$work/later bookworm main" >"$apt/sources.list.d/c.list"
expect_found "sources.list.d's files in name order, after sources.list" "$apt" sources.list.d/b.sources

# Another vendor's list whose name sorts before Debian's comes first in
# apt's order; the roots take Debian's entry behind it.
apt=$(sources vendors_first)
echo "deb [arch=amd64] file://$work/browser stable main" >"$apt/sources.list.d/a_browser.list"
printf 'Types: deb\nURIs: file://%s/engine\nSuites: bookworm\nComponents: stable\n' "$work" \
    >"$apt/sources.list.d/b_engine.sources"
echo "deb file://$work/unreachable bookworm main" >"$apt/sources.list.d/c_offline.list"
printf 'Types: deb\nURIs: %s\nSuites: bookworm\n' "$whole" >"$apt/sources.list.d/debian.sources"
expect_found "other vendors' archives, and one that cannot be reached, passed over" "$apt" \
    sources.list.d/debian.sources

# need_mirror_with ENV...: need_mirror in a shell of its own with ENV set, as
# a release script calls it; its log.
need_mirror_with() {
    # shellcheck disable=SC2016
    env "$@" bash -c 'source "$1"; need_mirror' need_mirror "$src/scripts/release/roots.sh" 2>&1
}

# expect_refused NAME TEXT ENV...: need_mirror, with ENV set, fails saying
# TEXT and what to set.
expect_refused() {
    local name=$1 text=$2 output
    shift 2
    if output=$(need_mirror_with "$@"); then
        fail "$name: taken: $output"
    elif [[ $output != *"$text"* || $output != *"set ZF_DEBIAN_MIRROR"* ]]; then
        fail "$name: the failure says neither '$text' nor what to set: $output"
    else
        echo "ok: $name: $output"
    fi
}

apt=$(sources none)
printf '# deb %s bookworm main\n' "$whole" >"$apt/sources.list"
echo "deb $security bookworm-security main" >"$apt/sources.list.d/security.list"
expect_refused "no deb archive in the sources" "no Debian mirror" ZF_APT_DIR="$apt" \
    ZF_DEBIAN_MIRROR=
apt=$(sources vendors_only)
echo "deb file://$work/browser stable main" >"$apt/sources.list"
echo "deb file://$work/engine bookworm stable" >"$apt/sources.list.d/engine.list"
expect_refused "only other vendors' archives in the sources" "no Debian mirror" \
    ZF_APT_DIR="$apt" ZF_DEBIAN_MIRROR=
# Each thing the roots need, missing in turn: the archive is refused, by
# what it lacks, whether it was set or found in the sources (listed there
# for a suite it serves).
while IFS='|' read -r name archive suite lack; do
    expect_refused "$name" "$lack" ZF_APT_DIR="$apt" ZF_DEBIAN_MIRROR="file://$work/$archive"
    printf 'Types: deb\nURIs: file://%s/%s\nSuites: %s\n' "$work" "$archive" "$suite" \
        >"$(sources "found_$archive")/sources.list.d/debian.sources"
    expect_refused "$name, found in the sources" "$lack" ZF_APT_DIR="$work/found_$archive" \
        ZF_DEBIAN_MIRROR=
done <<'EOF'
an archive without armhf|no_armhf|bookworm|does not serve bullseye for armhf
an archive of bullseye alone|bullseye_only|bullseye|does not serve bookworm
an archive of bookworm alone|bookworm_only|bookworm|does not serve bullseye
EOF
expect_refused "an archive without the suites" "does not serve bullseye" ZF_APT_DIR="$apt" \
    ZF_DEBIAN_MIRROR="file://$work/nothing_here"

# The look at the archive leaves nothing behind in TMPDIR, whether it takes
# the archive or refuses it, and at whichever step it refuses it.
tmp="$work/tmp"
mkdir "$tmp"
apt=$(sources clean)
echo "deb $whole bookworm main" >"$apt/sources.list"
while IFS='|' read -r name apt_dir mirror outcome; do
    taken=refused
    need_mirror_with TMPDIR="$tmp" ZF_APT_DIR="$work/$apt_dir" ZF_DEBIAN_MIRROR="$mirror" \
        >/dev/null && taken=taken
    left=$(ls -A "$tmp")
    if [ "$taken" != "$outcome" ]; then
        fail "$name: $taken, expected $outcome"
    elif [ -n "$left" ]; then
        fail "$name: the look at the archive left behind in TMPDIR: $left"
        rm -rf "${tmp:?}"/*
    else
        echo "ok: $name: TMPDIR left empty"
    fi
done <<EOF
found in the sources and taken|clean||taken
only other vendors' archives in the sources|vendors_only||refused
an archive without armhf|clean|file://$work/no_armhf|refused
an archive of bullseye alone|clean|file://$work/bullseye_only|refused
EOF

# The one taken is named in the log, with where it came from.
apt=$(sources taken)
echo "deb $whole bookworm main" >"$apt/sources.list"
for setting in "sources:ZF_DEBIAN_MIRROR=" "override:ZF_DEBIAN_MIRROR=file://$work/chosen"; do
    expected="roots: Debian mirror $whole (from $apt/sources.list)"
    [ "${setting%%:*}" = sources ] ||
        expected="roots: Debian mirror file://$work/chosen (from ZF_DEBIAN_MIRROR)"
    if ! output=$(need_mirror_with ZF_APT_DIR="$apt" "${setting#*:}"); then
        fail "${setting%%:*}: refused: $output"
    elif [[ $output != *"$expected"* ]]; then
        fail "${setting%%:*}: the log does not say '$expected': $output"
    else
        echo "ok: ${setting%%:*}: $output"
    fi
done

((failures == 0)) || exit 1
echo "debian_mirror: the roots take the machine's Debian archive, or say what to set"
