#!/bin/sh
# Runs a command with the project's Wine set-up: a prefix inside the build tree, quiet Wine,
# no installer prompts, and one persistent wineserver for the whole command.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
mkdir -p "$(dirname "$WINEPREFIX")"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "with-wine: initialising the Wine prefix (once)"
    # Wine's helper services outlive wineboot and would hold a pipe open: no output attached.
    setsid wineboot --init </dev/null >/dev/null 2>&1 || true
    wineserver -w
fi

started=""
# A persistent server saves every test program the Wine start-up.
setsid wineserver -p </dev/null >/dev/null 2>&1 && started=yes || true
cleanup() { if [ -n "$started" ]; then wineserver -k 2>/dev/null || true; fi; }
trap cleanup EXIT INT TERM

"$@"
