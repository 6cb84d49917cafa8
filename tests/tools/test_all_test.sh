#!/bin/sh
# tools/test-all.sh, the runner behind make test, with stand-ins for ctest and Wine: both suites
# run whatever the first gives, the last line counts both, and the exit status says whether
# anything failed.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in wine wineserver wineboot; do printf '#!/bin/sh\nexit 0\n' > "$fake/$tool"; done
# The stand-in ctest answers by the name of the build folder it is given.
cat > "$fake/ctest" <<'CTEST'
#!/bin/sh
case "$2" in
  *two-failed) echo "95% tests passed, 2 tests failed out of 40"; exit 8;;
  *one-failed) echo "94% tests passed, 1 tests failed out of 17"; exit 8;;
  *no-summary) echo "Segmentation fault"; exit 139;;
  *status-only) echo "100% tests passed, 0 tests failed out of 5"; exit 8;;
  *) echo "100% tests passed, 0 tests failed out of 19"; exit 0;;
esac
CTEST
chmod +x "$fake"/*
failures=0
# check WIN NATIVE STATUS LAST_LINE
check() {
    out=$(PATH="$fake:$PATH" WINEPREFIX="$fake/prefix" sh "$root/tools/test-all.sh" 2 "$fake/$1" "$fake/$2" 2>&1)
    status=$?
    last=$(echo "$out" | tail -n 1)
    if [ "$status" != "$3" ] || [ "$last" != "$4" ]; then
        echo "FAIL: $1 then $2: exit status $status, last line '$last'; expected $3, '$4'"
        echo "$out" | sed 's/^/  | /'
        failures=$((failures + 1))
    fi
    echo "$out" | grep -q "tests failed out of" || { echo "FAIL: $1 then $2: ctest's summaries not shown"; failures=$((failures + 1)); }
}
check all-passed all-passed 0 "make test: 38 passed, 0 failed"
check two-failed all-passed 1 "make test: 57 passed, 2 failed"
check all-passed one-failed 1 "make test: 35 passed, 1 failed"
check two-failed one-failed 1 "make test: 54 passed, 3 failed"
check no-summary all-passed 1 "make test: 19 passed, 1 failed"
check all-passed status-only 1 "make test: 23 passed, 1 failed"
[ "$failures" = 0 ] || exit 1
echo "test_all_test: every case gave its last line and exit status"
