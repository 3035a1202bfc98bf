#!/usr/bin/env bash
# Builds Slatewick with its tests and runs every test headless: the widget tests on Qt's offscreen
# platform and the end-to-end tests of the real binary under Xvfb. Exits non-zero on any failure.
#   BUILD_DIR     build folder (default build-test)
#   CMAKE_ARGS    extra arguments for cmake, e.g. -DSLATEWICK_SANITIZE=ON
#   CTEST_ARGS    extra arguments for ctest, e.g. -LE fuzz to leave the fuzz target out
#   SLATEWICK_NO_SKIPS=1        a skipped test fails the run (CI, where every tool is there)
#   SLATEWICK_ALLOWED_SKIPS     names of tests that may report themselves skipped even then
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
build=${BUILD_DIR:-build-test}
# For a build with the sanitizers: a leak fails the test, but for what the libraries beneath Qt keep
# to the end (tests/lsan.supp); UBSan gives the stack of what it finds.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSLATEWICK_WERROR=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
# shellcheck disable=SC2086
scripts/run-ctest.sh "$build" --timeout 300 -j "$(nproc)" ${CTEST_ARGS:-}
# The Windows build and its tests under Wine (SLATEWICK_SKIP_WINDOWS=1 leaves them out).
if [ "${SLATEWICK_SKIP_WINDOWS:-}" != 1 ]; then
    scripts/test-windows.sh
fi
