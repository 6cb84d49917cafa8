#!/usr/bin/env python3
"""lay_out_kit.py SOURCE KIT HOSTSIM DATA_MODULE

Makes KIT hold exactly the modder's kit: the files of this source tree a mod build needs (the
framework, the CMake functions and toolchain file, the template and new-mod, the release
scripts), the kit's own Makefile, CMakeLists.txt, README, VERSION, CHANGELOG and LICENSE at
its root (from tools/kit/), the simulated host HOSTSIM with the host's DATA_MODULE in
hostsim/, and docs/writing-a-mod.md as the kit shows it."""
import glob
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_views import kit_view  # noqa: E402

# Files of the source tree, by pattern, kept at the same path in the kit.
FROM_TREE = ["cmake/ModBuild.cmake", "cmake/Mods.cmake", "cmake/WindowsBuild.cmake", "cmake/ModTargets.cmake",
             "cmake/i686-mingw.cmake", "cmake/mod.ini.in", "cmake/version.rc.in",
             "framework/*.h", "framework/*.cpp",
             "tools/new-mod/new_mod.py", "tools/new-mod/template/*",
             "tools/release/lay_out_dist.py", "tools/release/make_archives.py", "tools/release/ship_binary.py",
             "tools/release/pe.py"]
KIT_ROOT = ["Makefile", "CMakeLists.txt", "README.md", "VERSION", "CHANGELOG.md", "LICENSE"]
PAGE = "docs/writing-a-mod.md"


def copy(src, dest):
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    shutil.copyfile(src, dest)
    shutil.copymode(src, dest)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    source, kit, hostsim, data_module = argv
    if os.path.isdir(kit):
        shutil.rmtree(kit)
    for pattern in FROM_TREE:
        paths = sorted(glob.glob(os.path.join(source, pattern)))
        if not paths:
            sys.exit(f"lay_out_kit: nothing in {source} matches {pattern}")
        for path in paths:
            copy(path, os.path.join(kit, os.path.relpath(path, source)))
    for name in KIT_ROOT:
        copy(os.path.join(source, "tools", "kit", name), os.path.join(kit, name))
    for path in (hostsim, data_module):
        copy(path, os.path.join(kit, "hostsim", os.path.basename(path)))
    with open(os.path.join(source, PAGE)) as f:
        page = kit_view(f.read())
    os.makedirs(os.path.join(kit, "docs"))
    with open(os.path.join(kit, PAGE), "w") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
