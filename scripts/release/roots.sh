# shellcheck shell=bash
# Sourced by the release scripts: Debian roots made with debootstrap and kept
# between runs under $ZF_ROOTS (default /var/cache/zorvath_fold/roots), each
# made again when the recipe it was made from changes. Needs root. They come
# from the machine's own Debian archive (its apt sources, under $ZF_APT_DIR,
# default /etc/apt), or from ZF_DEBIAN_MIRROR where that is set.

zf_roots=${ZF_ROOTS:-/var/cache/zorvath_fold/roots}
# The Debian archive the roots are made from, once need_mirror has found it.
zf_mirror=""

roots_fail() {
    echo "roots: $*" >&2
    exit 1
}

# apt_deb_entries [APT_DIR]: prints "URI SUITE FILE" for each deb entry of
# the machine's apt sources (APT_DIR, default /etc/apt), in apt's order:
# sources.list, then sources.list.d's *.list and *.sources (deb822) files by
# name; of a deb822 stanza its first URI. Entries of the security archive and
# entries only for -updates are passed over: neither holds a release whole.
apt_deb_entries() {
    local apt=${1:-/etc/apt} file
    local -a files=()
    [ -f "$apt/sources.list" ] && files+=("$apt/sources.list")
    for file in "$apt"/sources.list.d/*; do
        case $file in *.list | *.sources) [ -f "$file" ] && files+=("$file") ;; esac
    done
    ((${#files[@]})) || return 0
    awk '
        # A suite or archive that holds no whole release.
        function partial(uri, suite) {
            return uri ~ /security/ || suite ~ /-(security|updates)$/ || suite ~ /\/updates$/
        }
        function take(uri, suites, file,   n, list, i) {
            n = split(suites, list, " ")
            for (i = 1; i <= n; i++) if (!partial(uri, list[i])) {
                print uri, list[i], file
                return
            }
        }
        # An Enabled field that apt reads as false, in any of its spellings.
        function switched_off(value) {
            value = tolower(value); gsub(/[ \t]+/, "", value)
            return value ~ /^(no|false|off|without|disable|0)$/
        }
        # One stanza of a deb822 file, at its end (which may be the start of the next file).
        function stanza_end() {
            if (types ~ /(^| )deb( |$)/ && !switched_off(enabled) && uris != "") {
                split(uris, first, " ")
                take(first[1], suites, stanza_file)
            }
            types = uris = suites = enabled = field = ""
        }
        FNR == 1 { if (deb822) stanza_end(); deb822 = FILENAME ~ /\.sources$/ }
        deb822 && /^[ \t]*$/ { stanza_end(); next }
        /^[ \t]*#/ { next }
        deb822 && /^[ \t]/ {
            # A value continued on the next line.
            if (field == "uris") uris = uris " " $0
            else if (field == "suites") suites = suites " " $0
            next
        }
        deb822 {
            name = tolower($0); sub(/:.*/, "", name)
            value = $0; sub(/^[^:]*:[ \t]*/, "", value)
            field = name
            stanza_file = FILENAME
            if (name == "types") types = value
            else if (name == "uris") uris = value
            else if (name == "suites") suites = value
            else if (name == "enabled") enabled = value
            next
        }
        $1 == "deb" {
            line = $0
            sub(/^[ \t]*deb[ \t]+/, "", line)
            sub(/^\[[^]]*\][ \t]*/, "", line)
            split(line, words, /[ \t]+/)
            take(words[1], words[2], FILENAME)
        }
        END { if (deb822) stanza_end() }
    ' "${files[@]}"
}

# fetch_release URI SUITE FILE: the suite's Release file into FILE, through
# apt's own fetcher (and so its proxy settings). A suite ending in "/" is a
# flat repository's directory, whose Release file lies in it.
fetch_release() {
    local uri=${1%/} suite=$2 path
    case $suite in */) path=${suite%/}/Release ;; *) path=dists/$suite/Release ;; esac
    /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$uri/$path" "$3" \
        >/dev/null 2>&1
}

# is_debian_archive URI SUITE: the archive at URI says, in the suite's Release
# file, that it is Debian's own (Origin and Label "Debian"): a machine's
# sources may list a browser's or a container engine's archive too, even
# under a Debian suite's name, and those hold no Debian release.
is_debian_archive() {
    local work verdict=1
    work=$(mktemp -d)
    if fetch_release "$1" "$2" "$work/Release" &&
        grep -qx 'Origin: Debian' "$work/Release" && grep -qx 'Label: Debian' "$work/Release"; then
        verdict=0
    fi
    rm -rf "$work"
    return "$verdict"
}

