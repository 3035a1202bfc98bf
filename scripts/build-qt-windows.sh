#!/usr/bin/env bash
# Builds Qt for Windows (Core, Gui, Widgets, Network, Test; mingw-w64, posix threads) from Debian's qtbase
# source package, against the host's Qt tools of the same version. The result goes into a cache
# folder outside the clone, keyed by the Qt version and the build options, and is reused when
# present. The installed Qt is relocatable: it is built into a staging folder and moved in place.
#   scripts/build-qt-windows.sh [JOBS]
# Prints the prefix of the installed Qt. SLATEWICK_QT_WINDOWS names an existing build to use as it
# is (it may be read-only); SLATEWICK_CACHE overrides the cache folder
# (default ${XDG_CACHE_HOME:-$HOME/.cache}/slatewick).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-6}

is_qt() {
    [ -f "$1/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ] && [ -f "$1/bin/Qt6Test.dll" ] &&
        [ -f "$1/bin/Qt6Network.dll" ]
}

if [ -n "${SLATEWICK_QT_WINDOWS:-}" ]; then
    is_qt "$SLATEWICK_QT_WINDOWS" ||
        { echo "SLATEWICK_QT_WINDOWS=$SLATEWICK_QT_WINDOWS holds no Qt for Windows" >&2; exit 1; }
    echo "$SLATEWICK_QT_WINDOWS"
    exit 0
fi

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+~-].*//')
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF
    # Only Core, Gui, Widgets, Test, and Network for the local socket that keeps the program to
    # one run. (Network without TLS does not build: its Schannel plugin needs it.)
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no
    -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF
    # Bundled third-party libraries: the cross toolchain has none of its own.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
    # Debian's +dfsg source has no src/3rdparty/wintab: no tablet support.
    -DFEATURE_tabletevent=OFF
    # Without Direct2D, DirectWrite 3 must be off too, or qwindows.dll does not link.
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    # Debian's cross patch turns the Android deployment tool on.
    -DFEATURE_androiddeployqt=OFF
)
key=$(printf '%s\n' "$qt_version" "$compiler" "${options[@]}" | sha256sum | cut -c1-10)
cache=${SLATEWICK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/slatewick}
prefix=$cache/qt-$qt_version-mingw-w64-$key
if is_qt "$prefix"; then
    echo "$prefix"
    exit 0
fi

umask 022
source=$("$here/scripts/debian-source.sh" qt6-base "$cache/src")
build=$(mktemp -d "$cache/.qt-build.XXXXXX")
stage=$prefix.partial
rm -rf "$stage"
trap 'rm -rf "$build" "$stage"' EXIT
echo "Building Qt $qt_version for Windows into $prefix (takes 10-20 minutes)" >&2
start=$SECONDS
cmake -S "$source" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$stage" \
    "${options[@]}" >"$build/configure.log" 2>&1 ||
    { tail -40 "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 ||
    { grep -B2 -A12 -m3 'FAILED\|error:' "$build/build.log" >&2; exit 1; }
cmake --install "$build" >"$build/install.log" 2>&1 || { tail -20 "$build/install.log" >&2; exit 1; }
mv "$stage" "$prefix"
echo "Qt for Windows built in $((SECONDS - start)) s" >&2
echo "$prefix"
