#!/usr/bin/env python3
"""make new-mod in a copy of this source tree (never in the tree itself): the refusals, each
with its reason and nothing made; a new mod that touches only its own folder; built by the
tree's CMake into dist/ with no other edit, run by the main job beside our three mods with
every generic section and the verdict "every mod ran", and archived by the release script;
once its folder is removed, nothing of it is left in the build to archive.

  new_mod_test.py SOURCE BUILD HOSTSIM OUT"""
import os
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

SOURCE, BUILD, HOSTSIM, OUT = (os.path.abspath(a) for a in sys.argv[1:5])
NAME = "tint"
OURS = ["velmhaven", "kestrun", "velmorb"]


def tree_files(root):
    return {os.path.relpath(os.path.join(r, f), root) for r, _, fs in os.walk(root) for f in fs}


def make(copy, *args):
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    return subprocess.run(["make", *args], cwd=copy, env=env, capture_output=True, text=True)


class NewMod(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.path.isdir(OUT):
            shutil.rmtree(OUT)
        # The sources as a clone has them, uncommitted changes included.
        cls.copy = os.path.join(OUT, "src")
        listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "--cached", "--others", "--exclude-standard"],
                                check=True, capture_output=True, text=True).stdout.split("\n")
        for name in filter(None, listed):
            if os.path.isfile(os.path.join(SOURCE, name)):
                os.makedirs(os.path.dirname(os.path.join(cls.copy, name)), exist_ok=True)
                shutil.copy2(os.path.join(SOURCE, name), os.path.join(cls.copy, name))
        cls.before = tree_files(cls.copy)
        cls.made = make(cls.copy, "new-mod", f"NAME={NAME}")

    def test_1_the_new_mod_is_its_own_folder_and_nothing_else(self):
        self.assertEqual(self.made.returncode, 0, self.made.stderr)
        self.assertIn(f"new-mod: made {NAME}/", self.made.stdout)
        added = tree_files(self.copy) - self.before
        self.assertEqual(added, {f"{NAME}/{f}" for f in ("Mod.cpp", f"{NAME}.def", "CMakeLists.txt", "VERSION",
                                                         "README.md", "MODDING.md", "CHANGELOG.md", "LICENSE")})
        self.assertEqual(self.before - tree_files(self.copy), set())
        for name in sorted(added):
            with open(os.path.join(self.copy, name)) as f:
                self.assertNotIn("@", f.read().replace("@return", ""), f"{name} keeps a placeholder")
        # The examples are there, and off.
        with open(os.path.join(self.copy, NAME, "Mod.cpp")) as f:
            source = f.read()
        self.assertEqual(re.findall(r"^constexpr bool k(\w+)Example = (\w+);", source, re.M),
                         [(example, "false") for example in ("Call", "Jump", "Detour", "Store", "Frame")])
        for part in ("MOD_EXPORT const ModDescriptor SA2ModInfo", "MOD_EXPORT void __cdecl Init(",
                     "MOD_EXPORT void __cdecl OnFrame()", "UndoHostChanges();"):
            self.assertIn(part, source)

    def test_2_refused_names_say_why_and_make_nothing(self):
        cases = [  # (name, words of the reason)
            ("", "usage: make new-mod NAME="),
            ("Tint", "lower-case letters, digits and _"),
            ("9lives", "starting with a letter"),
            ("my-mod", "lower-case letters, digits and _"),
            ("a" * 33, "1 to 32"),
            ("dots.dll", "lower-case letters, digits and _"),
            ("con", "Windows keeps con for a device"),
            ("lpt1", "Windows keeps lpt1 for a device"),
            ("test", "the build keeps test as a target name"),
            ("all", "the build keeps all as a target name"),
            ("kestrun", "kestrun is one of ours"),
            ("velmorb_core", "velmorb is one of ours"),
            ("hostsim", "hostsim is one of ours"),
            ("docs", "docs is one of ours"),
            (NAME, f"{NAME}/ exists already"),
            ("framework", "framework is one of ours"),
        ]
        files = tree_files(self.copy)
        for name, reason in cases:
            with self.subTest(name=name):
                run = make(self.copy, "new-mod", f"NAME={name}")
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(reason, run.stderr)
                self.assertEqual(tree_files(self.copy), files)
        # A folder that is there under another case is taken on Windows too.
        os.makedirs(os.path.join(self.copy, "Shade"))
        run = make(self.copy, "new-mod", "NAME=shade")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("Shade/ exists already", run.stderr)
        os.rmdir(os.path.join(self.copy, "Shade"))

    def test_3_built_run_by_the_main_job_and_archived(self):
        self.assertEqual(self.made.returncode, 0, self.made.stderr)
        build = os.path.join(self.copy, "build", "win")
        subprocess.run(["cmake", "-S", self.copy, "-B", build, "-DCMAKE_TOOLCHAIN_FILE=cmake/i686-mingw.cmake",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, capture_output=True)
        built = subprocess.run(["cmake", "--build", build, "-j2", "--target", f"{NAME}_dist"],
                               capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stdout[-3000:] + built.stderr[-3000:])
        dist = os.path.join(self.copy, "dist", NAME)
        self.assertEqual(set(os.listdir(dist)), {f"{NAME}.dll", "mod.ini", "README.md", "MODDING.md", "CHANGELOG.md",
                                                 "LICENSE"})
        with open(os.path.join(dist, "mod.ini")) as f:
            self.assertEqual(f.read(), f"Name={NAME}\nAuthor=The {NAME} developers\nVersion=0.1.0\n"
                             f"Description=Say here in one line what {NAME} changes.\nDLLFile={NAME}.dll\n")

        # The main job on our three mods and the new one, as make run has them in dist/.
        mods = os.path.join(OUT, "mods")
        for mod in OURS:
            shutil.copytree(os.path.join(BUILD, "stage", mod), os.path.join(mods, mod))
        shutil.copytree(dist, os.path.join(mods, NAME))
        run = subprocess.run(["wine", HOSTSIM, mods, "--out", os.path.join(OUT, "report"),
                              "--symbols", os.path.join(build, "symbols")], capture_output=True, text=True)
        out = run.stdout.replace("\r", "")
        self.assertEqual(run.returncode, 0, out[-3000:] + run.stderr[-2000:])
        lines = out.split("\n")
        self.assertIn("  mods run: velmhaven (velmhaven script), kestrun (kestrun script), velmorb (velmorb script), "
                      f"{NAME} (generic script)", lines)
        verdict = [l for l in lines if l.startswith("  verdict: ")]
        self.assertEqual(len(verdict), 1, verdict)
        self.assertTrue(verdict[0].startswith("  verdict: every mod ran and used its files;"), verdict[0])
        # Every generic section, each saying that a fresh mod changes nothing.
        section = out[out.index(f"== {NAME} ==\n"):out.index("== all mods in one host")]
        for line in ("  exports: Init, OnFrame, SA2ModInfo", "  SA2ModInfo: version 7, other fields zero",
                     "  script: the generic one (the DLL matches no mod the main job knows)",
                     "  files read by Init: none", "  Init changed host code: nothing", "  Init wrote host data: nothing",
                     "  Init called loader services: none", "  Init called host routines: none", "  frames:",
                     "  unload changed host code: nothing", "  after unload host code is as before loading",
                     "  after unload nothing the host holds leads into the released image"):
            self.assertIn(line, section.split("\n"))
        self.assertEqual([l for l in section.split("\n") if l.lstrip().startswith("wrote ")], [])
        combined = out[out.index("== all mods in one host"):]
        self.assertNotIn(f"{NAME} wrote", combined)
        self.assertNotIn(f"written by {NAME}", combined)
        self.assertNotIn(f"and {NAME}", combined)

        # The release script makes its archives from the build, the folder as in dist/.
        release = os.path.join(OUT, "release")
        subprocess.run([sys.executable, os.path.join(self.copy, "tools", "release", "make_archives.py"), build, release],
                       check=True, capture_output=True)
        self.assertEqual(set(os.listdir(release)), {f"{NAME}-0.1.0.zip", f"{NAME}-symbols-0.1.0.zip", "SHA256SUMS"})
        with zipfile.ZipFile(os.path.join(release, f"{NAME}-0.1.0.zip")) as z:
            unpacked = {i.filename[len(NAME) + 1:]: z.read(i) for i in z.infolist() if not i.is_dir()}
        for name, data in unpacked.items():
            with open(os.path.join(dist, name), "rb") as f:
                self.assertEqual(data, f.read(), name)
        self.assertEqual(set(unpacked), set(os.listdir(dist)))

        # A mod whose folder is removed leaves nothing in the build to be archived or run.
        shutil.rmtree(os.path.join(self.copy, NAME))
        subprocess.run(["cmake", build], check=True, capture_output=True)
        for laid_out in ("stage", "symbols"):
            self.assertFalse(os.path.exists(os.path.join(build, laid_out, NAME)), laid_out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
