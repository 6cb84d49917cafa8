#!/bin/sh
# The main job on a mods folder as a player may have it: the three mods, foreign ones (one
# crashes in Init, one recurses without end, one never returns, one patches velmhaven's call
# site, one divides by zero in its third OnFrame and faults again when unloaded, one faults
# while it loads, one whose hook faults when host code calls it), foreign ones that end the
# process or leave something behind (ExitProcess in Init, TerminateProcess in OnFrame, an
# escaping exception, a C++ throw, a thread that faults 300 ms after Init, one that keeps writing
# a host byte, a leftover first vectored handler, filter and timer followed by a crashing mod, a
# mod that reserves all the address space), a backup copy of one, and a folder that is no mod.
# No mod is named: every folder with a mod.ini runs, the faults are caught and reported, the
# run goes on.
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
has "  mods run: velmhaven (velmhaven script), kestrun (kestrun script), velmorb (velmorb script), clash (generic script), clash_backup (generic script), crash (generic script), exit (generic script), frame (generic script), hang (generic script), hook (generic script), landwrite (generic script), loadfault (not loaded), raise (generic script), recurse (generic script), reserve (generic script), terminate (generic script), threadfault (generic script), threadwrite (generic script), throw (generic script), vectored (generic script), zcrash (generic script)"
has "  skipped notes: no mod.ini: the loader does not load it"
has "  same DLL in clash and clash_backup: the game's loader loads both, their Init runs twice and both run every frame, patching the same host code twice"
# Each fault named by the mod's own symbol, alone and again in the combined run.
for run in alone together; do
    grep -qE "^  fault, $run: crash: Init: access violation \(0xC0000005\) at crash Init\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the null write is not reported at crash's Init"
    grep -qE "^  fault, $run: recurse: Init: stack overflow \(0xC00000FD\) at recurse Deeper\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the endless recursion is not reported at recurse's Deeper"
    grep -qE "^  fault, $run: hang: Init: no return within 15000 ms \(0xE0000001\) at hang Init\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the Init that never returns is not reported"
    grep -qE "^  fault, $run: frame: unload: illegal instruction \(0xC000001D\) at frame DllMain@12\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the fault while unloading is not reported"
    grep -qE "^  fault, $run: loadfault: load: access violation \(0xC0000005\) at " "$out/stdout.txt" ||
        fail "$run: the fault while loading is not reported"
    grep -qE "^  fault, $run: hook: host ran host call at 0x54D3F4 in frame 1: access violation \(0xC0000005\) at hook CrashingHook\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the fault in the hook the host called is not reported"
    # What ends the process or leaves something behind is that mod's fault, and the run goes on.
    grep -qE "^  fault, $run: exit: Init: ended the process with status 0: the game would have closed \(0xE0000002\) at exit Init\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the ExitProcess in Init is not reported"
    grep -qE "^  fault, $run: terminate: OnFrame in frame 2: ended the process with status 0: the game would have closed \(0xE0000002\) at terminate OnFrame\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the TerminateProcess it looked up itself is not reported"
    grep -qE "^  fault, $run: raise: Init: C\+\+ exception no handler of its own caught \(0xE06D7363\) at raise Init\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the escaping RaiseException is not reported at raise's Init"
    grep -qE "^  fault, $run: throw: Init: called abort \(a C\+\+ exception no handler of its own caught ends there\): the game would have closed \(0xE0000003\) at throw " "$out/stdout.txt" ||
        fail "$run: the C++ throw leaving Init is not reported"
    # The thread faults while the mod is loaded, or is stopped at its unload when the run is over first.
    grep -qE "^  fault, $run: threadfault: (a thread it started in Init in frame [0-9]+: access violation \(0xC0000005\) at threadfault Later@4\+0x[0-9A-F]+|unload: the thread it left running \(from Init\) outlived its unload into the released image: ended \(0xE0000004\) at threadfault Later@4)$" "$out/stdout.txt" ||
        fail "$run: the thread that faults after Init is not reported"
    has "  fault, $run: threadwrite: unload: the thread it left running (from Init) outlived its unload into the released image: ended (0xE0000004) at threadwrite KeepWriting@4"
    for left in "vectored exception handler it left running (from Init) outlived its unload into the released image: removed (0xE0000004) at vectored ContinueEveryFault@4" \
                "unhandled-exception filter it left running (from Init) outlived its unload into the released image: removed (0xE0000004) at vectored Filter@4" \
                "timer it left running (from Init) outlived its unload into the released image: removed (0xE0000004) at vectored Tick@8"; do
        has "  fault, $run: vectored: unload: the $left"
    done
    # The null write after vectored's handler (which would continue it for ever) is the guard's.
    grep -qE "^  fault, $run: zcrash: Init: access violation \(0xC0000005\) at zcrash Init\+0x[0-9A-F]+$" "$out/stdout.txt" ||
        fail "$run: the crash after vectored's leftover handler is not reported"
