#!/bin/sh
# Renders the HTML report in headless Chromium and checks what a modder would see: the mods
# as built together with the test-only mod that patches one of velmhaven's call sites, so the
# page has a code conflict besides the mods' own.
# Usage: browser_test.sh HOSTSIM_EXE MODS TEST_MOD_FOLDER OUT_DIR
set -eu
hostsim=$1; mods=$2; test_mod=$3; out=$4
here=$(dirname "$0")
rm -rf "$out"; mkdir -p "$out/dist"
cp -r "$mods"/velmhaven "$mods"/kestrun "$mods"/velmorb "$test_mod" "$out/dist/"
fail() { echo "FAIL: $*"; exit 1; }

wine "$hostsim" "$out/dist" --out "$out/report" velmhaven kestrun velmorb "$(basename "$test_mod")" \
    > "$out/hostsim.txt" 2>&1 || fail "hostsim failed: $(tail -5 "$out/hostsim.txt")"
grep -q "^reports written: " "$out/hostsim.txt" || fail "hostsim stopped before its end: $(tail -5 "$out/hostsim.txt")"
html="$out/report/report.html"
[ -s "$html" ] || fail "no report.html"
grep -q "<script src" "$html" && fail "the page loads an external script"
grep -qE "(src|href)=\"https?:" "$html" && fail "the page reaches the network"
grep -qE "url\(|@import" "$html" && fail "the page's style loads something"

browser() { chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --enable-logging=stderr "$@"; }
browser --dump-dom "file://$html" > "$out/dom.html" 2> "$out/console.txt" || fail "chromium could not load the page"
grep -q "Uncaught" "$out/console.txt" && fail "script error: $(grep Uncaught "$out/console.txt")"
python3 "$here/check_page.py" "$out/dom.html" "$out/report/report.txt" || fail "the page lacks what the text report shows"

# The whole page in one picture, to look at.
browser --window-size=1250,9000 --screenshot="$out/report.png" "file://$html" 2>/dev/null || fail "no screenshot"
[ "$(wc -c < "$out/report.png")" -gt 100000 ] || fail "screenshot looks empty"
echo "report rendered and checked; screenshot $out/report.png"
