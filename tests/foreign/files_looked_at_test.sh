#!/bin/sh
# The main job on a mod that looks at paths of its folder (GetFileAttributesA on a file,
# CreateFileW without access on a folder) and writes a file: the paths it looked at are files
# its Init read, each said as what it is; the file it wrote is not one.
# Usage: files_looked_at_test.sh HOSTSIM_EXE MODS OUT_DIR
set -eu
hostsim=$1; mods=$2; out=$3
rm -rf "$out"; mkdir -p "$out/mods"
fail() { echo "FAIL: $*"; exit 1; }
cp -r "$mods/look" "$out/mods/"
echo "notes" > "$out/mods/look/notes.txt"
mkdir "$out/mods/look/textures"
status=0
wine "$hostsim" "$out/mods" --out "$out/report" > "$out/stdout.txt" 2> "$out/stderr.txt" || status=$?
# Not a mod the main job knows: its files are listed, not judged.
[ "$status" = 0 ] || fail "exit status $status, not 0: $(tail -3 "$out/stdout.txt")"
printf '%s\n' "  files read by Init:" "    notes.txt: a file it did not open" "    textures: a folder" \
    "  Init changed host code: nothing" > "$out/want.txt"
grep -A3 -xF "  files read by Init:" "$out/stdout.txt" | cmp -s - "$out/want.txt" ||
    fail "the files read by Init are not the two looked at: $(grep -A3 -F "files read by Init" "$out/stdout.txt")"
[ -f "$out/mods/look/look.log" ] || fail "the mod did not write look.log: the test did not run as meant"
echo "files looked at: a file and a folder the mod looked at are files its Init read; the file it wrote is not"
