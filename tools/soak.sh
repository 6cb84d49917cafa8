#!/bin/sh
# Long soak in the simulated host: the soak test with many frames (default 1000000).
#   tools/soak.sh [FRAMES] [SEED]        (after make build)
# Prints the test's summary: frames, exact write checks, guard bytes, the mods' heap use.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
export SOAK_FRAMES=${1:-1000000}
[ $# -ge 2 ] && export SOAK_SEED=$2
exe=$root/build/win/bin/soak_tests.exe
[ -f "$exe" ] || { echo "no $exe (run make build)" >&2; exit 2; }
cd "$root"
tools/with-wine.sh sh tools/run-gtest.sh build/soak/soak_tests.xml wine "$exe" --gtest_brief=1
