#!/bin/sh
# The reports are written to their end, or the job says which could not be and exits 3; the
# summary comes after the writes and never gives another status. Cases: a folder in the way
# of report.html, one in the way of report.txt, and a mod.ini whose Description is 200 MB
# (made here, in a temporary folder, and removed), which the reports show shortened, saying so.
# Usage: report_files_test.sh HOSTSIM_EXE QUIET_MOD_FOLDER OUT_DIR
set -eu
hostsim=$1; quiet=$2; out=$3
rm -rf "$out"; mkdir -p "$out/mods"
fail() { echo "FAIL: $*"; exit 1; }
cp -r "$quiet" "$out/mods/quiet"
printf 'Name=quiet\nDLLFile=quiet.dll\n' > "$out/mods/quiet/mod.ini"

# run NAME MODS: the main job on MODS, its reports in $out/NAME/report; its status in $status.
run() {
    status=0
    wine "$hostsim" "$2" --out "$out/$1/report" > "$out/$1/stdout.txt" 2> "$out/$1/stderr.txt" || status=$?
}
# ends NAME FILE STATUS: FILE of run NAME ends with the verdict giving STATUS, and gives no other.
ends() {
    tail -n 1 "$3" | grep -q "^  verdict: .*; exit status $2\b" || fail "$1: $3 does not end with the verdict of status $2"
    grep "exit status" "$3" | grep -qv "exit status $2\b" && fail "$1: $3 gives another status: $(grep 'exit status' "$3")"
    return 0
}

for blocked in report.html report.txt; do
    other=$([ $blocked = report.html ] && echo report.txt || echo report.html)
    mkdir -p "$out/$blocked/report/$blocked" && touch "$out/$blocked/report/$blocked/kept"
    run $blocked "$out/mods"
    [ "$status" = 3 ] || fail "$blocked: exit status $status, not 3"
    grep -qxF "  not written: $out/$blocked/report/$blocked: a folder of that name is in the way" "$out/$blocked/stdout.txt" ||
        fail "$blocked: the summary does not say it is not written: $(tail -3 "$out/$blocked/stdout.txt")"
    grep -q "^reports written" "$out/$blocked/stdout.txt" && fail "$blocked: the output says the reports were written"
    ends $blocked 3 "$out/$blocked/stdout.txt"
    [ -f "$out/$blocked/report/$blocked/kept" ] || fail "$blocked: the folder in the way was touched"
    # The other report is whole and says the same.
    if [ $other = report.txt ]; then
        ends $blocked 3 "$out/$blocked/report/report.txt"
        grep -qF "not written: $out/$blocked/report/report.html" "$out/$blocked/report/report.txt" ||
            fail "report.txt does not say report.html is not written"
    else
        tail -n 1 "$out/$blocked/report/report.html" | grep -q '</html>$' || fail "report.html is not whole"
        grep -q '<p class="verdict bad">verdict: .*exit status 3 (the reports could not be written)' "$out/$blocked/report/report.html" ||
            fail "report.html's verdict does not give exit status 3"
        grep -qF "not written: $out/$blocked/report/report.txt" "$out/$blocked/report/report.html" ||
            fail "report.html does not say report.txt is not written"
    fi
done

# A 200 MB Description, in a temporary folder removed whatever happens.
big=$(mktemp -d)
trap 'rm -rf "$big"' EXIT
mkdir -p "$big/mods" "$out/big"
cp -r "$quiet" "$big/mods/quiet"
python3 - "$big/mods/quiet/mod.ini" <<'PY'
import sys
with open(sys.argv[1], 'w') as f:
    f.write('Name=quiet\nDLLFile=quiet.dll\nDescription=')
    f.write('long ' * (40 << 20) + 'end')
    f.write('\n')
PY
run big "$big/mods"
rm -rf "$big"
[ "$status" = 0 ] || fail "200 MB Description: exit status $status, not 0"
grep -q "^reports written: " "$out/big/stdout.txt" || fail "200 MB Description: the reports are not said written"
ends big 0 "$out/big/report/report.txt"
tail -n 1 "$out/big/report/report.html" | grep -q '</html>$' || fail "200 MB Description: report.html is not whole"
for f in report.txt report.html; do
    size=$(wc -c < "$out/big/report/$f")
    [ "$size" -lt 1000000 ] || fail "200 MB Description: $f holds $size bytes"
    grep -qF "[shortened: the first 4096 of 209715203 bytes shown]" "$out/big/report/$f" ||
        fail "200 MB Description: $f does not say the Description is shortened"
done
echo "report files: whole, or said"
