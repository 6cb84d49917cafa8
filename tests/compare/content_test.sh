#!/bin/sh
# hostsim --compare by what the host reaches and what the loader is handed, not by address:
# two gardens of 6 and 5 entries; builds of a foreign mod that differ only in an export, in
# the file pair of a substitution, or in the character of a start record; and the same build
# with and without its symbols, which must not differ by naming alone.
# Usage: content_test.sh HOSTSIM_EXE STAGE FOREIGN_SETS OUT_DIR
set -eu
hostsim=$1; stage=$2; sets=$3; out=$4
rm -rf "$out"; mkdir -p "$out/six" "$out/five" "$out/broken"
fail() { echo "FAIL: $*"; exit 1; }
for set in six five broken; do cp -r "$stage/velmhaven" "$out/$set/"; done
garden=velmhaven/Landtables/VelmGardenHero.sa2blvl
python3 - "$out/five/$garden" "$out/broken/$garden" <<'PY'
import struct, sys
for path, what in zip(sys.argv[1:], ('five', 'broken')):
    b = bytearray(open(path, 'rb').read())
    table = struct.unpack_from('<I', b, 8)[0]           # file offset of the land table
    assert struct.unpack_from('<h', b, table)[0] == 6
    if what == 'five':
        struct.pack_into('<h', b, table, 5)             # its entry count
    else:
        entries = struct.unpack_from('<I', b, table + 0x10)[0]
        struct.pack_into('<I', b, entries + 32 + 0x10, 0)   # entry 1 without its object
    open(path, 'wb').write(b)
PY

# compare NAME A B STATUS [MOD...]: the comparison of A and B, its exit status as given.
compare() {
    name=$1; a=$2; b=$3; want=$4; shift 4
    status=0
    wine "$hostsim" --compare "$a" "$b" "$@" > "$out/$name.txt" 2> "$out/$name.err" || status=$?
    [ "$status" = "$want" ] || fail "$name: exit status $status, not $want: $(tail -3 "$out/$name.txt")"
}
# has NAME LINE: the comparison lists LINE (whole line, fixed string).
has() { grep -qxF -- "$2" "$out/$1.txt" || fail "$1: lacks the line: $2"; }

compare garden-same "$out/six" "$out/six" 0 velmhaven
has garden-same "no differences: the host sees the same from both"
compare garden "$out/six" "$out/five" 1 velmhaven
grep -q '^  - host reaches land table: 6 entries, ' "$out/garden.txt" || fail "garden: the land table of 6 entries is not listed"
grep -q '^  + host reaches land table: 5 entries, ' "$out/garden.txt" || fail "garden: the land table of 5 entries is not listed"
grep -q '^  - host reaches land table entry 5: ' "$out/garden.txt" || fail "garden: entry 5, only in the first, is not listed"
# The files read, with what the mod made of them.
compare verdict "$out/six" "$out/broken" 1 velmhaven
grep -q '^  - Init: read Landtables.VelmGardenHero.sa2blvl, [0-9]* bytes: installed$' "$out/verdict.txt" ||
    fail "verdict: the installed garden is not listed"
grep -q '^  + Init: read Landtables.VelmGardenHero.sa2blvl, [0-9]* bytes: not installed: .*entry 1 has no object' "$out/verdict.txt" ||
    fail "verdict: the garden not installed is not listed"

compare exports "$sets/base" "$sets/exports" 1 clash
has exports "  - exports: Init, OnFrame, SA2ModInfo"
has exports "  + exports: Init, OnFrame, SA2ModInfo, Version"
compare substitute "$sets/base" "$sets/substitute" 1 clash
has substitute '  - Init: service +52 SubstituteFile("resource\gd_PC\clash_a.bin", "resource\gd_PC\clash_b.bin")'
has substitute '  + Init: service +52 SubstituteFile("resource\gd_PC\clash_a.bin", "resource\gd_PC\clash_c.bin")'
compare character "$sets/base" "$sets/character" 1 clash
grep -q '^  - Init: service +4 SetCharacterStart(3, ' "$out/character.txt" || fail "character: character 3 of the first is not listed"
grep -q '^  + Init: service +4 SetCharacterStart(4, ' "$out/character.txt" || fail "character: character 4 of the second is not listed"
# One side with symbols, one without: both named by offsets, alone and in the combined run.
compare naming "$sets/base" "$sets/stripped" 0 clash
has naming "no differences: the host sees the same from both"
grep -q 'startRecord' "$out/naming.txt" && fail "naming: a symbol is used where only one side has it"
# Where both sides have them, the start record is named by its symbol.
wine "$hostsim" "$sets/base" clash > "$out/base.txt" 2>&1 || true
grep -q 'SetCharacterStart(3, mod startRecord)' "$out/base.txt" || fail "the build with symbols does not name its start record"
echo "compare: gardens of 6 and 5 entries, a garden not installed, exports, a substitution's files and a start record's character differ; symbols alone do not"
