#!/usr/bin/env bash
# Builds Slatewick (release) and starts it, installing the Debian packages it lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
# Started through sudo, the program itself runs as the user who asked, so that the texts are kept
# in that user's settings, not root's.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    exec runuser -u "$SUDO_USER" -- env -u XDG_CONFIG_HOME HOME="$home" USER="$SUDO_USER" \
        LOGNAME="$SUDO_USER" "$0" "$@"
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLATEWICK_BUILD_TESTS=OFF >/dev/null
cmake --build build-release
exec build-release/app/slatewick "$@"
