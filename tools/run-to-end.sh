#!/bin/sh
# Runs a test command that is not a GoogleTest program and passes it only when it exits 0 and
# its output holds the line it prints at its own end: an exit status alone does not show that
# a run got there.
#   tools/run-to-end.sh END_PATTERN COMMAND...     (END_PATTERN: an extended regular expression)
set -u
pattern=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{ "$@"; echo $? > "$log.status"; } 2>&1 | tee "$log"
status=$(cat "$log.status" 2>/dev/null || echo unknown)
rm -f "$log.status"
if [ "$status" != 0 ]; then
    echo "run-to-end: FAIL: exit status $status"
    exit 1
fi
if ! tr -d '\r' < "$log" | grep -qE "$pattern"; then
    echo "run-to-end: FAIL: stopped before its end (exit status 0, no line matching '$pattern')"
    exit 1
fi
echo "run-to-end: passed: exit status 0 and its end line"
