#!/bin/sh
# hostsim --compare on two identical builds and on a build of velmorb that lifts the camera
# more in its slowest speed band: exit status, and that the difference is exactly that. Then
# the build with one config.ini line added and a mod added: the mod said to be only in one
# set, the camera clash both sets have as one changed entry, velmorb's physics by character.
# Usage: compare_test.sh HOSTSIM_EXE DIST VARIANT_DIST FOREIGN_MODS OUT_DIR
set -eu
hostsim=$1; dist=$2; variant=$3; foreign=$4; out=$5
rm -rf "$out"; mkdir -p "$out"
fail() { echo "FAIL: $*"; exit 1; }
# closes NAME: the comparison ends with its count, which covers every entry it lists.
closes() {
    a=$(grep -c '^  - ' "$out/$1.txt" || true); b=$(grep -c '^  + ' "$out/$1.txt" || true)
    c=$(grep -c '^  ~ ' "$out/$1.txt" || true)
    n=$((a + b + c)); differences=differences; lines=lines; entries=entries
    [ "$n" = 1 ] && differences=difference; [ "$a" = 1 ] && lines=line; [ "$c" = 1 ] && entries=entry
    want="$n $differences: $a $lines only in A, $b only in B, $c changed $entries"
    [ "$(tail -n 1 "$out/$1.txt")" = "$want" ] || fail "$1: the comparison does not end with '$want': $(tail -n 1 "$out/$1.txt")"
}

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
closes lift
# Frame 5 is the first at a speed of the slowest band: 400 + 0.7 against 400 + 0.75.
grep -q '^  - frame 5: wrote 0x1DD00D8 HostCamera: y=400 -> y=400.7$' "$out/lift.txt" || fail "frame 5 of the first build is not listed"
grep -q '^  + frame 5: wrote 0x1DD00D8 HostCamera: y=400 -> y=400.75$' "$out/lift.txt" || fail "frame 5 of the second build is not listed"
# Nothing but the camera height differs: not Init, not the services, not other frames' effects.
other=$(grep '^  [-+] ' "$out/lift.txt" | grep -v 'HostCamera' || true)
[ -z "$other" ] || fail "lines other than the camera height differ: $(echo "$other" | head -3)"

status=0
wine "$hostsim" --compare "$dist" > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "--compare with one folder: exit status $status, not 2"
# B: one config.ini line added (Knuckles gets the physics of record 1) and a mod added.
mkdir -p "$out/a" "$out/b/tint"
cp -r "$dist/velmhaven" "$dist/kestrun" "$dist/velmorb" "$out/a/"
cp -r "$out/a/velmhaven" "$out/a/kestrun" "$out/a/velmorb" "$out/b/"
{ echo "Knuckles=shadow"; cat "$dist/velmorb/config.ini"; } > "$out/b/velmorb/config.ini"
cp "$foreign/clash/clash.dll" "$out/b/tint/"; printf 'Name=tint\nDLLFile=clash.dll\n' > "$out/b/tint/mod.ini"
# set NAME A B [MOD...]: the comparison of A and B, exit status 1.
set_compare() {
    name=$1; shift; status=0
    wine "$hostsim" --compare "$@" > "$out/$name.txt" 2> "$out/$name.err" || status=$?
    [ "$status" = 1 ] || fail "$name: exit status $status, not 1: $(tail -3 "$out/$name.txt")"
    closes "$name"
}
has() { grep -qxF -- "$2" "$out/$1.txt" || fail "$1: lacks the line: $2"; }
set_compare added "$out/a" "$out/b"
has added "only in B: tint"
has added "tint (only in B):"
has added "  + exports: Init, OnFrame, SA2ModInfo"
grep -q "^only in A" "$out/added.txt" && fail "added: a mod said to be only in A"
# The camera height both sets have kestrun and velmorb write, with other values in the longer
# combined script of B: one entry with both sides, no removal and addition.
has added "  ~ shared 0x1DD00D8 HostCamera.y, 4 bytes, in both with other values:"
grep -A2 -xF "  ~ shared 0x1DD00D8 HostCamera.y, 4 bytes, in both with other values:" "$out/added.txt" > "$out/camera.txt"
grep -qE "^      A: kestrun data y=[-0-9.]+ velmorb data y=[-0-9.]+$" "$out/camera.txt" || fail "added: the camera clash lacks side A: $(cat "$out/camera.txt")"
grep -qE "^      B: kestrun data y=[-0-9.]+ velmorb data y=[-0-9.]+$" "$out/camera.txt" || fail "added: the camera clash lacks side B: $(cat "$out/camera.txt")"
[ "$(sed -n 2p "$out/camera.txt")" != "$(sed -n 3p "$out/camera.txt" | sed 's/^      B/      A/')" ] ||
    fail "added: the camera clash's two sides are alike: $(cat "$out/camera.txt")"
grep -q '^  [-+] shared 0x1DD00D8 ' "$out/added.txt" && fail "added: the camera clash removed and added: $(grep '^  [-+] shared 0x1DD00D8' "$out/added.txt")"
# A clash only in B (tint patches velmhaven's call site) stays an addition.
grep -q '^  + shared 0x54CF9D garden redirected call, 5 bytes: velmhaven code .* tint code ' "$out/added.txt" ||
    fail "added: the clash only in B is not listed as added"
# velmorb's physics by the character's key and what velmorb-config says it gets.
grep -q '^  + Init: physics Knuckles (host entry 4), copy record 1 "shadow", line 1: word0=' "$out/added.txt" ||
    fail "added: Knuckles' physics entry is not named by character and record"
grep -q 'HostPhysicsTable' "$out/added.txt" && fail "added: physics named by the host table: $(grep -m1 HostPhysicsTable "$out/added.txt")"
# The other way round, and with a mod named that one set has no folder for.
set_compare removed "$out/b" "$out/a"
has removed "only in A: tint"
has removed "tint (only in A):"
set_compare named "$out/a" "$out/b" tint
has named "only in B: tint"
has named "  - loaded: none"
# Named by its symbols, as where both sets have it: the other set has no build to differ from.
has named "  + Init: service +4 SetCharacterStart(3, mod startRecord) record 0D$(printf ' 00%.0s' $(seq 43))"
grep -q "no folder\|could not load" "$out/named.txt" && fail "named: the mod missing from A is compared as a mod: $(grep -m1 'no folder\|could not load' "$out/named.txt")"
echo "compare: identical builds agree; the changed lift shows in $changed lines, nothing else; a mod in one set, a changed clash and physics by character named"
