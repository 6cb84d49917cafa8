#!/usr/bin/env python3
"""dist/ is rebuilt from the build's files, but a file a modder put there or changed is never
overwritten or removed: the build keeps it and fails with a message saying what to do. Runs
the script the build runs, on scratch folders."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "release", "lay_out_dist.py")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


class Dist(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.dist = os.path.join(self.root, "dist")
        self.sources = {"mod.ini": "Version=1\n", "config.ini": "; as shipped\n", "Landtables/garden.bin": "garden 1"}

    def tearDown(self):
        self.tmp.cleanup()

    def build(self):
        """One build: the generated files as they are now, laid out as the build does."""
        pairs = []
        for name, text in self.sources.items():
            src = os.path.join(self.root, "generated", name)
            write(src, text)
            pairs.append(f"{name}={src}")
        return subprocess.run([sys.executable, SCRIPT, os.path.join(self.root, "stage"), self.dist, "velmorb"] + pairs,
                              capture_output=True, text=True, cwd=self.root)

    def dist_file(self, name):
        return os.path.join(self.dist, "velmorb", name)

    def test_a_rebuild_brings_the_builds_own_files_up_to_date(self):
        self.assertEqual(self.build().returncode, 0)
        self.sources["config.ini"] = "; new comments\n"
        del self.sources["Landtables/garden.bin"]
        run = self.build()
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertEqual(read(self.dist_file("config.ini")), "; new comments\n")
        self.assertFalse(os.path.exists(self.dist_file("Landtables/garden.bin")))
        self.assertEqual(sorted(os.listdir(os.path.join(self.root, "stage"))), ["config.ini", "mod.ini"])

    def test_an_edited_file_survives_rebuilds_and_the_build_says_so(self):
        self.build()
        write(self.dist_file("config.ini"), "Sonic=shadow\n")
        self.sources["mod.ini"] = "Version=2\n"
        for _ in range(2):   # kept again on the next build, and the message repeats
            run = self.build()
            self.assertEqual(run.returncode, 1)
            self.assertEqual(read(self.dist_file("config.ini")), "Sonic=shadow\n")
            self.assertIn("dist/velmorb/config.ini differs from the generated one and is kept; move your file "
                          "elsewhere (make run MODS=/path/to/your/mods) or delete it", run.stderr)
            self.assertEqual(read(self.dist_file("mod.ini")), "Version=2\n")   # the others are still laid out
        os.remove(self.dist_file("config.ini"))
        self.assertEqual(self.build().returncode, 0)
        self.assertEqual(read(self.dist_file("config.ini")), "; as shipped\n")

    def test_files_the_build_did_not_write_are_kept(self):
        write(self.dist_file("config.ini"), "Sonic=shadow\n")        # there before the first build
        write(self.dist_file("Landtables/mine.bin"), "my garden")    # a file the build never makes
        os.makedirs(self.dist_file("mod.ini"))                       # a folder where a file goes
        run = self.build()
        self.assertEqual(run.returncode, 1)
        self.assertIn("dist/velmorb/config.ini differs", run.stderr)
        self.assertIn("dist/velmorb/mod.ini differs", run.stderr)
        self.assertEqual(read(self.dist_file("config.ini")), "Sonic=shadow\n")
        self.assertEqual(read(self.dist_file("Landtables/mine.bin")), "my garden")
        self.assertEqual(read(self.dist_file("Landtables/garden.bin")), "garden 1")

    def test_an_edited_file_that_is_no_longer_generated_is_kept(self):
        self.build()
        write(self.dist_file("Landtables/garden.bin"), "my garden")
        del self.sources["Landtables/garden.bin"]
        self.assertEqual(self.build().returncode, 0)
        self.assertEqual(read(self.dist_file("Landtables/garden.bin")), "my garden")

    def test_clean_removes_only_the_builds_unchanged_files(self):
        self.build()
        write(self.dist_file("config.ini"), "Sonic=shadow\n")
        write(self.dist_file("Landtables/mine.bin"), "my garden")
        run = subprocess.run([sys.executable, SCRIPT, "--clean", self.dist], capture_output=True, text=True,
                             cwd=self.root)
        self.assertEqual(run.returncode, 0)
        left = sorted(os.path.relpath(os.path.join(r, f), self.dist) for r, _, fs in os.walk(self.dist) for f in fs)
        self.assertEqual(left, ["velmorb/Landtables/mine.bin", "velmorb/config.ini"])
        self.assertIn("kept", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
