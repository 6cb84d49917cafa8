#!/bin/sh
# The main job on a mod that changes host code without its WriteProcessMemory import (a store
# after VirtualProtect while loading and in Init, a WriteProcessMemory got from GetProcAddress):
# each change is listed under the code changes of its step, decoded, and none as host data.
# Usage: code_route_test.sh HOSTSIM_EXE MODS OUT_DIR
set -eu
hostsim=$1; mods=$2; out=$3
rm -rf "$out"; mkdir -p "$out"
fail() { echo "FAIL: $*"; exit 1; }
status=0
wine "$hostsim" "$mods" --out "$out/report" > "$out/stdout.txt" 2> "$out/stderr.txt" || status=$?
[ "$status" = 0 ] || fail "exit status $status, not 0: $(tail -3 "$out/stdout.txt")"
# The lines of codestore's own section, up to the combined run.
sed -n '/^== codestore ==$/,/^== all mods/p' "$out/stdout.txt" > "$out/section.txt"
# in_order LINE...: the section holds these lines, one after the other.
in_order() {
    printf '%s\n' "$@" > "$out/want.txt"
    grep -A$(($# - 1)) -xF -- "$1" "$out/section.txt" | head -n $# | cmp -s - "$out/want.txt" ||
        fail "the section lacks, in this order: $(cat "$out/want.txt"); it has: $(cat "$out/section.txt")"
}
routed=" (not through its WriteProcessMemory import)"
in_order "  loading (static initialisation) changed host code:" \
         "    0x8FF000: 00 00 00 00 00 -> call mod LoadTarget$routed" \
         "  Init changed host code: " \
         "    0x54D03F garden redirected call: call 0x6F0000 (host routine 0x6F0000) -> jmp mod FetchedTarget" \
         "    0x54CFEE garden redirected call: call 0x6F0000 (host routine 0x6F0000) -> call mod StoredTarget$routed" \
         "    0x8FF000: call mod LoadTarget -> call mod StoredTarget$routed" \
         "  Init wrote host data: nothing"
grep -qxF "  unload changed host code: nothing" "$out/section.txt" || fail "the unload is said to change host code"
grep -qxF "  codestore wrote 15 host bytes" "$out/stdout.txt" || fail "the combined run does not count the 15 code bytes"
echo "code routes: stores after VirtualProtect and a fetched WriteProcessMemory are code changes of their steps"
