#!/usr/bin/env bash
# Installs what is missing of what a build needs, then configures and builds.
# Safe to run again.
# Usage: scripts/setup.sh [--program] [build-dir] [cmake args...]
#          everything: the build, the tests and their world, the
#          de_DE.UTF-8 locale among it
#        scripts/setup.sh --program [build-dir]
#          only the program, its graphics library, the companion and the
#          emulator, and what one task needs to draw on a desk; no tests
#        scripts/setup.sh --packages-only
#          what the tests need, built nothing
#        scripts/setup.sh --missing
#          the packages that it would install for the tests, one a line
#        scripts/setup.sh --list-program
#          the packages that --program installs where they are missing
# It installs packages (and, for the tests, a locale) and nothing else: it
# starts, stops or reconfigures no service and edits no configuration file.
# Without root it installs nothing: it names what is missing and ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The program, its graphics library, the companion and the emulator, built,
# and one task drawn with Mesa on the desk it runs on.
program_packages=(
  build-essential cmake pkg-config gettext
  libboinc-app-dev
  libx11-dev libgl-dev libglu1-mesa-dev freeglut3-dev libjpeg-dev
  # The layer opens libXrandr and libXinerama at run time; the former's
  # header gives their types.
  libxrandr-dev libxinerama1
  # The companion's status line: fontconfig, FreeType and FriBiDi.
  libfontconfig-dev libfreetype-dev libfribidi-dev fonts-dejavu-core
  libgl1-mesa-dri
)

# What only the tests, the fuzzers and the release build need.
test_packages=(
  clang libclang-rt-14-dev clang-format
  libxtst-dev libgtest-dev
  xvfb xauth x11-utils
  # A desk of two monitors for the tests: Xorg's dummy driver, split by xrandr.
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  openbox metacity icewm fvwm pekwm weston xwayland
  boinc-client boinc-screensaver xscreensaver
  # What HiDPI desks publish their scale with: xrdb (x11-xserver-utils),
  # Debian's XSETTINGS daemon, and Xfce's own on a session bus.
  xsettingsd xfce4-settings xfconf dbus-daemon
  imagemagick locales
  # The soak's count of each program's X resources (bench/soak).
  xrestop
  debootstrap qemu-user patchelf binutils
  libpng-dev libbrotli-dev libexpat1-dev libbz2-dev zlib1g-dev
  # HarfBuzz's headers and library for the tests' reference rendering only:
  # the companion opens libharfbuzz.so.0 at run time and never links it.
  libharfbuzz-dev
  # The scripts the status line's tests draw: CJK, Devanagari (DejaVu Sans
  # has Latin, Greek, Cyrillic, Arabic and Hebrew).
  fonts-wqy-microhei fonts-lohit-deva
)

# Prints those of the named packages that are not installed.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# Installs the named packages that are missing, or, without root, names them
# and ends: a half-done install helps nobody.
install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: install them as root, then run this again:" >&2
    echo "  sudo apt-get update && sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

what=all
case "${1:-}" in
  --program) what=program; shift ;;
  --packages-only) what=packages; shift ;;
  --missing) missing_packages "${program_packages[@]}" "${test_packages[@]}"; exit 0 ;;
  --list-program) printf '%s\n' "${program_packages[@]}"; exit 0 ;;
esac
build=${1:-$root/build}
shift || true

if [ "$what" = program ]; then
  install_packages "${program_packages[@]}"
  # A build tree made for the tests keeps them; a new one is made without.
  tests_option=()
  [ -f "$build/CMakeCache.txt" ] || tests_option=(-DZF_TESTS=OFF)
  cmake -S "$root" -B "$build" "${tests_option[@]}" "$@" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zorvath_fold zorvath_fold_graphics client_sim
  exit 0
fi

# The locale with a decimal comma that the tests of locale-independent
# formats use, and in which the companion's German run speaks. localedef adds
# it to the locale archive without touching /etc/locale.gen.
install_test_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: the tests need the de_DE.UTF-8 locale; as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
    exit 1
  fi
  echo "setup: adding the de_DE.UTF-8 locale"
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

install_packages "${program_packages[@]}" "${test_packages[@]}"
install_test_locale
[ "$what" = packages ] && exit 0
cmake -S "$root" -B "$build" -DZF_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
