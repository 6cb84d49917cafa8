#!/bin/sh
# What `make run` and `make test` print last and the status they return, with stand-ins for
# the main job, ctest and Wine (make -o: their builds are taken as done). README.md quotes the
# closing lines of a failed run and a failed test: each must be what make prints, line number
# of the Makefile included.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in wine wineserver wineboot; do printf '#!/bin/sh\nexit 0\n' > "$fake/$tool"; done
# The stand-in main job exits with the status it is given and ends as the real one does.
cat > "$fake/hostsim" <<'HOSTSIM'
#!/bin/sh
echo "summary:"
echo "  verdict: stand-in; exit status $1"
exit "$1"
HOSTSIM
cat > "$fake/ctest" <<'CTEST'
#!/bin/sh
case "$2" in
  *one-failed) echo "97% tests passed, 1 tests failed out of 37"; exit 8;;
  *) echo "100% tests passed, 0 tests failed out of 19"; exit 0;;
esac
CTEST
chmod +x "$fake"/*
failures=0

# check NAME STATUS EXPECTED_LAST_LINES IN_README -- MAKE_ARGUMENTS...: make's output and status;
# IN_README yes: each expected line must stand in README.md as it is.
check() {
    name=$1; want_status=$2; want_last=$3; in_readme=$4; shift 5
    # The caller's make (make test runs this) would number make's messages: "make[2]: ***".
    out=$(cd "$root" && PATH="$fake:$PATH" WINEPREFIX="$fake/prefix" \
          env -u MAKELEVEL -u MAKEFLAGS -u MFLAGS make "$@" 2>&1)
    status=$?
    lines=$(printf '%s\n' "$want_last" | wc -l)
    last=$(printf '%s\n' "$out" | tail -n "$lines")
    if [ "$status" != "$want_status" ] || [ "$last" != "$want_last" ]; then
        echo "FAIL: $name: exit status $status, last lines:"
        printf '%s\n' "$last" | sed 's/^/  | /'
        echo "  expected status $want_status and:"
        printf '%s\n' "$want_last" | sed 's/^/  | /'
        failures=$((failures + 1))
    fi
    [ "$in_readme" = yes ] || return 0
    printf '%s\n' "$want_last" | while IFS= read -r line; do
        grep -qF -- "$line" "$root/README.md" || { echo "FAIL: $name: README.md does not show: $line"; exit 1; }
    done || failures=$((failures + 1))
}

run_line=$(grep -n '^run:' "$root/Makefile" | cut -d: -f1)
test_line=$(grep -n '^test:' "$root/Makefile" | cut -d: -f1)
check "make run, main job status 4" 2 "make run: the main job exited with status 4 (see the summary above)
make: *** [Makefile:$((run_line + 1)): run] Error 4" yes -- \
    -o build-mods run HOSTSIM="$fake/hostsim 4"
check "make run, main job status 0" 0 "  verdict: stand-in; exit status 0" no -- \
    -o build-mods run HOSTSIM="$fake/hostsim 0"
check "make test, one failed" 2 "make test: 55 passed, 1 failed
make: *** [Makefile:$((test_line + 1)): test] Error 1" yes -- \
    -o build -o build-native test JOBS=2 WIN="$fake/one-failed" NATIVE="$fake/all-passed"
check "make test, all passed" 0 "make test: 38 passed, 0 failed" no -- \
    -o build -o build-native test JOBS=2 WIN="$fake/all-passed" NATIVE="$fake/all-passed"
[ "$failures" = 0 ] || exit 1
echo "make_lines_test: every case gave its last lines and exit status"
