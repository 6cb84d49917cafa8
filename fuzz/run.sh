#!/bin/sh
# Fuzzes one target for a while, starting from its committed corpus and found-crash inputs.
#   fuzz/run.sh TARGET SECONDS [JOBS]      TARGET: landtable | ini | config | pe | modini
# JOBS > 1 runs libFuzzer's fork mode with that many workers, carrying on past crashes.
# The binary is build/native/bin/fuzz_TARGET (make build-native) unless FUZZ_BIN names one.
# Work files go to FUZZ_WORK/TARGET (default build/fuzz/TARGET): corpus/ grows there, crash
# inputs land in artifacts/, the log is log.txt. The committed corpus is never written.
# FUZZ_SEEDS names a folder of further seeds (the large files the build writes).
# An input that runs longer than the time limit (FUZZ_TIMEOUT, default 200 s) is a finding
# (timeout), as a crash is.
# Exit status: 0 when no crash was found.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
target=${1:?usage: fuzz/run.sh TARGET SECONDS [JOBS]}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS [JOBS]}
jobs=${3:-1}
bin=${FUZZ_BIN:-$root/build/native/bin/fuzz_$target}
work=${FUZZ_WORK:-$root/build/fuzz}/$target

case $target in landtable|ini|config|pe|modini) ;; *) echo "unknown target $target" >&2; exit 2 ;; esac
[ -x "$bin" ] || { echo "no fuzz binary $bin (run make build-native)" >&2; exit 2; }

rm -rf "$work/artifacts"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here/corpus/$target"/* "$work/corpus/" 2>/dev/null || true
[ -d "$here/regressions/$target" ] && cp "$here/regressions/$target"/* "$work/corpus/" 2>/dev/null || true
[ -n "${FUZZ_SEEDS:-}" ] && cp "$FUZZ_SEEDS"/* "$work/corpus/" 2>/dev/null || true
export TMPDIR="$work"

# Inputs of realistic size: land-table files and config files are MiB-scale. The time limit per
# input (FUZZ_TIMEOUT seconds) stays far above the slowest input of that size, even on a busy
# machine, so that only a hang or work that grows faster than the input is a finding.
max_len=1048576 timeout=${FUZZ_TIMEOUT:-200}
set -- -max_total_time="$seconds" -dict="$here/$target.dict" -artifact_prefix="$work/artifacts/" \
    -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1
if [ "$jobs" -gt 1 ]; then
    set -- "$@" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
fi
set +e
"$bin" "$@" "$work/corpus" >"$work/log.txt" 2>&1
rc=$?
set -e

crashes=$(find "$work/artifacts" -type f | wc -l)
# The last status line carries executions, coverage (cov: edges, ft: features) and corpus size.
status=$(grep -E '^#[0-9]+' "$work/log.txt" | tail -n 1)
echo "fuzz $target: ${seconds}s x $jobs, $status"
echo "fuzz $target: $crashes crash/timeout/oom inputs in $work/artifacts, log $work/log.txt"
if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    tail -n 40 "$work/log.txt"
    exit 1
fi
# libFuzzer's closing line (one process, or fork mode): without it the run stopped early.
if ! grep -qE '^(Done [0-9]+ runs|INFO: exiting: 0 )' "$work/log.txt"; then
    echo "fuzz $target: stopped before its end: no closing line in the log"
    tail -n 40 "$work/log.txt"
    exit 1
fi
