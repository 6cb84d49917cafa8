#!/bin/sh
# Runs a command with the project's Wine set-up: a prefix inside the build tree, quiet Wine,
# no installer prompts, and one persistent wineserver while any such command runs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
mkdir -p "$WINEPREFIX"
users="$WINEPREFIX/.with-wine-users"

# Counts the commands using the prefix; the last one out stops the server.
enter() {
    (flock 9; n=$(cat "$users" 2>/dev/null || echo 0); echo $((n + 1)) > "$users") 9>"$users.lock"
}
leave() {
    (flock 9; n=$(cat "$users" 2>/dev/null || echo 1); n=$((n - 1)); [ "$n" -lt 0 ] && n=0
     echo "$n" > "$users"
     if [ "$n" -eq 0 ]; then wineserver -k 2>/dev/null || true; fi) 9>"$users.lock"
}

(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "with-wine: initialising the Wine prefix (once)" >&2
        # Wine's helper services outlive wineboot and would hold a pipe open: no output attached.
        setsid wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
        wineserver -w 9>&- || true
    fi
    # A persistent server spares every test program the Wine start-up; a second start
    # while one runs just fails, which is fine.
    setsid wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
    # Start Wine's helper services now, with no output attached: started by the first test
    # program instead, they would inherit its output and hold a runner's pipe open.
    setsid wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$WINEPREFIX/.with-wine-init.lock"

enter
trap leave EXIT
trap 'exit 130' INT TERM
"$@"
