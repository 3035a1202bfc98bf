#!/usr/bin/env bash
# Builds Qt for Windows (Core, Gui, Widgets, Network, Test; mingw-w64, posix threads) from Debian's qtbase
# source package, against the host's Qt tools of the same version. The result goes into a cache
# folder outside the clone, keyed by the Qt version and the build options, and is reused when
# present. The installed Qt is relocatable: it is built into a staging folder and moved in place.
#   scripts/build-qt-windows.sh [JOBS]     JOBS: compile jobs at once (default: the number of cores)
# Prints the prefix of the installed Qt; while it builds, it reports each step on stderr (fetching
# the source, configuring, building N of M steps, installing) with the time taken so far.
# SLATEWICK_QT_WINDOWS names an existing build to use as it is (it may be read-only);
# SLATEWICK_CACHE overrides the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/slatewick).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc)}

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
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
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
# One build at a time: a second call waits for the build under way (as CI's, started early in the
# background) and takes its result.
mkdir -p "$cache"
exec 9>"$cache/.qt-$key.lock"
if ! flock -n 9; then
    echo "Qt for Windows: waiting for the build under way" >&2
    flock 9
fi
if is_qt "$prefix"; then
    echo "$prefix"
    exit 0
fi

umask 022
start=$SECONDS
say() { echo "Qt for Windows: $* ($(elapsed))" >&2; }
elapsed() { printf '%d:%02d' $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)); }

# Reads ninja's output, keeps all of it in the file $1 and reports its "[N/M]" status on stderr at
# each 5 % done and at most every 30 s in between, so that a long build shows it is moving.
progress() {
    local line finished total twentieths=0 reported=$SECONDS
    while IFS= read -r line; do
        printf '%s\n' "$line"
        [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
        finished=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
        if ((finished * 20 / total > twentieths || SECONDS - reported >= 30)); then
            twentieths=$((finished * 20 / total)) reported=$SECONDS
            say "building, $finished of $total steps, $((finished * 100 / total)) %"
        fi
    done >"$1"
}

echo "Building Qt $qt_version for Windows into $prefix with $jobs jobs: about 10 minutes on 15" \
    "cores, 30 or more on 2; once, then it is kept" >&2
mkdir -p "$cache"
build=$(mktemp -d "$cache/.qt-build.XXXXXX")
stage=$prefix.partial
rm -rf "$stage"
trap 'rm -rf "$build" "$stage"' EXIT
say "fetching the source of Debian's qt6-base"
source=$("$here/scripts/debian-source.sh" qt6-base "$cache/src" 2>"$build/fetch.log") ||
    { tail -20 "$build/fetch.log" >&2; exit 1; }
say "configuring"
cmake -S "$source" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$stage" \
    "${options[@]}" >"$build/configure.log" 2>&1 ||
    { tail -40 "$build/configure.log" >&2; exit 1; }
say "building"
cmake --build "$build" -j "$jobs" 2>&1 | progress "$build/build.log" ||
    { grep -B2 -A12 -m3 'FAILED\|error:' "$build/build.log" >&2; exit 1; }
say "installing"
cmake --install "$build" >"$build/install.log" 2>&1 || { tail -20 "$build/install.log" >&2; exit 1; }
mv "$stage" "$prefix"
say "built"
echo "$prefix"
