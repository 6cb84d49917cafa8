#!/bin/sh
# Runs one GoogleTest program and judges it by its own record of the run, not by its exit
# status alone: under Wine a program that stops partway can still exit 0.
#   tools/run-gtest.sh RESULT.xml [wine] PROGRAM [ARGS...]
# Passes only when the program exits 0, writes a complete XML result, and that result shows
# every test the program lists (with the same ARGS, so under the same filter) run, with no
# failure or error. The last line printed is the verdict.
set -u
result=$1
shift
[ $# -ge 1 ] || { echo "usage: run-gtest.sh RESULT.xml [wine] PROGRAM [ARGS...]" >&2; exit 2; }
name=$(basename "$result" .xml)
base=${result%.xml}
list=$base.list.xml
log=$base.log
mkdir -p "$(dirname "$result")"
rm -f "$result" "$list" "$list.log" "$log" "$log.status"

verdict() { echo "run-gtest: $name: $*"; }

# A Windows program under Wine needs the files' Windows paths.
out_result=$result
out_list=$list
case $1 in
    wine | */wine)
        out_result=$(winepath -w "$result" 2>/dev/null) || { verdict "FAIL: winepath cannot map $result"; exit 1; }
        out_list=$(winepath -w "$list" 2>/dev/null) || { verdict "FAIL: winepath cannot map $list"; exit 1; } ;;
esac

complete() { [ -f "$1" ] && tail -n 1 "$1" | tr -d '\r' | grep -q '^</testsuites>$'; }
count() { grep -o "$1" "$2" | wc -l | tr -d ' '; }
# An attribute of the root element of a result file.
root_attr() { grep -o '<testsuites [^>]*' "$2" | sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p"; }

"$@" --gtest_list_tests --gtest_output="xml:$out_list" > "$list.log" 2>&1
status=$?
if ! complete "$list"; then
    cat "$list.log"
    verdict "FAIL: could not list its tests (the listing run exited with status $status)"
    exit 1
fi
listed=$(count '<testcase ' "$list")

# The run, shown as it goes and kept for the count of finished tests if no result comes.
{ "$@" --gtest_output="xml:$out_result"; echo $? > "$log.status"; } 2>&1 | tee "$log"
status=$(cat "$log.status" 2>/dev/null || echo "unknown")
rm -f "$log.status"

if ! complete "$result"; then
    finished=$(tr -d '\r' < "$log" | grep -cE '^\[ +(OK|FAILED|SKIPPED) +\] .* \([0-9]+ ms\)$')
    last=$(tr -d '\r' < "$log" | sed -n 's/^\[ RUN      \] //p' | tail -n 1)
    verdict "FAIL: stopped before its end: $finished of $listed tests ran (exit status $status, no complete result file${last:+, last test started: $last})"
    exit 1
fi

total=$(root_attr tests "$result")
failures=$(root_attr failures "$result")
errors=$(root_attr errors "$result")
disabled=$(root_attr disabled "$result")
ran=$(count '<testcase [^>]*status="run"' "$result")
skipped=$(count '<testcase [^>]*result="skipped"' "$result")
expected=$((listed - ${disabled:-0}))

if [ "${failures:-0}" -ne 0 ] || [ "${errors:-0}" -ne 0 ]; then
    verdict "FAIL: $failures of $listed tests failed, $errors errors (exit status $status)"
    exit 1
fi
if [ "$status" != 0 ]; then
    verdict "FAIL: exit status $status although its result file shows no failure"
    exit 1
fi
if [ "$total" != "$listed" ] || [ "$ran" -ne "$expected" ]; then
    verdict "FAIL: ran $ran of the $expected tests it lists (its result file covers $total)"
    exit 1
fi
extra=""
[ "${disabled:-0}" -ne 0 ] && extra="$extra, $disabled disabled"
[ "$skipped" -ne 0 ] && extra="$extra, $skipped skipped"
verdict "passed: $ran of $listed tests ran to their end$extra"
