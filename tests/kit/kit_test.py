#!/usr/bin/env python3
"""The modder's kit as a modder meets it: its archive, made by the release script, unpacked into
an empty folder outside the source tree, and its page (docs/writing-a-mod.md as the kit holds
it) followed from the top with the kit alone: a mod made from the template, built, run by the
kit's hostsim.exe under Wine, its examples turned on, a second mod, the release. Prints how
long it takes from the empty folder to the verdict on a new mod.

  kit_test.py BUILD SOURCE OUT"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

BUILD, SOURCE, OUT = (os.path.abspath(a) for a in sys.argv[1:4])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tools", "release"))
from page import PageRun, blocks  # noqa: E402
from page_views import kit_view, repo_parts  # noqa: E402

KIT_VERSION = open(os.path.join(SOURCE, "tools", "kit", "VERSION")).read().strip()
PAGE = "docs/writing-a-mod.md"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def modder_env():
    """The environment of a modder's shell: no make of ours around the kit's, fewer jobs."""
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    env["JOBS"] = "2"
    return env


class ModdersKit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.path.isdir(OUT):
            shutil.rmtree(OUT)
        release = os.path.join(OUT, "release")
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "release", "make_archives.py"), BUILD, release],
                       check=True, stdout=subprocess.DEVNULL)
        cls.archive = os.path.join(release, f"modkit-{KIT_VERSION}.zip")
        # Outside the source tree and the build: nothing of ours can be found by a relative path.
        cls.empty = tempfile.mkdtemp(prefix="modkit-test-")
        cls.started = time.monotonic()
        with zipfile.ZipFile(cls.archive) as z:
            z.extractall(cls.empty)
        cls.unpacked = time.monotonic() - cls.started
        cls.kit = os.path.join(cls.empty, "modkit")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.empty, ignore_errors=True)

    def test_1_the_kit_holds_what_a_mod_build_needs_and_its_own_papers(self):
        for name in ("VERSION", "CHANGELOG.md", "LICENSE", "README.md", "Makefile", "CMakeLists.txt",
                     "cmake/i686-mingw.cmake", "cmake/ModTargets.cmake", "framework/Patch.cpp",
                     "framework/CodeDetour.cpp", "framework/HostAddresses.h", "tools/new-mod/template/Mod.cpp",
                     "hostsim/hostsim.exe", "hostsim/Data_DLL_orig.dll", PAGE):
            self.assertTrue(os.path.isfile(os.path.join(self.kit, name)), name)
        self.assertEqual(read(os.path.join(self.kit, "VERSION")).decode().strip(), KIT_VERSION)
        self.assertIn(f"\n## {KIT_VERSION} ", read(os.path.join(self.kit, "CHANGELOG.md")).decode())
        readme = read(os.path.join(self.kit, "README.md")).decode()
        for words in ("wine hostsim/hostsim.exe dist", "hostsim\\hostsim.exe dist", "**Under Wine** (tested",
                      "**On Windows** (not tested"):
            self.assertIn(words, readme)
        # The kit's page is this tree's without the parts for this tree; those hold no example.
        page = read(os.path.join(SOURCE, PAGE)).decode()
        self.assertEqual(read(os.path.join(self.kit, PAGE)).decode(), kit_view(page))
        for part in repo_parts(page):
            self.assertNotIn("```", part, "an example only for this tree is run nowhere")
        self.assertNotIn("tools/with-wine.sh", kit_view(page))

    def test_2_the_page_from_the_top(self):
        page = read(os.path.join(self.kit, PAGE)).decode()
        run = PageRun(self.kit, modder_env())
        examples = blocks(page)
        self.assertGreater(len(examples), 0)
        for line_no, marker, body in examples:
            run.run(line_no, marker, body)

        # From the empty folder to the first verdict: unpacking, the new mod, its first run.
        steps = [("unpack", self.unpacked)] + [next(t for t in run.times if t[0].startswith(command))
                                               for command in ("make new-mod", "make run")]
        print("from an empty folder to the verdict on a new mod, with the kit alone:")
        for command, seconds in steps:
            print(f"  {seconds:6.1f} s  {command}")
        print(f"  {sum(s for _, s in steps):6.1f} s  in all")

        # Built with the kit alone: nothing in its build names this source tree.
        for root, _, files in os.walk(os.path.join(self.kit, "build")):
            for name in files:
                self.assertNotIn(SOURCE.encode(), read(os.path.join(root, name)), os.path.join(root, name))
        print(f"kit: {len(examples)} examples of the page ran, checked and matched")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
