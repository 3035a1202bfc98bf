#!/usr/bin/env bash
# Installs the Debian packages that Slatewick needs, when they are missing. Idempotent.
#   scripts/deps.sh run       what building and running it needs
#   scripts/deps.sh test      that, and what scripts/test.sh needs (the default): the Linux tests,
#                             and the Windows build and its tests unless SLATEWICK_SKIP_WINDOWS=1
#   scripts/deps.sh windows   that, and the Windows build and its tests (scripts/test-windows.sh)
#                             whatever SLATEWICK_SKIP_WINDOWS says
#   scripts/deps.sh bench     what building it, its Linux tests and the benchmarks (bench/run) need
# Several names may be given. Installing needs root: run as another user, it asks sudo for just
# that step, or, where that cannot be done, prints the command to run as root and exits with 1.
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    libxcb1-dev qt6-qpa-plugins fonts-dejavu-core fonts-dejavu-extra
    # pastes into other programs on X11: keys pressed through XTest
    libxcb-xtest0-dev
    # Wayland: the clipboard reader of the data-control protocol, generated at build time
    libwayland-dev libwayland-bin qt6-base-private-dev
    # translations: lrelease and its CMake functions, and Qt's own translations for the program
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
)
test_packages=(
    git python3 xvfb xauth xdotool xclip xsel openbox wmctrl imagemagick x11-utils clang-format
    # packaging, accessibility, Wayland
    desktop-file-utils appstream dpkg-dev file weston qt6-wayland at-spi2-core dbus-daemon
    python3-gi gir1.2-atspi-2.0
    # the Debian package's checker and its man page
    lintian man-db
    # the session bus as a desktop calls it
    libglib2.0-bin
    # the fuzz target of the settings file's reader (clang with libFuzzer)
    clang libclang-rt-14-dev
    # other X11 window managers the desktop tests run on
    fluxbox icewm jwm i3-wm xfwm4 awesome metacity enlightenment
    # marco aborts without the schemas of mate-settings-daemon-common
    marco mate-settings-daemon-common
    # a dark colour scheme for the screenshot tests
    qt6ct
    # Wayland compositors with a seat, XWayland, the clipboard as another program, D-Bus calls
    sway wl-clipboard kwin-wayland mutter xwayland dbus-bin
    # keys typed on sway's seat
    wtype
    # desktop-wide shortcuts: xmessage (x11-utils) as another program; the portal with KDE's backend
    xdg-desktop-portal xdg-desktop-portal-kde
    # programs the paste tests paste into: a terminal, GTK 3 and Tk entries
    xterm gir1.2-gtk-3.0 python3-tk
    # the checks in .ci/run
    clang-tidy shellcheck pyflakes3
    # more programs the paste tests paste into: a Qt 5 line edit, a VTE terminal
    python3-pyqt5 sakura
)
# Windows: the mingw-w64 cross compiler (posix threads), Wine to run its programs, NSIS. Its tests
# use the Linux ones' tools too (Xvfb, openbox, xdotool, xclip, Python).
windows_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis
)
bench_packages=(
    # the probe's X extensions (XTest is among the run packages), the clipboard manager measured
    # beside Slatewick, its session bus
    libxcb-damage0-dev libxcb-xfixes0-dev copyq dbus-daemon dbus-session-bus-common
)

[ $# -gt 0 ] || set -- test
packages=("${run_packages[@]}")
for name in "$@"; do
    case $name in
    run) ;;
    test)
        packages+=("${test_packages[@]}")
        [ "${SLATEWICK_SKIP_WINDOWS:-}" = 1 ] || packages+=("${windows_packages[@]}")
        ;;
    windows) packages+=("${test_packages[@]}" "${windows_packages[@]}") ;;
    bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
    *) echo "usage: $0 [run|test|windows|bench]..." >&2; exit 2 ;;
    esac
done

# Installed means unpacked and configured; a package whose triggers have yet to run
# (triggers-pending, triggers-awaited) counts too; only for this machine's architecture, or "all".
arch=$(dpkg --print-architecture)
declare -A installed=()
while read -r package package_arch status eflag; do
    case $package_arch:$status:$eflag in
    "$arch":*:ok | all:*:ok) ;;
    *) continue ;;
    esac
    case $status in
    installed | triggers-pending | triggers-awaited) installed[$package]=1 ;;
    esac
done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status} ${db:Status-Eflag}\n' \
    "${packages[@]}" 2>/dev/null || true)
declare -A seen=()
missing=()
for package in "${packages[@]}"; do
    [ -n "${installed[$package]:-}" ] || [ -n "${seen[$package]:-}" ] || missing+=("$package")
    seen[$package]=1
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    # sudo resets the environment: the choice of SLATEWICK_SKIP_WINDOWS goes on its command line.
    again=("$0" "$@")
    [ "${SLATEWICK_SKIP_WINDOWS:-}" != 1 ] || again=(SLATEWICK_SKIP_WINDOWS=1 "${again[@]}")
    if command -v sudo >/dev/null; then
        echo "Installing missing packages with sudo: ${missing[*]}" >&2
        sudo "${again[@]}" && exit 0
        echo "Installing with sudo failed." >&2
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Installing them takes root, and there is no sudo here." >&2
    fi
    echo "Run as root: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "  (or, as root: ${again[*]})" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# apt-get waits for dpkg's lock (DPkg::Lock::Timeout), but not for the lock on the package lists
# that another apt-get update holds: while that one is taken, try again, for as long.
wait_s=900
deadline=$((SECONDS + wait_s))
log=$(mktemp)
trap 'rm -f "$log"' EXIT
until apt-get -o DPkg::Lock::Timeout=$wait_s update -qq 2>"$log"; do
    if ! grep -q 'Could not get lock' "$log" || [ $SECONDS -ge $deadline ]; then
        cat "$log" >&2
        exit 1
    fi
    sleep 5
done
cat "$log" >&2
apt-get -o DPkg::Lock::Timeout=$wait_s install -y -qq --no-install-recommends "${missing[@]}"
