#!/bin/sh
# hostsim --compare on two identical builds and on a build of velmorb that lifts the camera
# more in its slowest speed band: exit status, and that the difference is exactly that.
# Usage: compare_test.sh HOSTSIM_EXE DIST VARIANT_DIST OUT_DIR
set -eu
hostsim=$1; dist=$2; variant=$3; out=$4
rm -rf "$out"; mkdir -p "$out"
fail() { echo "FAIL: $*"; exit 1; }

status=0
wine "$hostsim" --compare "$dist" "$dist" > "$out/same.txt" 2> "$out/same.err" || status=$?
[ "$status" = 0 ] || fail "two identical builds: exit status $status, not 0: $(tail -3 "$out/same.txt")"
grep -q "^no differences" "$out/same.txt" || fail "two identical builds: no 'no differences' line"

status=0
wine "$hostsim" --compare "$dist" "$variant" velmorb > "$out/lift.txt" 2> "$out/lift.err" || status=$?
[ "$status" = 1 ] || fail "a changed build: exit status $status, not 1"
changed=$(grep -c '^  [-+] ' "$out/lift.txt" || true)
[ "$changed" -gt 0 ] || fail "a changed build: no differing lines"
# A comparison that stopped half-way lacks its closing count, which covers every listed line.
[ "$(tail -n 1 "$out/lift.txt")" = "$changed lines differ" ] ||
    fail "a changed build: the comparison does not end with '$changed lines differ': $(tail -n 1 "$out/lift.txt")"
# Frame 5 is the first at a speed of the slowest band: 400 + 0.7 against 400 + 0.75.
grep -q '^  - frame 5: wrote 0x1DD00D8 HostCamera: y=400 -> y=400.7$' "$out/lift.txt" || fail "frame 5 of the first build is not listed"
grep -q '^  + frame 5: wrote 0x1DD00D8 HostCamera: y=400 -> y=400.75$' "$out/lift.txt" || fail "frame 5 of the second build is not listed"
# Nothing but the camera height differs: not Init, not the services, not other frames' effects.
other=$(grep '^  [-+] ' "$out/lift.txt" | grep -v 'HostCamera' || true)
[ -z "$other" ] || fail "lines other than the camera height differ: $(echo "$other" | head -3)"

status=0
wine "$hostsim" --compare "$dist" > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "--compare with one folder: exit status $status, not 2"
echo "compare: identical builds agree; the changed lift shows in $changed lines, nothing else"
