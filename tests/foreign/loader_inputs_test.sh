#!/bin/sh
# The main job on what a mods folder may hold besides well-formed mods: DLLs whose export
# fields point outside the image, a DLL with a 1.2 GB tail (twice, so that the same-DLL check
# compares them), a stripped DLL whose debug link names a 1.5 GB file, folders whose names
# Windows cannot open, links back into the mods folder, a folder without mod.ini, and two
# non-ASCII names, each run in the ANSI code page that has it (1252, then 932).
# Then the words a modder acts on: a missing export, a DLLFile naming no file, in a folder of
# mods none of which loads.
# Usage: loader_inputs_test.sh HOSTSIM_EXE FOREIGN_MODS OUT_DIR
set -eu
hostsim=$1; foreign=$2; out=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"; mkdir -p "$out/mods"
fail() { echo "FAIL: $*"; exit 1; }
mods=$out/mods
# A copy of the clash mod (a plain one) in a folder: mod FOLDER [NAME]
mod() { mkdir -p "$mods/$1"; cp "$foreign/clash/clash.dll" "$mods/$1/"; printf 'Name=%s\nDLLFile=clash.dll\n' "${2:-$1}" > "$mods/$1/mod.ini"; }

# Export fields outside the image: the DLL's name, its names array, SA2ModInfo's address
# (inside the image but not 40 bytes of a section, and past its end).
mod badname; python3 "$here/pe_field.py" "$mods/badname/clash.dll" export-name 0x7FFFFFF0
mod badnames; python3 "$here/pe_field.py" "$mods/badnames/clash.dll" export-names 0xFFFFFF00
mod badinfo; python3 "$here/pe_field.py" "$mods/badinfo/clash.dll" export-rva:SA2ModInfo image-end-8
mod farinfo; python3 "$here/pe_field.py" "$mods/farinfo/clash.dll" export-rva:SA2ModInfo 0xFFFFFFF0
# Large files, sparse: never read whole.
mod big; truncate -s +1200M "$mods/big/clash.dll"
mod big2; truncate -s +1200M "$mods/big2/clash.dll"
mod linked
i686-w64-mingw32-objcopy --only-keep-debug "$mods/linked/clash.dll" "$mods/linked/clash.dbg"
i686-w64-mingw32-objcopy --strip-all --add-gnu-debuglink="$mods/linked/clash.dbg" "$mods/linked/clash.dll"
rm "$mods/linked/clash.dbg"; truncate -s 1500M "$mods/linked/clash.dbg"
# Names Windows cannot open, made on the Unix side; links back to the mods folder and above.
for name in 'a:b' 'what?' 'trail.' 'sp ' nul 'back\slash' "$(printf 'esc\033x')"; do mod "$name"; done
ln -s . "$mods/loop"; ln -s .. "$mods/up"
mkdir "$mods/noini"
mod 'ünï' 'umlaut mod'; mod 'モッド' 'katakana mod'

# run NAME [ENV...]: the main job on the mods folder, its output in $out/NAME.txt
run() {
    name=$1; shift
    status=0
    env "$@" wine "$hostsim" "$mods" --out "$out/$name" > "$out/$name.txt" 2> "$out/$name.err" || status=$?
    [ "$status" = 1 ] || fail "$name: exit status $status, not 1 (mods not loaded): $(tail -3 "$out/$name.txt")"
    grep -qi "unhandled exception\|bad_alloc\|terminate called" "$out/$name.txt" "$out/$name.err" &&
        fail "$name: $(grep -i 'unhandled\|bad_alloc\|terminate' "$out/$name.txt" "$out/$name.err" | head -2)"
    return 0
}
# has RUN TEXT: the output holds the line TEXT (fixed string, whole line).
has() { grep -qxF -- "$2" "$out/$1.txt" || fail "$1: the output lacks: $2"; }
# matches RUN PATTERN: the output holds a line matching the extended regular expression.
matches() { grep -qE -- "$2" "$out/$1.txt" || fail "$1: no line matches: $2"; }

run ansi
has ansi "  mods run: badinfo (not loaded), badname (not loaded), badnames (not loaded), big (generic script), big2 (generic script), farinfo (not loaded), linked (generic script), ünï (generic script)"
matches ansi "^  not loaded: .*badname/clash\.dll: the export directory's DLL name \(rva 0x7FFFFFF0\) is not a NUL-terminated text inside one of the image's sections$"
matches ansi "^  not loaded: .*badnames/clash\.dll: the export names array \(rva 0xFFFFFF00, 3 names\) lies outside the image's sections$"
matches ansi "^  not loaded: .*badinfo/clash\.dll: SA2ModInfo's address \(rva 0x[0-9A-F]+, 40 bytes\) lies outside the image's sections$"
matches ansi "^  not loaded: .*farinfo/clash\.dll: the address of export SA2ModInfo \(rva 0xFFFFFFF0\) lies outside the image \(0x[0-9A-F]+ bytes\)$"
has ansi "  same DLL in big and big2: the game's loader loads both, their Init runs twice and both run every frame, patching the same host code twice"
matches ansi "^  symbols not read: the debug file .*linked.clash\.dbg is 1500 MiB, over the 64 MiB the host reads whole to check it$"
has ansi "  umlaut mod  by : "
grep -q "Symbols not read: the debug file .*linked.clash\.dbg is 1500 MiB" "$out/ansi/report.html" ||
    fail "report.html does not say why linked's symbols were not read"