# debian_mirror_from_sources [APT_DIR]: prints "URI FILE" for the first deb
# entry of the machine's apt sources (apt_deb_entries) that is Debian's
# archive. Fails when none is.
debian_mirror_from_sources() {
    local uri suite file
    while read -r uri suite file; do
        if is_debian_archive "$uri" "$suite"; then
            echo "$uri $file"
            return 0
        fi
    done < <(apt_deb_entries "$@")
    return 1
}

# mirror_serves_roots URI: the archive at URI serves bullseye and bookworm for
# every architecture the roots are made for; else says what it lacks. Only
# the two suites' Release files are fetched.
mirror_serves_roots() {
    local uri=${1%/} suite arch architectures work
    work=$(mktemp -d)
    for suite in bullseye bookworm; do
        if ! fetch_release "$uri" "$suite" "$work/$suite"; then
            rm -rf "$work"
            echo "it does not serve $suite ($uri/dists/$suite/Release cannot be fetched)"
            return 1
        fi
        architectures=" $(sed -n 's/^Architectures:[[:space:]]*//p' "$work/$suite") "
        for arch in amd64 arm64 armhf i386; do
            if [[ $architectures != *" $arch "* ]]; then
                rm -rf "$work"
                echo "it does not serve $suite for $arch (Architectures:${architectures% })"
                return 1
            fi
        done
    done
    rm -rf "$work"
}

