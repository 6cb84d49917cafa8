#!/usr/bin/env python3
"""ship_binary.py --objcopy OBJCOPY --epoch-file FILE BUILT OUT DEBUG

Writes the debug information of the built DLL or program to DEBUG and a stripped copy that
names DEBUG in its GNU debuglink to OUT. Every time stamp in both files is set to the time in
FILE (the last commit's), so that each build of one commit gives the same bytes."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe import PeFile  # noqa: E402


def stamp(path, epoch):
    with open(path, "rb") as f:
        image = PeFile(f.read())
    image.set_stamps(epoch)
    with open(path, "wb") as f:
        f.write(image.data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objcopy", required=True)
    parser.add_argument("--epoch-file", required=True)
    parser.add_argument("built")
    parser.add_argument("out")
    parser.add_argument("debug")
    args = parser.parse_args()
    with open(args.epoch_file) as f:
        epoch = int(f.read())
    for path in (args.out, args.debug):
        os.makedirs(os.path.dirname(path), exist_ok=True)

    # The debug file first: the debuglink holds its CRC, so it must be final before.
    tmp = args.debug + ".tmp"
    subprocess.run([args.objcopy, "--only-keep-debug", args.built, tmp], check=True)
    stamp(tmp, epoch)
    os.replace(tmp, args.debug)

    tmp = args.out + ".tmp"
    subprocess.run([args.objcopy, "--strip-all", "--add-gnu-debuglink=" + args.debug, args.built, tmp],
                   check=True)
    stamp(tmp, epoch)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