for reason in "a:b: Windows cannot open it: its name has ':', not allowed in a file name" \
              "what?: Windows cannot open it: its name has '?', not allowed in a file name" \
              "trail.: Windows cannot open it: its name ends in a dot, which Windows drops from a path it opens" \
              "sp : Windows cannot open it: its name ends in a space, which Windows drops from a path it opens" \
              "nul: Windows cannot open it: its name is the device name NUL: Windows opens the device, not the folder" \
              "back\\slash: Windows cannot open it: its name has '\\', not allowed in a file name" \
              "loop: a symbolic link back to the mods folder or a folder above it: a loop" \
              "up: a symbolic link back to the mods folder or a folder above it: a loop" \
              "noini: no mod.ini: the loader does not load it" \
              "モッド: its name has no form in the ANSI code page (1252), in which the loader hands Init its folder"; do
    has ansi "  skipped $reason"
done
matches ansi "^  skipped esc.*x: Windows cannot open it: its name has the control character 0x1B, not allowed in a file name$"

# In the Japanese code page the katakana folder runs and reads its mod.ini; the other has no form.
mkdir -p "$out/locale"
localedef -i ja_JP -f UTF-8 "$out/locale/ja_JP.UTF-8" 2>/dev/null || [ -d "$out/locale/ja_JP.UTF-8" ] ||
    fail "cannot compile the ja_JP.UTF-8 locale (package locales)"
run japanese LOCPATH="$out/locale" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
matches japanese "^  mods run: .*linked \(generic script\), モッド \(generic script\)$"
has japanese "  katakana mod  by : "
has japanese "  skipped ünï: its name has no form in the ANSI code page (932), in which the loader hands Init its folder"
# Words a modder acts on, in a mods folder of its own where nothing loads: an export missing
# (its name of another case is not it) named alone, a DLLFile that names no file, with the DLLs
# there are; and no heading without anything under it, in either report.
words=$out/words
# word FOLDER DLLFILE [EXPORT NEW]: a copy of the clash mod, its mod.ini naming DLLFILE.
word() {
    mkdir -p "$words/$1"; cp "$foreign/clash/clash.dll" "$words/$1/"
    printf 'Name=%s\nDLLFile=%s\n' "$1" "$2" > "$words/$1/mod.ini"
    [ $# -lt 4 ] || python3 "$here/pe_field.py" "$words/$1/clash.dll" "export-rename:$3" "$4"
}
word noinfo clash.dll SA2ModInfo sa2modinfo
word noinit clash.dll Init INIT
word neither clash.dll SA2ModInfo SA2MODINFO; python3 "$here/pe_field.py" "$words/neither/clash.dll" export-rename:Init init
word typo clsh.dll
cp "$words/typo/clash.dll" "$words/typo/Other.DLL"
status=0
wine "$hostsim" "$words" --out "$out/words-report" > "$out/words.txt" 2> "$out/words.err" || status=$?
[ "$status" = 1 ] || fail "words: exit status $status, not 1 (mods not loaded): $(tail -3 "$out/words.txt")"
for line in "noinfo/clash.dll: does not export SA2ModInfo; it exports sa2modinfo, but export names are matched with their case" \
            "noinit/clash.dll: does not export Init; it exports INIT, but export names are matched with their case" \
            "neither/clash.dll: exports neither SA2ModInfo nor Init; it exports SA2MODINFO, but export names are matched with their case; it exports init, but export names are matched with their case" \
            "typo/mod.ini: DLLFile names clsh.dll, a file that is not there; the DLLs in the folder are Other.DLL, clash.dll"; do
    grep -qxF -- "  not loaded: $words/$line" "$out/words.txt" || fail "words: the output lacks: not loaded: .../$line"
done
has words "== all mods in one host: none loaded =="
grep -qE "^== .*\(\) ==$|\(, " "$out/words.txt" && fail "words: an empty list in a heading: $(grep -E '\(\)|\(, ' "$out/words.txt")"
grep -q "combined script" "$out/words.txt" && fail "words: the combined script is headed with no script under it"
grep -q "combined play script" "$out/words-report/report.html" && fail "words: report.html heads the combined script with none"
grep -q "No mod could be loaded into one host" "$out/words-report/report.html" || fail "words: report.html does not say no mod was loaded together"
grep -q "The mods  loaded" "$out/words-report/report.html" && fail "words: report.html lists no mods as loaded together"
echo "loader inputs: every bad field named, large files not read whole, every folder not run listed with its reason"
