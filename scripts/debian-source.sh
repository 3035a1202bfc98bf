#!/usr/bin/env bash
# Unpacks the source of a Debian package into a folder; scripts/build-qt-windows.sh builds Qt for
# Windows from qt6-base's. Idempotent: a folder that already holds the package's source is left as
# it is.
#   scripts/debian-source.sh PACKAGE DESTDIR
# Prints the path of the unpacked source tree. Adding the deb-src entry that apt needs takes root:
# run as another user, it asks sudo for that step alone.
set -euo pipefail

package=$1
dest=$2
mkdir -p "$dest"
existing=$(find "$dest" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" -print -quit)
if [ -n "$existing" ]; then
    echo "$existing"
    exit 0
fi

sources=/etc/apt/sources.list.d/slatewick-debsrc.sources
if [ ! -f "$sources" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        sudo "$0" "$@" >/dev/null
        exec "$0" "$@"
    fi
    # The same archives as the machine's own binary entries, for sources.
    # shellcheck disable=SC2094 # the loop skips the file that the pipeline writes
    {
        for list in /etc/apt/sources.list.d/*.sources; do
            [ "$list" = "$sources" ] && continue
            sed -n '/^Types:.*\bdeb\b/,/^$/p' "$list" | grep -v '^#'
            echo
        done
    } | sed 's/^Types:.*/Types: deb-src/' >"$sources"
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >/etc/apt/sources.list.d/slatewick-debsrc.list
    fi
    apt-get -o DPkg::Lock::Timeout=900 update -qq >&2
fi

# apt's download sandbox runs as the user _apt, which needs a temporary folder it can write.
work=$(mktemp -d "$dest/.fetch.XXXXXX")
chmod 1777 "$work"
(cd "$work" && TMPDIR="$work" apt-get source -qq "$package" >&2)
tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" -print -quit)
[ -n "$tree" ] || { echo "apt-get source $package unpacked nothing" >&2; exit 1; }
mv "$tree" "$dest/"
rm -rf "$work"
echo "$dest/$(basename "$tree")"
