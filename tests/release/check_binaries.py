#!/usr/bin/env python3
"""The shipped binaries of one build: every time stamp is the commit time, no build path is
left in them or their debug files, they need no DLL beside them, and their debuglink finds a
debug file that turns an address into a line of our sources.

  check_binaries.py STAGE SYMBOLS EPOCH_FILE SOURCE_DIR BINARY_DIR ADDR2LINE NM"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "release"))
from pe import PeFile  # noqa: E402

STAGE, SYMBOLS, EPOCH_FILE, SOURCE_DIR, BINARY_DIR, ADDR2LINE, NM = sys.argv[1:8]
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll"}
# Where a crash in each kind of binary is looked up: an export of the mods, main of the tools.
ENTRY = {".dll": "Init", ".exe": "main"}


def shipped():
    for mod in sorted(os.listdir(STAGE)):
        for name in sorted(os.listdir(os.path.join(STAGE, mod))):
            if name.endswith((".dll", ".exe")):
                yield mod, name


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ShippedBinaries(unittest.TestCase):
    def test_every_time_stamp_is_the_commit_time(self):
        epoch = int(read(EPOCH_FILE))
        for mod, name in shipped():
            for path in (os.path.join(STAGE, mod, name), os.path.join(SYMBOLS, mod, name + ".debug")):
                with self.subTest(path=path):
                    image = PeFile(read(path))
                    stamps = {(place, image.u32(off)) for place, off in image.stamp_offsets()}
                    self.assertEqual({value for _, value in stamps}, {epoch}, sorted(stamps))
                    self.assertEqual(image.u32(image.checksum_offset), image.checksum())
                    self.assertEqual([stamp for _, stamp in image.imports()], [0] * len(image.imports()))

    def test_no_build_path_is_left(self):
        paths = {os.path.realpath(SOURCE_DIR), os.path.realpath(BINARY_DIR), SOURCE_DIR, BINARY_DIR}
        needles = [p.encode() for p in paths] + [p.encode("utf-16-le") for p in paths]
        for mod, name in shipped():
            for path in (os.path.join(STAGE, mod, name), os.path.join(SYMBOLS, mod, name + ".debug")):
                with self.subTest(path=path):
                    data = read(path)
                    self.assertEqual([n for n in needles if n in data], [])

    def test_only_system_dlls_are_imported(self):
        for mod, name in shipped():
            with self.subTest(binary=name):
                dlls = {dll.lower() for dll, _ in PeFile(read(os.path.join(STAGE, mod, name))).imports()}
                self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_debuglink_resolves_an_address_to_our_source(self):
        for mod, name in shipped():
            with self.subTest(binary=name), tempfile.TemporaryDirectory() as tmp:
                binary, debug = os.path.join(STAGE, mod, name), os.path.join(SYMBOLS, mod, name + ".debug")
                link = PeFile(read(binary)).debuglink()
                self.assertEqual(link, (name + ".debug", zlib.crc32(read(debug))))
                # Side by side, as after unpacking both archives into one mods folder.
                shutil.copy(binary, tmp)
                shutil.copy(debug, tmp)
                entry = ENTRY[os.path.splitext(name)[1]]
                symbols = subprocess.run([NM, debug], capture_output=True, text=True, check=True).stdout
                address = next(line.split()[0] for line in symbols.splitlines()
                               if line.split()[-1] in (entry, "_" + entry))
                where = subprocess.run([ADDR2LINE, "-f", "-e", os.path.join(tmp, name), "0x" + address],
                                       capture_output=True, text=True, check=True).stdout.split()
                self.assertEqual(where[0], entry)
                self.assertRegex(where[1], r"^/src/[\w/]+\.cpp:\d+$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
