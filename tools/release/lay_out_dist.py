#!/usr/bin/env python3
"""Lays out one mod folder, and keeps whatever a modder changed in dist/.

  lay_out_dist.py STAGE DIST MOD PATH=SOURCE...
      Makes STAGE hold exactly the listed files (the folder as it ships), then brings
      DIST/MOD up to date with it. dist/.generated/MOD.sha256 records what the build last
      wrote there: a file in DIST/MOD that matches neither that record nor the new file is
      somebody's own work, so it is kept, and the build fails saying so.
  lay_out_dist.py --clean DIST
      Removes from DIST the files the build wrote and nobody changed since; keeps the rest.
"""
import hashlib
import os
import shutil
import sys

RECORDS = ".generated"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read_record(path):
    record = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                value, name = line.rstrip("\n").split("  ", 1)
                record[name] = value
    return record


def write_record(path, record):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w") as f:
        for name in sorted(record):
            f.write(f"{record[name]}  {name}\n")
    os.replace(path + ".tmp", path)


def copy(src, dest):
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    shutil.copyfile(src, dest + ".tmp")
    shutil.copymode(src, dest + ".tmp")
    os.replace(dest + ".tmp", dest)


def stage(stage_dir, pairs):
    if os.path.isdir(stage_dir):
        shutil.rmtree(stage_dir)
    for name, src in pairs:
        copy(src, os.path.join(stage_dir, name))


def lay_out(stage_dir, dist, mod, names):
    record_path = os.path.join(dist, RECORDS, mod + ".sha256")
    written = read_record(record_path)
    kept = []
    record = {}
    for name in names:
        src, dest = os.path.join(stage_dir, name), os.path.join(dist, mod, name)
        new = digest(src)
        current = digest(dest) if os.path.isfile(dest) else None
        if current == new:
            pass
        elif not os.path.lexists(dest) or (current is not None and current == written.get(name)):
            copy(src, dest)  # new, or the build's own from an earlier run
        else:
            kept.append(dest)
            if name in written:
                record[name] = written[name]
            continue
        record[name] = new
    for name in sorted(set(written) - set(names)):
        dest = os.path.join(dist, mod, name)
        if os.path.isfile(dest) and digest(dest) == written[name]:
            os.remove(dest)
    write_record(record_path, record)
    for dest in kept:
        print(f"{os.path.relpath(dest)} differs from the generated one and is kept; move your file "
              f"elsewhere (make run MODS=/path/to/your/mods) or delete it, then build again",
              file=sys.stderr)
    return 1 if kept else 0


def clean(dist):
    records = os.path.join(dist, RECORDS)
    if not os.path.isdir(records):
        return 0
    for entry in sorted(os.listdir(records)):
        mod = entry[:-len(".sha256")]
        for name, value in read_record(os.path.join(records, entry)).items():
            path = os.path.join(dist, mod, name)
            if os.path.isfile(path) and digest(path) == value:
                os.remove(path)
        os.remove(os.path.join(records, entry))
    for root, _, _ in sorted(os.walk(dist), reverse=True):
        if not os.listdir(root):
            os.rmdir(root)
    if os.path.isdir(dist):
        left = sorted(os.path.relpath(os.path.join(r, f)) for r, _, fs in os.walk(dist) for f in fs)
        print("kept, not written by the build or changed since: " + ", ".join(left), file=sys.stderr)
    return 0


def main(argv):
    if len(argv) == 2 and argv[0] == "--clean":
        return clean(argv[1])
    if len(argv) < 4 or any("=" not in a for a in argv[3:]):
        print(__doc__, file=sys.stderr)
        return 2
    stage_dir, dist, mod = argv[:3]
    pairs = [tuple(a.split("=", 1)) for a in argv[3:]]
    stage(stage_dir, pairs)
    return lay_out(stage_dir, dist, mod, [name for name, _ in pairs])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
