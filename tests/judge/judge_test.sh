#!/bin/sh
# The main job on a mods folder with the three mods and mods that end the process running
# them past every import the simulated host stands in for: in Init (after writing a report of
# their own into the reports folder), in OnFrame, while Windows loads the DLL, from a thread
# a while after Init returned; and one that takes the whole address space from the system.
# The judge runs no mod code: it names each ending, leaves only those mods out of the combined
# run, the three mods' sections read as in a clean run, the report is the judge's own, and the
# exit status is 5.
# With them, the foreign mods that the worker itself catches (ending the process through its
# imports, an escaping exception, a C++ throw, threads that fault or write after their step, a
# handler, filter and timer left behind, a crash after that handler, a reserve kept): each
# gives its finding too.
# Usage: judge_test.sh HOSTSIM_EXE STAGE JUDGE_MODS FOREIGN_MODS EXPECTED_CLEAN_REPORT OUT_DIR
set -eu
hostsim=$1; stage=$2; judged=$3; foreign=$4; clean=$5; out=$6
rm -rf "$out"; mkdir -p "$out/mods" "$out/report"
fail() { echo "FAIL: $*"; exit 1; }
cp -r "$stage"/velmhaven "$stage"/kestrun "$stage"/velmorb "$judged"/* "$out/mods/"
for mod in exit terminate raise throw threadfault threadwrite vectored zcrash reserve; do
    cp -r "$foreign/$mod" "$out/mods/"
done

status=0
JUDGE_TEST_OUT=$(winepath -w "$out/report" 2>/dev/null) \
    wine "$hostsim" "$out/mods" --out "$out/report" > "$out/stdout.txt" 2> "$out/stderr.txt" || status=$?
tr -d '\r' < "$out/stdout.txt" > "$out/stdout.lf"
[ "$status" = 5 ] || fail "exit status $status, not 5: $(tail -3 "$out/stdout.lf")"
has() { grep -qxF -- "$1" "$out/stdout.lf" || fail "the output lacks: $1"; }
has "  fault, alone: fakereport's Init ended the process with status 0: the game would have closed"
has "  fault, alone: ntexit's OnFrame in frame 2 ended the process with status 0: the game would have closed"
has "  fault, alone: loadexit's load ended the process with status 6: the game would have closed"
has "  fault, alone: reserveall's Init left the process without memory (under 64 MiB of address space free after it): the game would have closed"
has "  left out of the combined run: fakereport: its code ended the worker that ran it alone"
# The thread ends the combined run, which is the one long enough; alone, it is stopped at
# the mod's unload. Either way latethread is named (with the mods whose threads were alive).
grep -qE "^  fault, together: ([a-z]+ or )*latethread( or [a-z]+)*'s thread .*ended the process with status 9" "$out/stdout.lf" ||
    fail "the thread that ended the combined run is not named as latethread's"
grep -qE "^  fault, alone: latethread: unload: the thread it left running \(from Init\) outlived its unload" "$out/stdout.lf" ||
    fail "latethread's waiting thread is not stopped at its unload alone"
! grep -qE "^  left out of the combined run: (velmhaven|kestrun|velmorb):" "$out/stdout.lf" ||
    fail "one of the three mods was left out of the combined run: $(grep "left out" "$out/stdout.lf")"
for mod in exit terminate raise throw threadfault threadwrite vectored zcrash; do
    grep -qE "^  fault, (alone|together): $mod: " "$out/stdout.lf" || fail "$mod gives no finding"
done
grep -qE "^    memory never released: [0-9]+ blocks from VirtualAlloc" "$out/stdout.lf" || fail "reserve's kept blocks are not reported"
# The three mods' sections are what a clean run of them says.
section() { awk -v h="== $1 ==" '$0 == h {on = 1} on && /^== / && $0 != h {exit} on' "$2"; }
for mod in velmhaven kestrun velmorb; do
    section $mod "$clean" > "$out/$mod.clean"
    section $mod "$out/stdout.lf" > "$out/$mod.here"
    [ -s "$out/$mod.clean" ] || fail "no $mod section in $clean"
    diff -u "$out/$mod.clean" "$out/$mod.here" > "$out/$mod.diff" || fail "$mod's section differs from a clean run's: $(head -20 "$out/$mod.diff")"
done
# The report is the judge's, written after every worker ended: not the one exitcrt wrote.
verdict=$(tail -n 1 "$out/stdout.lf")
case "$verdict" in "  verdict: "*"exit status 5 (mod code faulted or did not return in time)") ;;
    *) fail "the output does not end with the verdict: $verdict" ;; esac
[ "$(tr -d '\r' < "$out/report/report.txt" | tail -n 1)" = "$verdict" ] || fail "report.txt does not end with the judge's verdict"
grep -q "</html>" "$out/report/report.html" || fail "report.html is not whole"
echo "judge: every ending named, every other mod reported"
