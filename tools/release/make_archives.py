#!/usr/bin/env python3
"""make_archives.py BUILD OUT

From the mod folders in BUILD/stage/ and their debug files in BUILD/symbols/, writes to OUT
<mod>-<version>.zip (the folder as a player drops it into the game's mods folder),
<mod>-symbols-<version>.zip (the .debug files, in the same folder), for each folder of
BUILD/kit/ (the modder's kit, versioned by its VERSION file) <kit>-<version>.zip, and
SHA256SUMS. Entries are in a fixed order with fixed times and permissions, so one commit
always gives the same bytes."""
import hashlib
import os
import re
import sys
import time
import zipfile

ZIP_EPOCH_MIN = 315532800  # 1980-01-01, the earliest time a zip entry can hold


def mod_version(folder):
    """The version of mod.ini; refuses a changelog whose top entry is another one."""
    with open(os.path.join(folder, "mod.ini")) as f:
        version = re.search(r"^Version=(.*)$", f.read(), re.M).group(1).strip()
    return in_changelog(folder, "mod.ini", version)


def kit_version(folder):
    """The one line of the kit's VERSION, checked against its changelog likewise."""
    with open(os.path.join(folder, "VERSION")) as f:
        version = f.readline().strip()
    return in_changelog(folder, "VERSION", version)


def in_changelog(folder, source, version):
    with open(os.path.join(folder, "CHANGELOG.md")) as f:
        top = re.search(r"^## (\S+)", f.read(), re.M)
    if not top or top.group(1) != version:
        sys.exit(f"{folder}: {source} says version {version} but the top entry of CHANGELOG.md is "
                 f"{top.group(1) if top else 'missing'}; add an entry for {version}")
    return version


def write_zip(path, folder, prefix, epoch):
    when = time.gmtime(max(epoch, ZIP_EPOCH_MIN))[:6]
    entries = [(prefix + "/", None)]
    for root, dirs, files in os.walk(folder):
        rel = os.path.relpath(root, folder)
        base = prefix + "/" + ("" if rel == "." else rel.replace(os.sep, "/") + "/")
        entries += [(base + d + "/", None) for d in dirs]
        entries += [(base + f, os.path.join(root, f)) for f in files]
    with zipfile.ZipFile(path + ".tmp", "w") as z:
        for name, src in sorted(entries):
            info = zipfile.ZipInfo(name, when)
            info.create_system = 3  # permissions below are Unix ones, the same on every machine
            if src is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
            else:
                executable = name.endswith((".dll", ".exe"))
                info.external_attr = (0o100755 if executable else 0o100644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(src, "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    build, out = argv
    stage, symbols = os.path.join(build, "stage"), os.path.join(build, "symbols")
    with open(os.path.join(build, "source-date-epoch")) as f:
        epoch = int(f.read())
    # Every version is checked before anything is written: a release is whole or not made.
    versions = {mod: mod_version(os.path.join(stage, mod)) for mod in sorted(os.listdir(stage))}
    kits = os.path.join(build, "kit")
    kit_versions = {kit: kit_version(os.path.join(kits, kit))
                    for kit in (sorted(os.listdir(kits)) if os.path.isdir(kits) else [])}
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.endswith(".zip") or old == "SHA256SUMS":
            os.remove(os.path.join(out, old))
    archives = []
    for mod, version in versions.items():
        for name, folder in ((f"{mod}-{version}.zip", os.path.join(stage, mod)),
                             (f"{mod}-symbols-{version}.zip", os.path.join(symbols, mod))):
            write_zip(os.path.join(out, name), folder, mod, epoch)
            archives.append(name)
    for kit, version in kit_versions.items():
        name = f"{kit}-{version}.zip"
        write_zip(os.path.join(out, name), os.path.join(kits, kit), kit, epoch)
        archives.append(name)
    with open(os.path.join(out, "SHA256SUMS"), "w") as f:
        for name in archives:
            with open(os.path.join(out, name), "rb") as a:
                f.write(f"{hashlib.sha256(a.read()).hexdigest()}  {name}\n")

    print(f"release in {out} (time stamps {time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime(epoch))} UTC):")
    for name in archives:
        print(f"  {name:34} {os.path.getsize(os.path.join(out, name)):>9} bytes")
    for mod in sorted(os.listdir(stage)):
        for f in sorted(os.listdir(os.path.join(stage, mod))):
            if f.endswith((".dll", ".exe")):
                debug = os.path.join(symbols, mod, f + ".debug")
                print(f"  {mod}/{f}: {os.path.getsize(os.path.join(stage, mod, f))} bytes stripped, "
                      f"{os.path.getsize(debug)} bytes in {f}.debug")


if __name__ == "__main__":
    main(sys.argv[1:])
