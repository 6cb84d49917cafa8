#!/usr/bin/env python3
"""new_mod.py NAME ROOT

Lays out ROOT/NAME/, a new mod made from the template beside this script: its source on the
framework with SA2ModInfo, Init and OnFrame (examples of each kind of change, all off), its
.def, VERSION, the CMake call that gives mod.ini its values, and README, MODDING, CHANGELOG
and LICENSE to fill in. The build finds it by ROOT/NAME/NAME.def; nothing else changes.
Refuses, with the reason and exit status 2, a name that is no valid file and symbol name,
one of ours or reserved by the build, or a folder that exists."""
import datetime
import os
import re
import shutil
import sys
import tempfile

TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "template")

# The project's mods and programs, whose names also begin its build targets (kestrun_dist,
# hostsim_run), and its folders, in a source tree and in the modder's kit.
OUR_STEMS = {"velmhaven", "kestrun", "velmorb", "hostsim", "lvltool", "framework", "foreign", "modkit"}
OUR_FOLDERS = {"template", "data_dll_orig", "build", "dist", "docs", "tools", "tests", "cmake", "fuzz", "bench"}
# Target names CMake keeps for itself.
BUILD_RESERVED = {"all", "help", "install", "preinstall", "clean", "edit_cache", "rebuild_cache", "test",
                  "package", "package_source", "zero_check", "all_build", "run_tests"}
# Names Windows gives to devices: no file may be called so.
DEVICES = {"con", "prn", "aux", "nul"} | {f"{d}{n}" for d in ("com", "lpt") for n in range(1, 10)}
FIRST_BASE, BASE_STEP, LAST_BASE = 0x64000000, 0x01000000, 0x70000000


def refusal(name, root):
    """Why NAME cannot be a new mod in ROOT, or None."""
    if not re.fullmatch(r"[a-z][a-z0-9_]{0,31}", name):
        return ("a mod's name is its folder's, its DLL's and its build target's: 1 to 32 lower-case "
                "letters, digits and _, starting with a letter")
    if name in DEVICES:
        return f"Windows keeps {name} for a device: no file can be called {name}.dll"
    if name in BUILD_RESERVED:
        return f"the build keeps {name} as a target name of its own"
    stem = name.split("_")[0]
    if stem in OUR_STEMS:
        return f"{stem} is one of ours: the project's mods and programs, and their build targets, keep their names"
    if name in OUR_FOLDERS:
        return f"{name} is one of ours: a folder of the project's own"
    taken = [entry for entry in os.listdir(root) if entry.lower() == name]
    if taken:
        return f"{os.path.relpath(os.path.join(root, taken[0]))}/ exists already"
    return None


def free_base(root):
    """The lowest preferred base from FIRST_BASE that no mod folder of ROOT uses."""
    used = set()
    for entry in os.listdir(root):
        cmake = os.path.join(root, entry, "CMakeLists.txt")
        if os.path.isfile(cmake):
            with open(cmake) as f:
                used |= {int(b, 16) for b in re.findall(r"\bBASE\s+0x([0-9A-Fa-f]+)", f.read())}
    base = FIRST_BASE
    while base in used and base + BASE_STEP < LAST_BASE:
        base += BASE_STEP
    return base


def lay_out(name, root):
    folder = os.path.join(root, name)
    values = {"@MOD@": name, "@BASE@": f"0x{free_base(root):08X}", "@YEAR@": str(datetime.date.today().year)}
    # Made whole beside the new folder, then renamed: a failure leaves no half mod behind.
    made = tempfile.mkdtemp(prefix=f".{name}.", dir=root)
    umask = os.umask(0)
    os.umask(umask)
    try:
        os.chmod(made, 0o777 & ~umask)   # mkdtemp's folder is the owner's alone
        write_files(made, name, values)
        os.rename(made, folder)
    except BaseException:
        shutil.rmtree(made, ignore_errors=True)
        raise
    return folder


def write_files(made, name, values):
    for entry in sorted(os.listdir(TEMPLATE)):
        with open(os.path.join(TEMPLATE, entry)) as f:
            text = f.read()
        for key, value in values.items():
            text = text.replace(key, value)
        with open(os.path.join(made, name + ".def" if entry == "MOD.def" else entry), "w") as f:
            f.write(text)


def main(argv):
    if len(argv) != 2 or not argv[0]:
        print("usage: make new-mod NAME=name (lower-case letters, digits and _)", file=sys.stderr)
        return 2
    name, root = argv
    why = refusal(name, root)
    if why:
        print(f"new-mod: not making {name}: {why}", file=sys.stderr)
        return 2
    try:
        folder = lay_out(name, root)
    except OSError as e:
        print(f"new-mod: not making {name}: {e}", file=sys.stderr)
        return 2
    print(f"new-mod: made {os.path.relpath(folder)}/ ({', '.join(sorted(os.listdir(folder)))})")
    print(f"  build and run it: make run ONLY={name}; the examples in {name}/Mod.cpp are off until you turn them on")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
