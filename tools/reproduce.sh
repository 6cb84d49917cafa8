#!/bin/sh
# Builds the release of the last commit twice, from two fresh clones in different paths, at
# different times, in other time zones and with other umasks, and compares every shipped file
# (DLLs, tools, debug files, archives, SHA256SUMS) byte for byte.
#   tools/reproduce.sh [WORK_DIR]      JOBS=6 by default; exit 0 when all files are the same.
# Uncommitted changes are not part of it: each clone builds the last commit.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d "${TMPDIR:-/tmp}/reproduce.XXXXXX")}
jobs=${JOBS:-6}
commit=$(git -C "$repo" rev-parse HEAD)
unset SOURCE_DATE_EPOCH
mkdir -p "$work"

build() {   # checkout path, time zone, umask
    echo "clone of $commit in $1: TZ=$2, umask $3, started $(date -u '+%H:%M:%S') UTC"
    git clone -q "$repo" "$1"
    git -C "$1" checkout -q --detach "$commit"
    if ! (cd "$1" && umask "$3" && TZ=$2 make release JOBS="$jobs") >"$1.log" 2>&1; then
        echo "the build in $1 failed; see $1.log"
        exit 1
    fi
}
first=$work/first
second=$work/second/a/longer/path/to/another/checkout
build "$first" UTC 022
sleep 5
build "$second" Pacific/Kiritimati 077

list() { (cd "$1" && find build/release build/win/stage build/win/symbols -type f | sort); }
list "$first" >"$work/files-first"
list "$second" >"$work/files-second"
differ=0
if ! diff "$work/files-first" "$work/files-second"; then
    echo "the two builds hold different files (above)"
    differ=1
fi
while read -r f; do
    if cmp -s "$first/$f" "$second/$f"; then verdict=same; else verdict=DIFFERENT; differ=$((differ + 1)); fi
    printf '%-9s %9s  %s\n' "$verdict" "$(wc -c <"$first/$f")" "$f"
done <"$work/files-first"
count=$(wc -l <"$work/files-first")
if [ "$differ" -eq 0 ]; then
    echo "reproducible: all $count files byte-identical in $first and $second"
else
    echo "NOT reproducible: $differ differences in $first and $second"
    exit 1
fi
