#!/bin/sh
# make test: the Windows suite (ctest under Wine), then the native suite, the second run even
# when the first fails; ctest's own summaries stay, and the last line counts both:
#   make test: N passed, M failed
# Exit status 1 when any test failed, or when a suite ended without its summary line (that
# suite then counts as one failed test, and a line above says so).
#   tools/test-all.sh JOBS WIN_BUILD_DIR NATIVE_BUILD_DIR
set -u
jobs=$1; win=$2; native=$3
root=$(cd "$(dirname "$0")/.." && pwd)
log=$(mktemp)
trap 'rm -f "$log" "$log.status"' EXIT
passed=0; failed=0

# suite NAME COMMAND...: runs a ctest command, shows its output and adds its summary's counts.
suite() {
    name=$1; shift
    { "$@"; echo $? > "$log.status"; } 2>&1 | tee "$log"
    status=$(cat "$log.status" 2>/dev/null || echo unknown)
    # ctest: "100% tests passed, 0 tests failed out of 19"
    summary=$(tr -d '\r' < "$log" | grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$' | tail -n 1)
    if [ -z "$summary" ]; then
        echo "make test: the $name suite ended without its summary (exit status $status); counted as 1 failed"
        failed=$((failed + 1))
        return
    fi
    suite_failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+)$/\1/')
    suite_total=$(echo "$summary" | sed -E 's/.* failed out of ([0-9]+)$/\1/')
    if [ "$status" != 0 ] && [ "$suite_failed" = 0 ]; then
        echo "make test: the $name suite exited with status $status though no test failed; counted as 1 failed"
        suite_failed=1
    fi
    passed=$((passed + suite_total - suite_failed))
    failed=$((failed + suite_failed))
}

suite Windows "$root/tools/with-wine.sh" ctest --test-dir "$win" -j"$jobs" --output-on-failure
suite native ctest --test-dir "$native" -j"$jobs" --output-on-failure
echo "make test: $passed passed, $failed failed"
[ "$failed" = 0 ]
