#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Slatewick need, when they are
# missing. Idempotent; needs root only when something is missing.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    libxcb1-dev libxcb-xfixes0-dev
    # run
    qt6-qpa-plugins fonts-dejavu-core fonts-dejavu-extra
    # test
    python3 xvfb xauth xdotool xclip xsel openbox wmctrl imagemagick x11-utils clang-format
    # test: packaging, accessibility, Wayland
    desktop-file-utils appstream dpkg-dev file weston qt6-wayland at-spi2-core dbus-daemon
    python3-gi gir1.2-atspi-2.0
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this script as root (sudo $0) to install them." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
