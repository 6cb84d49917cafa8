#!/bin/sh
# Runs the main job on the built mods and compares its text report with the checked-in one.
# Usage: expected_report_test.sh HOSTSIM_EXE DIST EXPECTED OUT_DIR
# After a change that is meant to change the report: make expected-report (shows the diff).
set -eu
hostsim=$1; dist=$2; expected=$3; out=$4
rm -rf "$out"; mkdir -p "$out"
if ! wine "$hostsim" "$dist" --out "$out" > "$out/hostsim.txt" 2>&1; then
    echo "FAIL: hostsim failed: $(tail -5 "$out/hostsim.txt")"; exit 1
fi
if ! diff -u "$expected" "$out/report.txt" > "$out/report.diff"; then
    echo "FAIL: the report differs from $expected ($(grep -c '^[-+][^-+]' "$out/report.diff") lines):"
    head -60 "$out/report.diff"
    echo "If the change is meant: make expected-report, then review and commit the new file."
    exit 1
fi
echo "report matches $expected ($(wc -l < "$expected") lines)"