# need_mirror: sets zf_mirror to ZF_DEBIAN_MIRROR, else to the machine's own
# Debian archive, and says which; fails, saying what to set, where there is
# none or it lacks what the roots need.
need_mirror() {
    [ -z "$zf_mirror" ] || return 0
    local found from lack
    local wanted="set ZF_DEBIAN_MIRROR to the URI of a Debian archive that serves bullseye and bookworm for amd64, arm64, armhf and i386"
    if [ -n "${ZF_DEBIAN_MIRROR:-}" ]; then
        found=$ZF_DEBIAN_MIRROR
        from=ZF_DEBIAN_MIRROR
    elif found=$(debian_mirror_from_sources "${ZF_APT_DIR:-/etc/apt}"); then
        from=${found#* }
        found=${found%% *}
    else
        roots_fail "no Debian mirror: ${ZF_APT_DIR:-/etc/apt}'s sources name no deb archive of Debian's; $wanted"
    fi
    lack=$(mirror_serves_roots "$found") ||
        roots_fail "the Debian mirror $found (from $from) will not do: $lack; $wanted"
    zf_mirror=$found
    echo "roots: Debian mirror $zf_mirror (from $from)" >&2
}

# need_root_tools: debootstrap and the privileges it needs.
need_root_tools() {
    [ "$(id -u)" = 0 ] || roots_fail "making a Debian root needs root"
    command -v debootstrap >/dev/null || roots_fail "no debootstrap (Debian package debootstrap)"
    command -v unshare >/dev/null || roots_fail "no unshare (util-linux)"
}

# root_current DIR RECIPE: DIR was made, to the end, from RECIPE.
root_current() {
    [ -f "$1/.zf_recipe" ] && [ "$(cat "$1/.zf_recipe")" = "$2" ]
}

# lock_root NAME: holds NAME's lock until the calling shell exits or
# unlock_root, so that two makers of one root (the test command makes them
# ahead, beside the tests that use them) never build it at once; the second
# finds it made.
lock_root() {
    mkdir -p "$zf_roots"
    exec {zf_root_lock}>"$zf_roots/$1.lock"
    flock "$zf_root_lock"
}
unlock_root() { exec {zf_root_lock}>&-; }

# claim_root NAME DIR RECIPE: true, holding NAME's lock, when the root is to
# be made; false when it is current, perhaps made meanwhile by another maker.
claim_root() {
    root_current "$2" "$3" && return 1
    need_root_tools
    lock_root "$1"
    root_current "$2" "$3" || return 0
    unlock_root
    return 1
}

# finish_root DIR.new DIR RECIPE: records the recipe and puts the root in
# place, so that a root half made by an interrupted run is never used.
finish_root() {
    local new=$1 dir=$2 recipe=$3
    printf '%s' "$recipe" >"$new/.zf_recipe"
    rm -rf "$dir"
    mv "$new" "$dir"
}

# make_native_root NAME SUITE PACKAGES...: a minimal root of this machine's
# architecture holding PACKAGES, installed by its own apt.
make_native_root() {
    local name=$1 suite=$2
    shift 2
    local dir="$zf_roots/$name" recipe="native $suite $*"
    claim_root "$name" "$dir" "$recipe" || return 0
    need_mirror
    echo "roots: making $name ($suite, $*)"
    rm -rf "$dir.new"
    debootstrap --variant=minbase "$suite" "$dir.new" "$zf_mirror" >"$zf_roots/$name.log" 2>&1 ||
        roots_fail "debootstrap of $name failed: $(tail -n 5 "$zf_roots/$name.log")"
    in_root "$dir.new" apt-get update -qq >>"$zf_roots/$name.log" 2>&1
    if (($#)); then
        in_root "$dir.new" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "$@" >>"$zf_roots/$name.log" 2>&1 ||
            roots_fail "installing $* into $name failed: $(tail -n 5 "$zf_roots/$name.log")"
    fi
    in_root "$dir.new" apt-get clean
    finish_root "$dir.new" "$dir" "$recipe"
    unlock_root
}

# make_foreign_root NAME SUITE ARCH PACKAGES...: a root of another
# architecture, for running its binaries under qemu-user with -L: the first
# stage of debootstrap downloads the base and PACKAGES with their
# dependencies, and every downloaded package is unpacked (nothing of the
# foreign architecture is run, so no second stage and no binfmt handler).
make_foreign_root() {
    local name=$1 suite=$2 arch=$3
    shift 3
    local dir="$zf_roots/$name" recipe="foreign $suite $arch $*" deb
    claim_root "$name" "$dir" "$recipe" || return 0
    need_mirror
    echo "roots: making $name ($suite $arch, $*)"
    rm -rf "$dir.new"
    local include
    include=$(IFS=,; echo "$*")
    debootstrap --foreign --arch="$arch" --variant=minbase ${include:+--include="$include"} \
        "$suite" "$dir.new" "$zf_mirror" >"$zf_roots/$name.log" 2>&1 ||
        roots_fail "debootstrap of $name failed: $(tail -n 5 "$zf_roots/$name.log")"
    for deb in "$dir.new"/var/cache/apt/archives/*.deb; do
        dpkg-deb -x "$deb" "$dir.new" || roots_fail "cannot unpack $deb into $name"
    done
    rm -f "$dir.new"/var/cache/apt/archives/*.deb
    # No ldconfig of the root's has run, and qemu-user would let the loader
    # read this machine's /etc/ld.so.cache in its place, whose 32-bit x86
    # entries name this machine's own /lib32 libraries for an i386 root. An
    # empty cache is ignored: the loader searches the root's library
    # directories instead.
    : >"$dir.new/etc/ld.so.cache"
    finish_root "$dir.new" "$dir" "$recipe"
    unlock_root
}

# in_root DIR COMMAND...: COMMAND inside the root, with /proc, /dev/shm and
# the X servers' sockets; the mounts live in a namespace of their own, so they
# go when the command ends, however it ends. ZF_BIND="SRC:DEST[:ro] ..." adds
# bind mounts; ZF_IN_DIR is the working directory inside.
in_root() { (exec_in_root "$@"); }

# exec_in_root DIR COMMAND...: in_root in place of the calling shell, so that
# COMMAND keeps its process id (for a task that its client watches by pid).
exec_in_root() {
    local dir=$1
    shift
    # shellcheck disable=SC2016
    exec unshare --mount --propagation private -- bash -c '
        set -e
        dir=$1; shift
        mount -t proc proc "$dir/proc"
        mkdir -p "$dir/dev/shm"
        mount -t tmpfs tmpfs "$dir/dev/shm"
        if [ -d /tmp/.X11-unix ]; then
            mkdir -p "$dir/tmp/.X11-unix"
            mount --bind /tmp/.X11-unix "$dir/tmp/.X11-unix"
        fi
        for bind in ${ZF_BIND:-}; do
            IFS=: read -r src dest opts <<<"$bind"
            mkdir -p "$dir$dest"
            mount --bind "$src" "$dir$dest"
            [ "$opts" != ro ] || mount -o remount,bind,ro "$dir$dest"
        done
        exec chroot "$dir" /bin/sh -c "cd \"\${ZF_IN_DIR:-/}\" && exec \"\$@\"" sh "$@"
    ' in_root "$dir" "$@"
}
