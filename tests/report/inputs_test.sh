#!/bin/sh
# A modder edits copies of the mods' files and reruns the main job on the copy: each change
# must show in the report, and the exit status must tell a file the mod could not use.
# Usage: inputs_test.sh HOSTSIM_EXE MODS OUT_DIR
set -eu
hostsim=$1; mods=$2; out=$3
rm -rf "$out"; mkdir -p "$out"
fail() { echo "FAIL: $*"; exit 1; }
garden=velmhaven/Landtables/VelmGardenHero.sa2blvl

# copy NAME MOD: a mods folder holding a copy of MOD, at $out/NAME.
copy() { mkdir -p "$out/$1" && cp -r "$mods/$2" "$out/$1/"; }

# run NAME MOD EXPECTED_STATUS: the main job on that copy, for that mod alone.
run() {
    status=0
    wine "$hostsim" "$out/$1" --out "$out/$1/report" "$2" > "$out/$1/report.txt" 2> "$out/$1/stderr.txt" || status=$?
    [ "$status" = "$3" ] || fail "$1: exit status $status, not $3: $(tail -3 "$out/$1/stderr.txt")"
    grep -q "^reports written: " "$out/$1/report.txt" || fail "$1: the main job stopped before its end"
}

# has NAME TEXT: the copy's text report holds TEXT.
has() { grep -qF -- "$2" "$out/$1/report.txt" || fail "$1: report lacks: $2"; }

# edit FILE no-object N | cut N: the garden file with entry N's object field cleared, or cut short.
edit() {
    python3 - "$@" <<'PY'
import struct, sys
path, what, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
b = bytearray(open(path, 'rb').read())
if what == 'no-object':
    table = struct.unpack_from('<I', b, 8)[0]            # file offset of the land table
    entries = struct.unpack_from('<I', b, table + 0x10)[0]
    struct.pack_into('<I', b, entries + 32 * n + 0x10, 0)
else:
    b = b[:n]
open(path, 'wb').write(b)
PY
}

copy no-object velmhaven
edit "$out/no-object/$garden" no-object 1
run no-object velmhaven 4
has no-object "Landtables\\VelmGardenHero.sa2blvl, $(wc -c < "$out/no-object/$garden") bytes: not installed: readable but velmhaven would not install it: entry 1 has no object; the garden needs objects in entries 0 to 3"
grep -q "^  not used: velmhaven Landtables.VelmGardenHero.sa2blvl: not installed" "$out/no-object/report.txt" ||
    fail "no-object: the summary does not name the file not used"

copy damaged velmhaven
edit "$out/damaged/$garden" cut 100
run damaged velmhaven 4
has damaged "Landtables\\VelmGardenHero.sa2blvl, 100 bytes: not installed: offset 0xC: header: the chunk-list offset"

copy no-garden velmhaven
rm "$out/no-garden/$garden"
run no-garden velmhaven 4
has no-garden "Landtables\\VelmGardenHero.sa2blvl: not found; not installed: cannot open the file"

# not_a_file NAME KIND: make PATH (a file of a copy) into what KIND names instead of a file.
not_a_file() {
    rm "$1"
    case $2 in
        folder) mkdir "$1" ;;
        fifo) mkfifo "$1" ;;
        device) ln -s /dev/zero "$1" ;;
    esac
}

