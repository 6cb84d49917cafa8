#!/bin/sh
# Renders the HTML report in headless Chromium and checks what a modder would see.
# Usage: browser_test.sh HOSTSIM_EXE MOD_FOLDER_A MOD_FOLDER_B OUT_DIR
set -eu
hostsim=$1; mod_a=$2; mod_b=$3; out=$4
rm -rf "$out"; mkdir -p "$out/dist"
cp -r "$mod_a" "$mod_b" "$out/dist/"
a=$(basename "$mod_a"); b=$(basename "$mod_b")
fail() { echo "FAIL: $*"; exit 1; }

wine "$hostsim" "$out/dist" --out "$out/report" "$a" "$b" > "$out/hostsim.txt" 2>&1 || fail "hostsim failed: $(tail -5 "$out/hostsim.txt")"
grep -q "^reports written: " "$out/hostsim.txt" || fail "hostsim stopped before its end: $(tail -5 "$out/hostsim.txt")"
html="$out/report/report.html"
[ -s "$html" ] || fail "no report.html"
grep -q "<script src" "$html" && fail "the page loads an external script"
grep -qE "(src|href)=\"https?:" "$html" && fail "the page reaches the network"

browser() { chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --enable-logging=stderr "$@"; }
browser --dump-dom "file://$html" > "$out/dom.html" 2> "$out/console.txt" || fail "chromium could not load the page"
grep -q 'data-ready="yes"' "$out/dom.html" || fail "the page's script did not run to its end"
grep -q "Uncaught" "$out/console.txt" && fail "script error: $(grep Uncaught "$out/console.txt")"

for mod in "$a" "$b"; do
    grep -q "id=\"mod-$mod\"" "$out/dom.html" || fail "no section for $mod"
done
rows=$(grep -o 'class="conflict-row"' "$out/dom.html" | wc -l)
reported=$(sed -n 's/.*conflicts: \([0-9]*\) host ranges.*/\1/p' "$out/report/report.txt")
[ "$rows" -ge 1 ] || fail "the planted conflict is not in the page"
[ "$rows" = "$reported" ] || fail "page shows $rows conflicts, text report $reported"
grep -q "data-conflicts=\"$rows\"" "$out/dom.html" || fail "the page's own count differs"
marks=$(grep -o 'class="conflict-mark"' "$out/dom.html" | wc -l)
[ "$marks" -ge 2 ] || fail "expected a conflict mark in both mods' maps, found $marks"

browser --window-size=1100,1600 --screenshot="$out/report.png" "file://$html" 2>/dev/null || fail "no screenshot"
[ "$(wc -c < "$out/report.png")" -gt 10000 ] || fail "screenshot looks empty"
echo "report rendered: $rows conflict(s), $marks conflict marks; screenshot $out/report.png"
