#!/bin/sh
# The main job on a mods folder as a player may have it: the three mods, foreign ones (one
# crashes in Init, one recurses without end, one never returns, one patches velmhaven's call
# site, one divides by zero in its third OnFrame and faults again when unloaded, one faults
# while it loads, one whose hook faults when host code calls it), a backup copy of one, and a folder that is no mod. No mod is named: every
# folder with a mod.ini runs, the faults are caught and reported, the run goes on.
# Usage: main_job_test.sh HOSTSIM_EXE STAGE FOREIGN_MODS OUT_DIR
set -eu
hostsim=$1; stage=$2; foreign=$3; out=$4
rm -rf "$out"; mkdir -p "$out/mods/notes" "$out/report"
fail() { echo "FAIL: $*"; exit 1; }
cp -r "$stage"/velmhaven "$stage"/kestrun "$stage"/velmorb "$foreign"/* "$out/mods/"
cp -r "$out/mods/clash" "$out/mods/clash_backup"
echo "notes of mine" > "$out/mods/notes/notes.txt"
# Reports of an earlier run must not stand in for this one's.
echo stale > "$out/report/report.txt"; echo stale > "$out/report/report.html"

status=0
wine "$hostsim" "$out/mods" --out "$out/report" > "$out/stdout.txt" 2> "$out/stderr.txt" || status=$?
[ "$status" = 5 ] || fail "exit status $status, not 5 (a mod faulted): $(tail -3 "$out/stdout.txt")"
# has TEXT: the output holds the line TEXT (fixed string, whole line).
has() { grep -qxF -- "$1" "$out/stdout.txt" || fail "the output lacks: $1"; }
has "  mods run: velmhaven (velmhaven script), kestrun (kestrun script), velmorb (velmorb script), clash (generic script), clash_backup (generic script), crash (generic script), frame (generic script), hang (generic script), hook (generic script), landwrite (generic script), loadfault (not loaded), recurse (generic script)"
has "  skipped notes: no mod.ini: the loader does not load it"
has "  same DLL in clash and clash_backup: the game's loader loads both, their Init runs twice and both run every frame, patching the same host code twice"
# Each fault named by the mod's own symbol, alone and again in the combined run.
for run in alone together; do
    grep -qE "^  fault, $run: crash: Init: access violation \(0xC0000005\) at crash Init\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the null write is not reported at crash's Init"
    grep -qE "^  fault, $run: recurse: Init: stack overflow \(0xC00000FD\) at recurse Deeper\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the endless recursion is not reported at recurse's Deeper"
    grep -qE "^  fault, $run: hang: Init: no return within 3000 ms \(0xE0000001\) at hang Init\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the Init that never returns is not reported"
    grep -qE "^  fault, $run: frame: unload: illegal instruction \(0xC000001D\) at frame DllMain@12\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the fault while unloading is not reported"
    grep -qE "^  fault, $run: loadfault: load: access violation \(0xC0000005\) at " "$out/stdout.txt" ||
        fail "$run: the fault while loading is not reported"
    grep -qE "^  fault, $run: hook: host ran host call at 0x54D3F4 in frame 1: access violation \(0xC0000005\) at hook CrashingHook\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the fault in the hook the host called is not reported"
done
has "  fault, alone: frame: OnFrame in frame 3: integer division by zero (0xC0000094) at frame OnFrame+0x21"
# In the combined run its third OnFrame is frame 3 of the combined script as well.
has "  fault, together: frame: OnFrame in frame 3: integer division by zero (0xC0000094) at frame OnFrame+0x21"
has "  verdict: 14 faults in mod code (the game itself would have stopped there); 3 host fields written by more than one mod; 2 items the host reaches through pointers changed by more than one mod; exit status 5 (mod code faulted or did not return in time)"
[ "$(tail -n 1 "$out/stdout.txt")" = "  verdict: 14 faults in mod code (the game itself would have stopped there); 3 host fields written by more than one mod; 2 items the host reaches through pointers changed by more than one mod; exit status 5 (mod code faulted or did not return in time)" ] ||
    fail "the output does not end with the verdict: $(tail -n 1 "$out/stdout.txt")"
has "reports written: $out/report/report.txt and $out/report/report.html"
# The combined run went on after the faults: every mod's frames ran, and the clash with
# velmhaven's patch of 0x54CF9D was found in it.
has "== all mods in one host (velmhaven, kestrun, velmorb, clash, clash_backup, crash, frame, hang, hook, landwrite, recurse) =="
has "    0x54CF9D garden redirected call, host code, 5 bytes, written by velmhaven, clash and clash_backup:"
has "        clash_backup (Init): call clash ClashTarget -> call clash_backup ClashTarget"
has "        the host is left with call clash_backup ClashTarget, clash_backup's write"
has "        velmorb (OnFrame): y=402 -> y=403.9"
# What the host reaches through pointers outside its image, by content: landwrite changed the
# entry velmhaven installed, and clash hands the loader a start record for a character velmorb
# handed one for (the loader keeps one per character).
has "  conflicts in what the host reaches through pointers outside its image: 2 items changed by more than one mod"
has "    objLandTableHero.entries[0], 32 bytes, changed by velmhaven and landwrite:"
has "      landwrite (Init): +0x1F, 1 byte: 80 -> 00"
has "      until unload the host is left with +0x1F, 1 byte: 00, landwrite's change"
grep -qE "^    the loader's SetCharacterStart record of character 3, 44 bytes, changed by velmorb, clash( and clash_backup)?:$" "$out/stdout.txt" ||
    fail "the start record of character 3 that velmorb and clash both hand the loader is not a conflict"
grep -qE "^      clash \(Init\): \+0x0, 44 bytes: .* -> 0D( 00){43}$" "$out/stdout.txt" ||
    fail "clash's start record (stage 13) does not replace velmorb's for character 3"
has "    frames 63-64 (2 frames, each), generic script: title screen (mode 2)"
# The reports hold what the output says, the faults in them; Wine's debugger wrote nothing.
cmp -s "$out/report/report.txt" "$out/stdout.txt" 2>/dev/null && fail "report.txt holds the progress lines too"
grep -q "^  FAULT crash: Init: access violation" "$out/report/report.txt" || fail "report.txt lacks the fault"
grep -q "verdict: 14 faults" "$out/report/report.html" || fail "report.html lacks the verdict"
grep -qF "objLandTableHero.entries[0], 32 bytes, changed by velmhaven and landwrite:" "$out/report/report.html" ||
    fail "report.html lacks the land entry that velmhaven and landwrite both change"
grep -qi "unhandled exception\|wine: unhandled\|backtrace" "$out/stdout.txt" "$out/stderr.txt" &&
    fail "Wine's debugger wrote: $(grep -i 'unhandled' "$out/stderr.txt" | head -2)"

# Named folders only; a missing DLL; a name that is no folder; a mods folder that does not
# exist, said once.
mkdir -p "$out/mods/nodll" && printf 'Name=gone\nDLLFile=gone.dll\n' > "$out/mods/nodll/mod.ini"
status=0
wine "$hostsim" "$out/mods" crash recurse nodll nosuch > "$out/named.txt" 2>&1 || status=$?
[ "$status" = 5 ] || fail "crash recurse nodll nosuch: exit status $status, not 5"
grep -q "^  mods run: crash (generic script), recurse (generic script), nodll (not loaded), nosuch (not loaded)$" "$out/named.txt" ||
    fail "crash recurse nodll nosuch: $(grep 'mods run' "$out/named.txt")"
grep -q "^  not loaded: .*nodll.mod\.ini: DLLFile names gone\.dll, a file that is not there; the folder holds no DLL$" "$out/named.txt" ||
    fail "a missing DLL is not said to be missing: $(grep 'not loaded' "$out/named.txt")"
grep -q "^  not loaded: no folder nosuch in .*mods; its mod folders are velmhaven, kestrun, velmorb, clash, clash_backup, crash, frame, hang, hook, landwrite, loadfault, nodll, recurse$" "$out/named.txt" ||
    fail "a name that is no folder is not said so: $(grep 'nosuch' "$out/named.txt")"
# It is not handed to the combined run either.
grep -q "nosuch.mod\.ini" "$out/named.txt" && fail "the folder that is not there was looked into: $(grep 'nosuch' "$out/named.txt")"
status=0
wine "$hostsim" "$out/no-such-mods" --out "$out/none" > "$out/none.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a missing mods folder: exit status $status, not 1"
[ "$(grep -c "no-such-mods does not exist" "$out/none.txt")" = 1 ] || fail "the missing mods folder is not said exactly once: $(cat "$out/none.txt")"
grep -q "verdict: the mods folder .*no-such-mods does not exist" "$out/none/report.txt" || fail "a missing mods folder: no report saying so"

wine "$hostsim" --help | grep -q "^  5 a mod faulted or did not return in time" || fail "--help does not list exit status 5"
echo "main job: every folder run or skipped, three faults caught alone and together, the run went on"
