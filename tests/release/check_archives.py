#!/usr/bin/env python3
"""The release archives of one build, made into a scratch folder: named after each mod's
version (the modder's kit after its VERSION), holding its stage folder byte for byte in a fixed order with fixed times and
permissions, listed in SHA256SUMS; made twice, the same bytes; unpacked into a mods folder,
run by the simulated host exactly as it runs dist/.

  check_archives.py BUILD DIST HOSTSIM OUT"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

BUILD, DIST, HOSTSIM, OUT = sys.argv[1:5]
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOLS = os.path.join(ROOT, "tools", "release")
STAGE = os.path.join(BUILD, "stage")
KITS = os.path.join(BUILD, "kit")

# The texts of an archive are read by players and modders who unpacked it: a command that needs
# this repository cannot be run there, and a path of the sources means nothing without the
# place to get them (a paragraph that names the modder's kit gives it). Paths of files in the
# mod's archives are fine.
PLAYER_TEXTS = ("README.md", "MODDING.md", "CHANGELOG.md")


def make_targets():
    with open(os.path.join(ROOT, "Makefile")) as f:
        return [t for line in f if line.startswith(".PHONY:") for t in line.split(":", 1)[1].split()]


REPOSITORY_COMMAND = re.compile(r"\bmake (?:%s)\b|\bctest\b|\bcmake\b|\bgit [a-z]+\b|\btools/[\w-]+\.(?:sh|py)\b"
                                r"|with-wine|--test-dir|\bbuild/[\w-]+" % "|".join(map(re.escape, make_targets())))
SOURCE_PATH = re.compile(r"\b(?:framework|tests?|docs|tools|hostsim|cmake|fuzz|bench|velmhaven|kestrun|velmorb)/[\w./-]*"
                         r"|\b[\w-]+\.(?:cpp|hpp|h|c|S|py|cmake|def|rc)\b|\b(?i:in|of) the sources\b")
BUILD_DETAIL = re.compile(r"version resource|compil|\blink(?:er|ed|ing)\b|mingw|cmake|debuglink|strip|reproducib|sanitiz"
                          r"|\bbuild", re.I)


def outside_the_archive(name, text, shipped):
    """What a player file names that the archive does not hold: one line per finding."""
    found = []
    for paragraph in re.split(r"\n\s*\n", text):
        found += [f"repository command {m.group(0)!r}" for m in REPOSITORY_COMMAND.finditer(paragraph)]
        if "modder's kit" not in paragraph:
            found += [f"source path {m.group(0)!r} without its place" for m in SOURCE_PATH.finditer(paragraph)
                      if m.group(0).rstrip(".") not in shipped]
        if name == "CHANGELOG.md":
            found += [f"build detail {m.group(0)!r}" for m in BUILD_DETAIL.finditer(paragraph)]
    return found


def make_archives(out):
    subprocess.run([sys.executable, os.path.join(TOOLS, "make_archives.py"), BUILD, out],
                   check=True, stdout=subprocess.DEVNULL)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_under(folder):
    return {os.path.relpath(os.path.join(r, f), folder).replace(os.sep, "/"): read(os.path.join(r, f))
            for r, _, fs in os.walk(folder) for f in fs}


def mod_ini(folder):
    with open(os.path.join(folder, "mod.ini")) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def host_reports(folders):
    """The text and HTML reports of the simulated host on each mods folder, with the folder's
    name (the one thing that may differ) taken out; every run sees a path of one length from
    one working folder: a four-letter link to each folder."""
    reports = []
    for i, folder in enumerate(folders):
        link = os.path.join(OUT, f"set{i}")
        os.symlink(os.path.abspath(folder), link)
        run = subprocess.run(["wine", os.path.abspath(HOSTSIM), f"set{i}", "--out", f"out{i}"],
                             cwd=OUT, capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError(f"hostsim failed on {folder}: {run.stderr[-2000:]}")
        reports.append([read(os.path.join(OUT, f"out{i}", name)).replace(f"set{i}\\".encode(), b"<mods>\\")
                        for name in ("report.txt", "report.html")])
    return reports


class ReleaseArchives(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.path.isdir(OUT):
            shutil.rmtree(OUT)
        cls.release = os.path.join(OUT, "release")
        make_archives(cls.release)
        cls.mods = sorted(os.listdir(STAGE))
        cls.kits = sorted(os.listdir(KITS))
        cls.epoch = int(read(os.path.join(BUILD, "source-date-epoch")))

    def test_one_archive_and_one_symbols_archive_per_mod_named_by_its_version(self):
        expected = {"SHA256SUMS"}
        for mod in self.mods:
            version = mod_ini(os.path.join(STAGE, mod))["Version"]
            expected |= {f"{mod}-{version}.zip", f"{mod}-symbols-{version}.zip"}
        for kit in self.kits:
            expected.add(f"{kit}-{read(os.path.join(KITS, kit, 'VERSION')).decode().strip()}.zip")
        self.assertEqual(set(os.listdir(self.release)), expected)

    def test_sums_list_every_archive(self):
        with open(os.path.join(self.release, "SHA256SUMS")) as f:
            sums = dict(reversed(line.split()) for line in f)
        archives = {n for n in os.listdir(self.release) if n.endswith(".zip")}
        self.assertEqual(set(sums), archives)
        for name in archives:
            self.assertEqual(sums[name], hashlib.sha256(read(os.path.join(self.release, name))).hexdigest(), name)

    def test_entries_are_the_stage_folder_in_fixed_order_times_and_permissions(self):
        when = time.gmtime(self.epoch)[:5] + (time.gmtime(self.epoch)[5] // 2 * 2,)
        for name in sorted(n for n in os.listdir(self.release) if n.endswith(".zip")):
            mod = name.split("-")[0]
            if mod in self.kits:
                source = os.path.join(KITS, mod)
            else:
                source = os.path.join(BUILD, "symbols" if "-symbols-" in name else "stage", mod)
            with self.subTest(archive=name), zipfile.ZipFile(os.path.join(self.release, name)) as z:
                infos = z.infolist()
                self.assertEqual([i.filename for i in infos], sorted(i.filename for i in infos))
                self.assertTrue(all(i.filename.startswith(mod + "/") for i in infos))
                self.assertEqual({i.date_time for i in infos}, {when})
                for i in infos:
                    executable = i.filename.endswith((".dll", ".exe"))
                    expected = 0o40755 if i.is_dir() else 0o100755 if executable else 0o100644
                    self.assertEqual(i.external_attr >> 16, expected, i.filename)
                unpacked = {i.filename[len(mod) + 1:]: z.read(i) for i in infos if not i.is_dir()}
                self.assertEqual(unpacked, files_under(source))

    def test_made_again_the_same_bytes(self):
        again = os.path.join(OUT, "again")
        make_archives(again)
        for name in os.listdir(self.release):
            self.assertEqual(read(os.path.join(again, name)), read(os.path.join(self.release, name)), name)

    def test_a_changelog_without_an_entry_for_the_version_stops_the_release(self):
        # (folder in the build, the folders copied with it, what the version is read from)
        cases = [("stage/kestrun", ["symbols/kestrun"], "mod.ini"), (f"kit/{self.kits[0]}", [], "VERSION")]
        for folder, others, source in cases:
            with self.subTest(folder=folder):
                build = os.path.join(OUT, "stale-changelog", folder.replace("/", "-"))
                for part in [folder] + others:
                    shutil.copytree(os.path.join(BUILD, part), os.path.join(build, part))
                os.makedirs(os.path.join(build, "stage"), exist_ok=True)
                shutil.copy(os.path.join(BUILD, "source-date-epoch"), build)
                changelog = os.path.join(build, folder, "CHANGELOG.md")
                text = read(changelog).decode()
                with open(changelog, "w") as f:
                    f.write(re.sub(r"^## \S+", "## 0.9.0", text, count=1, flags=re.M))
                run = subprocess.run([sys.executable, os.path.join(TOOLS, "make_archives.py"), build,
                                      os.path.join(build, "out")], capture_output=True, text=True)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(f"{source} says version", run.stderr)
                self.assertIn("the top entry of CHANGELOG.md is 0.9.0; add an entry for", run.stderr)
                self.assertFalse(os.path.exists(os.path.join(build, "out")))

    def test_each_folder_has_what_a_player_needs(self):
        for mod in self.mods:
            with self.subTest(mod=mod):
                folder = os.path.join(STAGE, mod)
                ini = mod_ini(folder)
                for name in ("README.md", "MODDING.md", "CHANGELOG.md", "LICENSE", ini["DLLFile"]):
                    self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
                # The player's README starts with what a player needs and says what to do when
                # something goes wrong; what only a developer runs is in MODDING.md.
                readme = read(os.path.join(folder, "README.md")).decode()
                headings = re.findall(r"^## (.+)$", readme, re.M)
                self.assertEqual(headings[:2], ["What you need", "Installing"])
                self.assertIn("When something goes wrong", headings)
                for developer_text in ("make test", "ctest", "with-wine", "In the sources"):
                    self.assertNotIn(developer_text, readme)
                self.assertEqual(ini["Author"], f"The {mod} developers")
                self.assertRegex(read(os.path.join(folder, "LICENSE")).decode(),
                                 r"^MIT License\n\nCopyright \(c\) \d{4} " + re.escape(ini["Author"]) + "\n")

    def test_player_texts_need_nothing_outside_the_archives(self):
        for mod in self.mods:
            version = mod_ini(os.path.join(STAGE, mod))["Version"]
            archives = [zipfile.ZipFile(os.path.join(self.release, f"{mod}-{kind}{version}.zip"))
                        for kind in ("", "symbols-")]
            shipped = {n.rstrip("/") for z in archives for n in z.namelist()}
            for name in PLAYER_TEXTS:
                with self.subTest(mod=mod, file=name):
                    text = archives[0].read(f"{mod}/{name}").decode()
                    self.assertEqual(outside_the_archive(name, text, shipped), [])
            for z in archives:
                z.close()

    def test_what_counts_as_outside_the_archive(self):
        shipped = {"velmhaven/velmhaven.dll", "velmhaven/Landtables/VelmGardenHero.sa2blvl"}
        rows = [
            ("MODDING.md", "Run them:\n\n    make test\n", ["repository command 'make test'"]),
            ("MODDING.md", "tools/with-wine.sh ctest --test-dir build/win -R kestrun_entry",
             ["repository command 'tools/with-wine.sh'", "repository command 'ctest'", "repository command '--test-dir'",
              "repository command 'build/win'", "source path 'tools/with-wine.sh' without its place"]),
            ("MODDING.md", "`docs/bad-input.md` in the sources says why",
             ["source path 'docs/bad-input.md' without its place", "source path 'in the sources' without its place"]),
            ("MODDING.md", "The reader is `LandTableFile.cpp`.", ["source path 'LandTableFile.cpp' without its place"]),
            ("MODDING.md", "`framework/Patch.h` in the modder's kit (mods-kit archive of the release)", []),
            ("MODDING.md", "addr2line -e velmhaven/velmhaven.dll 0x61001510; `Landtables\\VelmGardenHero.sa2blvl`", []),
            ("MODDING.md", "The mod is velmhaven/velmhaven.dll.", []),
            ("MODDING.md", "Its debug file is velmhaven/velmhaven.dll.debug.",
             ["source path 'velmhaven/velmhaven.dll.debug.' without its place"]),
            ("README.md", "The mod cannot check the version, so make sure yourself that you play it.", []),
            ("CHANGELOG.md", "- The DLL carries a Windows version resource.", ["build detail 'version resource'"]),
            ("MODDING.md", "The DLL carries a Windows version resource.", []),
            ("CHANGELOG.md", "- 40 physics sets built into the mod; a symbolic link is followed.", []),
            ("CHANGELOG.md", "- Statically linked, stripped.", ["build detail 'linked'", "build detail 'strip'"]),
        ]
        for name, text, expected in rows:
            with self.subTest(text=text):
                self.assertEqual(sorted(outside_the_archive(name, text, shipped)), sorted(expected))

    def test_unpacked_archives_run_in_the_host_as_dist_does(self):
        mods = os.path.join(OUT, "mods")
        for mod in self.mods:
            version = mod_ini(os.path.join(STAGE, mod))["Version"]
            with zipfile.ZipFile(os.path.join(self.release, f"{mod}-{version}.zip")) as z:
                z.extractall(mods)
        for name, data in files_under(mods).items():
            self.assertEqual(hashlib.sha256(data).hexdigest(),
                             hashlib.sha256(read(os.path.join(DIST, name))).hexdigest(), f"{name} differs from dist/")
        unpacked, built = host_reports([mods, DIST])
        self.assertIn(b"== velmorb ==", unpacked[0])
        self.assertEqual(unpacked, built)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
