#!/bin/sh
# Escape bytes in each text source a mod controls: its mod.ini (Name, Author, Description,
# with an ESC sequence and a C1 CSI), a file name it opens, both texts of a SubstituteFile it
# calls, and a line of velmorb's config.ini (quoted by its checker). None reaches the terminal, report.txt or
# report.html raw; each is shown escaped.
# Usage: escape_test.sh HOSTSIM_EXE STAGE ESCAPE_MOD_FOLDER OUT_DIR
set -eu
hostsim=$1; stage=$2; escape=$3; out=$4
rm -rf "$out"; mkdir -p "$out/mods"
fail() { echo "FAIL: $*"; exit 1; }
cp -r "$escape" "$out/mods/escape"
cp -r "$stage/velmorb" "$out/mods/velmorb"
hide=$(printf '\033[8m')
csi=$(printf '\302\2338m')
printf 'Name=%sname\nAuthor=%sauthor\nDescription=shown%s, not hidden%s\nDLLFile=escape.dll\n' \
    "$hide" "$hide" "$hide" "$csi" > "$out/mods/escape/mod.ini"
printf 'Tails=%sheroestails\n' "$hide" >> "$out/mods/velmorb/config.ini"

status=0
wine "$hostsim" "$out/mods" --out "$out/report" escape velmorb > "$out/stdout.txt" 2> "$out/stderr.txt" || status=$?
# velmorb's config.ini has a line it cannot use as written.
[ "$status" = 4 ] || fail "exit status $status, not 4: $(tail -3 "$out/stdout.txt")"
for f in stdout.txt stderr.txt report/report.txt report/report.html; do
    [ -s "$out/$f" ] || [ "$f" = stderr.txt ] || fail "$f is empty"
    grep -qF "$hide" "$out/$f" && fail "$f holds the escape byte raw: $(grep -F "$hide" "$out/$f" | head -2)"
    grep -qF "$(printf '\302\233')" "$out/$f" && fail "$f holds the C1 CSI raw"
done
# has FILE TEXT: FILE holds TEXT (a fixed string).
has() { grep -qF -- "$2" "$out/$1" || fail "$1 lacks: $2"; }
for f in stdout.txt report/report.txt; do
    has "$f" '== escape =='
    has "$f" '  \x1B[8mname  by \x1B[8mauthor: shown\x1B[8m, not hidden\xC2\x9B8m'
    has "$f" '    \x1B[8mhidden.bin: not found'
    has "$f" '    +52 SubstituteFile("resource\gd_PC\\x1B[8mgame.bin", "\x1B[8mmine.bin")'
    has "$f" '\x1B[8mheroestails'
done
has report/report.html 'by \x1B[8mauthor'
has report/report.html 'shown\x1B[8m, not hidden\xC2\x9B8m'
has report/report.html '\x1B[8mhidden.bin'
has report/report.html '<b>\x1B[8mname</b>'
# The verdict still ends the output, where the escape would have hidden it.
tail -n 1 "$out/stdout.txt" | grep -q '^  verdict: .*exit status 4' || fail "the output does not end with the verdict"
echo "mod text: shown, never obeyed"
