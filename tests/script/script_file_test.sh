#!/bin/sh
# hostsim.exe with play script files: the main job over our three mods playing a small script
# of ours; velmorb playing its own script as --print-script prints it, frame for frame the run
# its profile's script gives; bad files refused with the line and what is wrong, exit status 2,
# and nothing run or written.
# Usage: script_file_test.sh HOSTSIM_EXE STAGE OUT_DIR
set -eu
hostsim=$1; stage=$2; out=$3
rm -rf "$out"; mkdir -p "$out"
cd "$out"
fail() { echo "FAIL: $*"; exit 1; }

# The main job with a script of three lines.
cat > small.script <<'SCRIPT'
# a script of my own
frames 1-2: label="title" mode=2
frames 3-5: label="stage 31, running" stage=31 present=yes pos=0,100,0 speed=12 camera=0,120,0   # placed once each frame
frame 6: label="two players" stage=31 present=yes speed=12 p2.present=yes p2.speed=3
frame 7: mode=2
SCRIPT
status=0
wine "$hostsim" "$stage" --out report --script small.script > run.txt 2> run.err || status=$?
[ "$status" = 0 ] || fail "the main job with small.script: exit status $status: $(tail -3 run.txt)"
has() { grep -qxF -- "$1" "$2" || fail "$2 lacks: $1"; }
has "  mods run: velmhaven (script: small.script), kestrun (script: small.script), velmorb (script: small.script)" run.txt
for mod in velmhaven kestrun velmorb; do
    has "  script: small.script (--script), in place of $mod's own" run.txt
done
has "  the combined script (script: small.script):" run.txt
has "    frames 1-2 (2 frames, each), script: small.script: title" run.txt
has "    frames 3-5 (3 frames, each), script: small.script: stage 31, running" run.txt
has "    frame 6, script: small.script: two players" run.txt
has "    frame 7, script: small.script: script line 5" run.txt   # no label: named by its line
# Each mod alone played the six frames, not its own script's.
[ "$(grep -c '^    frame 6, two players:' run.txt)" = 3 ] || fail "not every mod alone played frame 6 of small.script"
grep -q "stage 42" run.txt && fail "kestrun's own script was played"
has "  mods run: velmhaven (script: small.script), kestrun (script: small.script), velmorb (script: small.script)" report/report.txt
grep -qF "It played the script small.script (--script) in place of its own." report/report.html || fail "report.html does not say which script was played"

# velmorb's script as printed, played by velmorb: the same run as with its profile's script.
wine "$hostsim" --print-script velmorb > velmorb.script
wine "$hostsim" "$stage" velmorb > own.txt
wine "$hostsim" "$stage" --script velmorb.script velmorb > printed.txt
sed -n '/^== velmorb ==/,/^== all mods/p' own.txt | grep -v "^  script: " > own.section
sed -n '/^== velmorb ==/,/^== all mods/p' printed.txt | grep -v "^  script: " > printed.section
[ "$(wc -l < own.section)" -gt 20 ] || fail "no velmorb section in the run with its own script"
cmp -s own.section printed.section || fail "velmorb playing its printed script differs: $(diff own.section printed.section | head -5)"

# Bad files: the first wrong line named, exit status 2, no worker started and no report written.
check_refused() {   # FILE MESSAGE
    rm -rf refused; status=0
    wine "$hostsim" "$stage" --out refused --script "$1" > refused.txt 2> refused.err || status=$?
    [ "$status" = 2 ] || fail "$1: exit status $status, not 2"
    [ "$(tr -d '\r' < refused.err)" = "hostsim: $2" ] || fail "$1: said $(cat refused.err), not: hostsim: $2"
    [ ! -s refused.txt ] || fail "$1: printed $(head -2 refused.txt)"
    [ ! -e refused ] || fail "$1: reports were written"
}
printf 'frames 1-2: mode=2\n# here\nframe 3: stage=31\nframe 4: stage=31 spede=10\n' > typo.script
check_refused typo.script 'typo.script: line 4: unknown field "spede"; did you mean "speed"?'
printf 'frames 1-6: stage=31\nframes 5-8: stage=30\n' > overlap.script
check_refused overlap.script 'overlap.script: line 2: frames 5-8: the frames above already end at frame 6 (frames go in order, each once)'
printf 'frames 1-2: speed=fast\n' > number.script
check_refused number.script 'number.script: line 1: speed: "fast" is not a number'
printf '# nothing\n' > empty.script
check_refused empty.script 'empty.script: no frames: a script has lines "frame N: ..." or "frames FIRST-LAST: ..."'
check_refused nosuch.script 'nosuch.script: no such file'
mkdir -p folder.script
check_refused folder.script 'folder.script: no such file'

# --print-script of a name that is none, and --script without its file.
status=0; wine "$hostsim" --print-script tint > /dev/null 2> name.err || status=$?
[ "$status" = 2 ] || fail "--print-script tint: exit status $status"
[ "$(tr -d '\r' < name.err)" = "hostsim: no built-in script tint (the scripts: generic, velmhaven, kestrun, velmorb)" ] ||
    fail "--print-script tint said: $(cat name.err)"
status=0; wine "$hostsim" "$stage" --script > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "--script without a file: exit status $status"
echo "script files: a script of ours played, a printed one played as its profile's, bad ones refused"
