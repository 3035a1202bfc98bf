#!/usr/bin/env bash
# Builds Slatewick for Windows with mingw-w64 and runs its tests under Wine on Xvfb: the Qt Test
# units (offscreen), the end-to-end suite of slatewick.exe and the installer. Builds Qt for Windows
# first when there is none, then keeps it (scripts/build-qt-windows.sh: about 10 minutes on 15
# cores, 30 or more on 2).
#   WINDOWS_BUILD_DIR     build folder (default build-windows)
#   SLATEWICK_QT_WINDOWS  an existing Qt for Windows to use, which may be read-only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
jobs=$(nproc)
qt=$(scripts/build-qt-windows.sh "$jobs")
build=${WINDOWS_BUILD_DIR:-build-windows}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DSLATEWICK_QT_WINDOWS="$qt" -DCMAKE_BUILD_TYPE=Release -DSLATEWICK_WERROR=ON >/dev/null
cmake --build "$build"
scripts/run-ctest.sh "$build" --timeout 600 -j "$jobs"