done
# The unload check lists what was left and what the mod never released.
has "    thread mod KeepWriting@4 (from Init): still there at unload, leading into the released image: stopped (a fault)"
has "    vectored exception handler mod ContinueEveryFault@4 (from Init): still there at unload, leading into the released image: stopped (a fault)"
has "    timer mod Tick@8 (from Init): still there at unload, leading into the released image: stopped (a fault)"
grep -qE "^    memory never released: [0-9]+ blocks from VirtualAlloc, [0-9]+ bytes \(5[01][0-9] MB\) in all$" "$out/stdout.txt" ||
    fail "the address space reserve kept is not reported with its size"
grep -qE "^    VirtualAlloc refused [0-9]+ reservations: the mod held as much as the simulated host lets one mod hold \(512 MB\)$" "$out/stdout.txt" ||
    fail "the refused reservations are not reported"
# A host byte written while threadwrite's thread ran is not credited to the mod whose step it was.
grep -qE "^    0x1934B84, 1 bytes, written by .* \(or a thread of ([a-z_]+ or )*threadwrite( or [a-z_]+)*, which ran meanwhile: the writer cannot be told\):$" "$out/stdout.txt" ||
    fail "the host byte threadwrite's thread writes is credited to the steps' mods alone"
has "  fault, alone: frame: OnFrame in frame 3: integer division by zero (0xC0000094) at frame OnFrame+0x21"
# In the combined run its third OnFrame is frame 3 of the combined script as well.
has "  fault, together: frame: OnFrame in frame 3: integer division by zero (0xC0000094) at frame OnFrame+0x21"
verdict="  verdict: 34 faults in mod code (the game itself would have stopped there); 4 host fields written by more than one mod; 2 items the host reaches through pointers changed by more than one mod; exit status 5 (mod code faulted or did not return in time)"
has "$verdict"
[ "$(tail -n 1 "$out/stdout.txt")" = "$verdict" ] ||
    fail "the output does not end with the verdict: $(tail -n 1 "$out/stdout.txt")"
has "reports written: $out/report/report.txt and $out/report/report.html"
# The combined run went on after the faults: every mod's frames ran, and the clash with
# velmhaven's patch of 0x54CF9D was found in it.
has "== all mods in one host (velmhaven, kestrun, velmorb, clash, clash_backup, crash, exit, frame, hang, hook, landwrite, raise, recurse, reserve, terminate, threadfault, threadwrite, throw, vectored, zcrash) =="
has "    0x54CF9D garden redirected call, host code, 5 bytes, written by velmhaven, clash and clash_backup:"
has "        clash_backup (Init): call clash ClashTarget -> call clash_backup ClashTarget"
has "        the host is left with call clash_backup ClashTarget, clash_backup's write"
grep -qE "^        velmorb( or a thread of [a-z_ ]+)? \(OnFrame\): y=402 -> y=403.9$" "$out/stdout.txt" || fail "velmorb's camera write is not listed"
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
grep -qF "verdict: <a href=\"#faults\">34 faults" "$out/report/report.html" || fail "report.html lacks the verdict"
grep -qF "objLandTableHero.entries[0], 32 bytes, changed by velmhaven and landwrite:" "$out/report/report.html" ||
    fail "report.html lacks the land entry that velmhaven and landwrite both change"
grep -qF "thread mod KeepWriting@4 (from Init): still there at unload, leading into the released image: stopped (a fault)" \
    "$out/report/report.html" || fail "report.html lacks what threadwrite left running"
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
grep -q "^  not loaded: no folder nosuch in .*mods; its mod folders are velmhaven, kestrun, velmorb, clash, clash_backup, crash, .*, nodll, .*$" "$out/named.txt" ||
    fail "a name that is no folder is not said so: $(grep 'nosuch' "$out/named.txt")"
# It is not handed to the combined run either.
grep -q "nosuch.mod\.ini" "$out/named.txt" && fail "the folder that is not there was looked into: $(grep 'nosuch' "$out/named.txt")"
status=0
wine "$hostsim" "$out/no-such-mods" --out "$out/none" > "$out/none.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a missing mods folder: exit status $status, not 1"
[ "$(grep -c "no-such-mods does not exist" "$out/none.txt")" = 1 ] || fail "the missing mods folder is not said exactly once: $(cat "$out/none.txt")"
grep -q "verdict: the mods folder .*no-such-mods does not exist" "$out/none/report.txt" || fail "a missing mods folder: no report saying so"

wine "$hostsim" --help | grep -q "^  5 a mod faulted or did not return in time" || fail "--help does not list exit status 5"
echo "main job: every folder run or skipped, the faults and what mods leave behind caught alone and together, the run went on"
