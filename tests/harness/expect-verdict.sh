#!/bin/sh
# Runs one of the harness's wrappers on a probe and passes only when the wrapper ends with the
# expected status and verdict line: it must tell an early stop from a failure and from a pass.
#   expect-verdict.sh STATUS VERDICT COMMAND...
set -u
want_status=$1
want=$2
shift 2
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
got=$(printf '%s\n' "$out" | tail -n 1)
[ "$got" = "$want" ] || { printf 'FAIL: the verdict was\n  %s\nexpected\n  %s\n' "$got" "$want"; exit 1; }
[ "$status" = "$want_status" ] || { echo "FAIL: the wrapper exited with $status, expected $want_status"; exit 1; }
echo "harness: the wrapper gave the expected verdict"
