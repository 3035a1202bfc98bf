#!/usr/bin/env bash
# Runs ctest in a build folder, its report also in BUILD/ctest.log, and fails as ctest does. ctest
# counts a skipped test as no failure; with SLATEWICK_NO_SKIPS=1 (CI, where every tool is there) a
# skipped test fails the run too, but for those named in SLATEWICK_ALLOWED_SKIPS.
#   scripts/run-ctest.sh BUILD [CTEST ARGUMENTS...]
set -euo pipefail
build=$1
shift
log=$build/ctest.log
ctest --test-dir "$build" --output-on-failure "$@" 2>&1 | tee "$log"
[ "${SLATEWICK_NO_SKIPS:-}" = 1 ] || exit 0
read -r -a allowed <<<"${SLATEWICK_ALLOWED_SKIPS:-}"
skipped=()
while IFS= read -r name; do
    [[ " ${allowed[*]} " == *" $name "* ]] || skipped+=("$name")
done < <(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (Skipped)$/\1/p' "$log")
if [ ${#skipped[@]} -gt 0 ]; then
    echo "Skipped, which a run with every tool installed must not: ${skipped[*]}" >&2
    exit 1
fi
