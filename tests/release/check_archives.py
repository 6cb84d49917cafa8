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
TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "release")
STAGE = os.path.join(BUILD, "stage")
KITS = os.path.join(BUILD, "kit")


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
