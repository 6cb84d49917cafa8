#!/bin/sh
# Runs every benchmark (built by `make bench`) and prints their figures as one table.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mkdir -p build/bench-data/native build/bench-data/win
printf '%-22s %-7s %-24s %13s %13s %7s   %-15s   %-13s  %s\n' \
    benchmark build work "raw floor" full ratio "MB/s floor/full" allocations goal
build/bench/bin/landtable_bench --rows build/bench-data/native
# Wine ends lines with CR LF.
tools/with-wine.sh wine build/win/bin/landtable_bench.exe --rows build/bench-data/win | tr -d '\r'
tools/with-wine.sh wine build/win/bin/kestrun_onframe_bench.exe --rows | tr -d '\r'
tools/with-wine.sh wine build/win/bin/velmorb_onframe_bench.exe --rows | tr -d '\r'
# Peak heap of a load against the file's size, for the shapes that cost the reader memory.
printf '\n%-22s %-7s %-24s %13s %13s %9s   %19s   %s\n' \
    benchmark build work file "peak heap" peak/file "held after the load" "goal: the stated bound"
build/bench/bin/landtable_bench --memory build/bench-data/native
tools/with-wine.sh wine build/win/bin/landtable_bench.exe --memory build/bench-data/win | tr -d '\r'