# The garden file replaced by what is not a file: velmhaven refuses it before opening, and the
# refused path is a file Init read, judged in lvltool's words, not used.
for case in "folder:a folder" "fifo:a pipe (FIFO)" "device:a device"; do
    kind=${case%%:*}; noun=${case#*:}
    copy "garden-$kind" velmhaven
    not_a_file "$out/garden-$kind/$garden" "$kind"
    run "garden-$kind" velmhaven 4
    has "garden-$kind" "Landtables\\VelmGardenHero.sa2blvl: $noun; not installed: is $noun, not a land-table file"
    has "garden-$kind" "  not used: velmhaven Landtables\\VelmGardenHero.sa2blvl: not installed: is $noun, not a land-table file"
done

# config.ini replaced the same way: velmorb refuses it, in velmorb-config's words; its run with
# an example config.ini still runs over a copy without it.
for case in "folder:a folder:it is a folder, not a file" "fifo:a pipe (FIFO):it is a pipe (FIFO), not a file"; do
    kind=${case%%:*}; rest=${case#*:}; noun=${rest%%:*}; why=${rest#*:}
    copy "config-$kind" velmorb
    not_a_file "$out/config-$kind/velmorb/config.ini" "$kind"
    run "config-$kind" velmorb 4
    has "config-$kind" "    config.ini: $noun; config.ini: cannot open the file: $why (velmorb then changes no physics entry)"
    has "config-$kind" "  not used: velmorb config.ini: config.ini: cannot open the file: $why"
    has "config-$kind" "      config.ini, 170 bytes: velmorb-config check: 3 warnings:"
done

# The garden as built: installed, with what the file says of itself.
copy sound velmhaven
run sound velmhaven 0
has sound "Landtables\\VelmGardenHero.sa2blvl, $(wc -c < "$out/sound/$garden") bytes: installed"
has sound "format SA2BLVL, entries 6, author \"The velmhaven developers\""

copy config velmorb
printf 'Unused=unused2\nMetalSonic=unused3\nSonic=shdow\n' >> "$out/config/velmorb/config.ini"
run config velmorb 4
has config "config.ini, $(wc -c < "$out/config/velmorb/config.ini") bytes: velmorb-config check: 1 warning:"
has config "names no physics source, so Sonic keeps the game's physics: did you mean \"shadow\"?"
has config "physics with the config.ini that was read ($(wc -c < "$out/config/velmorb/config.ini") bytes):"
has config "11 Unused          copy record 17 \"unused2\", line"
has config "12 MetalSonic      copy record 18 \"unused3\", line"
grep -qF 'copy record 17 &quot;unused2&quot;' "$out/config/report/report.html" || fail "config: the page does not name record 17"

# The shipped config.ini with its sample lines made entries: each gives a character its own
# physics, which is what velmorb does anyway, so the file is fine as written.
copy samples velmorb
sed -i 's/^; \([A-Za-z]*=[a-z]*\)$/\1/' "$out/samples/velmorb/config.ini"
[ "$(grep -c '^[A-Za-z]*=[a-z]*$' "$out/samples/velmorb/config.ini")" = 17 ] || fail "samples: the 17 sample lines not found"
run samples velmorb 0
has samples "config.ini, $(wc -c < "$out/samples/velmorb/config.ini") bytes: velmorb-config check: no warnings"
has samples "17 notes:"
has samples "line 26: Sonic=sonic: Sonic keeps the game's own physics; the line changes nothing"

copy no-config velmorb
rm "$out/no-config/velmorb/config.ini"
run no-config velmorb 0
has no-config "config.ini: not found; velmorb changes no physics entry"
has no-config "physics with no config.ini:"
has no-config "0  Sonic           keep the game's physics; host entry unchanged"
# Links in velmorb's folder, to a folder over the copy limit (a sparse 1 GB file) and to the
# folders above it, a FIFO and a device link: its run with an example config.ini copies none of
# them, runs, and leaves no copy in Wine's temporary folder (found by a file only this copy has).
copy links velmorb
mkdir -p "$out/large" "$out/links/velmorb/sub"
truncate -s 1G "$out/large/sparse.bin"
ln -s "$out/large" "$out/links/velmorb/large"
ln -s .. "$out/links/velmorb/up"
ln -s ../.. "$out/links/velmorb/sub/upup"
mkfifo "$out/links/velmorb/sub/fifo"
ln -s /dev/zero "$out/links/velmorb/zero"
marker="copy-marker-$$"
echo "only in this test's folder" > "$out/links/velmorb/sub/$marker"
temp=$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')")
[ -d "$temp" ] || fail "links: Wine's temporary folder $temp not found"
# A copy left by a process that ended inside its variant run (no process has this id).
ended="$temp/hostsim_4000000000_0"
mkdir -p "$ended/velmorb/sub" && echo left > "$ended/velmorb/sub/$marker"
run links velmorb 0
[ ! -e "$ended" ] || fail "links: the copy of a process that ended was not removed"
for left in "large: a link, not followed" "sub\\fifo: not a file (a FIFO or a device)" "sub\\upup: a link, not followed" \
            "up: a link, not followed" "zero: a link, not followed"; do
    has links "    left out of the copy: $left"
done
has links "      config.ini, 170 bytes: velmorb-config check: 3 warnings:"
left=$(find "$temp" -maxdepth 4 -name "$marker" 2>/dev/null)
[ -z "$left" ] || fail "links: the variant's copy was left in Wine's temporary folder: $left"

# A folder over the limit cannot be copied: the variant is not run, and that is a finding.
copy over velmorb
truncate -s 65M "$out/over/velmorb/large.bin"
run over velmorb 1
has over "    could not run: cannot copy the mod folder: the mod folder holds more than 64 MiB of files (links not followed)"
has over "  variant not run: velmorb with an example config.ini (host table filled with A5 first): cannot copy the mod folder"
has over "verdict: 1 variant run(s) not run; "
echo "inputs: each edited copy shows in its report, and the exit status tells the unused ones"
