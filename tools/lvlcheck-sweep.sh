#!/bin/sh
# Runs `lvltool check` on truncated and bit-flipped copies of the sample garden and fails if
# any run ends other than with exit 0 (sound), 1 (fault reported) or 4 (readable, but
# velmhaven would not install it, with the reason).
#   tools/lvlcheck-sweep.sh LVLTOOL [COUNT]
set -eu
tool=$1
count=${2:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

"$tool" sample "$work/sample.sa2blvl"
python3 - "$work" "$count" <<'PY'
import random, sys
work, count = sys.argv[1], int(sys.argv[2])
data = open(f"{work}/sample.sa2blvl", "rb").read()
rng = random.Random(1234)
for i in range(count):
    if i % 4 == 0:
        copy = data[: rng.randrange(len(data))]
    else:
        b = bytearray(data)
        for _ in range(1 + i % 3):
            bit = rng.randrange(len(b) * 8)
            b[bit // 8] ^= 1 << (bit % 8)
        copy = bytes(b)
    open(f"{work}/copy{i}.sa2blvl", "wb").write(copy)
PY

sound=0; faulty=0; refused=0; i=0
while [ "$i" -lt "$count" ]; do
    f="$work/copy$i.sa2blvl"
    set +e
    out=$("$tool" check "$f" 2>&1)
    rc=$?
    set -e
    case $rc in
        0) sound=$((sound + 1)) ;;
        1) faulty=$((faulty + 1))
           case $out in *": offset 0x"*) ;; *) echo "copy $i: fault without an offset: $out"; exit 1 ;; esac ;;
        4) refused=$((refused + 1))
           case $out in *": readable but velmhaven would not install it: "?*) ;; *) echo "copy $i: no reason: $out"; exit 1 ;; esac ;;
        *) echo "copy $i: lvltool check exited with $rc"; echo "$out"; cp "$f" /tmp/lvlcheck-crash.sa2blvl; exit 1 ;;
    esac
    i=$((i + 1))
done
echo "lvlcheck-sweep: $count copies, $sound sound, $faulty rejected with a message, $refused not installable, no crash"
