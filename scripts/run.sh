#!/usr/bin/env bash
# Builds Slatewick (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLATEWICK_BUILD_TESTS=OFF >/dev/null
cmake --build build-release
exec build-release/app/slatewick "$@"
