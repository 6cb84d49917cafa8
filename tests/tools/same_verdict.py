#!/usr/bin/env python3
"""The native and the Windows build of each tool give the same answer on the same file.

Runs lvltool and velmorb-config of both builds over the committed fuzz corpora and
regressions and over damaged and odd files written here (with a device, a FIFO and a garden
file that fills memory), and compares stdout, stderr and the exit status of every pair of
runs; lvltool sample on paths it cannot write, and through a symbolic link. The only normalisation: the Windows C runtime writes
"\\r\\n" for every "\\n" on stdout and stderr, which is turned back. Paths reach both builds as
the same POSIX spelling (Wine passes them unchanged), so they need none.

  same_verdict.py --native DIR --win DIR --work DIR

Wine runs through tools/with-wine.sh; the script starts itself once inside it.
Exit status 0 when every pair agrees.
"""
import argparse
import array
import concurrent.futures
import difflib
import os
import random
import shutil
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = ("lvltool", "velmorb-config")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def land_files(out):
    """Damaged copies of the sample garden: header fields swept, cuts, install-rule faults, bit flips."""
    with open(os.path.join(ROOT, "fuzz", "corpus", "landtable", "sample-garden.sa2blvl"), "rb") as f:
        sample = f.read()
    size = len(sample)
    files = []

    def damaged(name, change):
        data = bytearray(sample)
        change(data)
        files.append(write(os.path.join(out, "land-" + name), bytes(data)))

    def put32(data, at, value):
        data[at:at + 4] = struct.pack("<I", value & 0xFFFFFFFF)

    for at, field in ((8, "table"), (12, "chunks")):
        for value in (0, 1, 16, size - 1, size, size + 1, 0x7FFFFFFC, 0xFFFFFFFF):
            damaged("%s-%x" % (field, value), lambda d, at=at, value=value: put32(d, at, value))
    for cut in (0, 1, 7, 8, 15, 16, size // 3, size // 2, size - 4, size - 1):
        damaged("cut-%d" % cut, lambda d, cut=cut: d.__delitem__(slice(cut, None)))
    damaged("version-2", lambda d: d.__setitem__(7, 2))
    damaged("magic-mixed", lambda d: d.__setitem__(3, ord("L")))
    table = struct.unpack_from("<I", sample, 8)[0]
    entries = struct.unpack_from("<I", sample, table + 0x10)[0]
    for count in (0, 2, 3, 0x7FFF, 0xFFFF):
        damaged("entry-count-%d" % count, lambda d, c=count: d.__setitem__(slice(table, table + 2), struct.pack("<H", c)))
    for entry in range(4):
        damaged("entry-%d-no-object" % entry, lambda d, e=entry: put32(d, entries + 32 * e + 0x10, 0))
    damaged("padded", lambda d: d.extend(b"\0" * 4096))
    flips = random.Random(20)
    for n in range(40):
        def flip(d):
            for _ in range(1 + n % 3):
                bit = flips.randrange(len(d) * 8)
                d[bit // 8] ^= 1 << (bit % 8)
        damaged("flip-%02d" % n, flip)
    return files


def config_files(out):
    """Odd config.ini files: line ends, byte-order marks, Ctrl-Z, headers, sizes, and text-mode traps."""
    many = b"".join(b"Key%07d=value %d\n" % (i, i) for i in range(60000))
    rows = {
        "plain": b"Sonic=shadow\nAmy= HeroesAmy \n",
        "empty": b"",
        "crlf": b"Sonic=shadow\r\nTails=amy\r\n",
        "cr-only": b"Sonic=shadow\rTails=amy\rAmy=rouge\r",
        "cr-only-long": b"".join(b"Tails=knuckles%d\r" % i for i in range(400)),
        "utf8-bom": b"\xEF\xBB\xBFSonic=shadow\nTails=amy\n",
        "utf8-bom-header": b"\xEF\xBB\xBF[Extra]\nSonic=shadow\n",
        "utf8-bom-comment": b"\xEF\xBB\xBF; note\nSonic=shadow\n",
        "utf16": "Sonic=amy\r\n".encode("utf-16"),
        "ctrlz-end-of-value": b"Sonic=shadow\x1A\nTails=amy\n",
        "ctrlz-after-cr": b"Sonic=shadow\r\x1ATails=amy\n",
        "ctrlz-last-byte": b"Sonic=shadow\n\x1A",
        "ctrlz-first": b"\x1ASonic=shadow\n",
        "ctrlz-at-4096": b"x" * 4090 + b"\nA=1\x1AB=2\n",
        "crlf-at-buffer-edges": b"".join(b"k%d=" % i + b"v" * (500 + i) + b"\r\n" for i in range(40)),
        "headers": b"Amy=tails\n[Extra] x=1\nSonic=shadow\nFoo=bar\n[]\nAmy=sonic\n [Other]\n[Ex;tra]\n\\[Q]\n[Open\n",
        "escapes": b"Sonic=sha\\dow\nTails=amy\\\r\nAmy=\\;rouge\n",
        "nul": b"Son\0ic=shadow\nTails=amy\0junk\n\0Amy=rouge\n",
        "long-line": b"Sonic=" + b"s" * 5000 + b"\nTails=amy\n",
        "piece-edge": b"A" * 1022 + b"\r\nSonic=shadow\n",
        "duplicates": b"Sonic=amy\nSonic=tails\nSonic=shadow\n",
        "own-source-and-unknown": b"Knuckles=KNUCKLES\nTails=\tknuckles\nEggman=nobody\nsonic=amy\n",
        "notes": b"Sonic=sonic\nAmy=\nTails=amy\nTails=amy\n[Extra]\nTails=amy\nKnuckles=knuckles\n",
        "escaped-close": b"[abc\\]\n\\[abc]\nSo\x7Fnic=amy\n",
        "many-entries": many,
        "many-headers": b"".join(b"[s%d]\nSonic=amy\n" % i for i in range(20000)),
    }
    files = [write(os.path.join(out, "config-" + name + ".ini"), data) for name, data in sorted(rows.items())]
    # Random text made of the bytes the reader and text mode care about.
    alphabet = b"aS=\r\r\n\n\x1A\0[];\\ \t"
    pick = random.Random(21)
    for n in range(24):
        data = bytes(pick.choice(alphabet) for _ in range(pick.randrange(1, 12000)))
        files.append(write(os.path.join(out, "config-random-%02d.ini" % n), data))
    return files


def committed_files():
    files = []
    for top in ("corpus", "regressions"):
        base = os.path.join(ROOT, "fuzz", top)
        for dirpath, _, names in sorted(os.walk(base)):
            files += [os.path.join(dirpath, n) for n in sorted(names)]
    return files


def special_paths(out):
    """A folder, missing paths, and what is not a file: a device, and a FIFO that has no writer
    (opening it would block; both builds refuse it before opening)."""
    folder = os.path.join(out, "a-folder")
    os.makedirs(folder)
    plain = write(os.path.join(out, "a-file"), b"Sonic=shadow\n")
    fifo = os.path.join(out, "a-fifo")
    os.mkfifo(fifo)
    return [folder, os.path.join(out, "no-such-file"), os.path.join(plain, "inside-a-file"), "", "/dev/zero", fifo]


def memory_filling_land(out):
    """The sample garden's records, then 24 million empty chunks each of its own tag (192 MB):
    keeping them all takes more memory than either build has (about 2 GiB under Wine; the
    native tools stop at 1.5 GiB, before the address sanitizer's own limit). Both must say
    "not enough memory for the chunks it keeps" (exit 3). Checked one build at a time, after
    the rest, as each run takes up to 2 GiB."""
    with open(os.path.join(ROOT, "fuzz", "corpus", "landtable", "sample-garden.sa2blvl"), "rb") as f:
        sample = f.read()
    chunk_list = struct.unpack_from("<I", sample, 12)[0]
    n = 24000000
    chunks = array.array("I", bytes(8 * n))
    chunks[0::2] = array.array("I", range(0x01000000, 0x01000000 + n))
    path = os.path.join(out, "land-24-million-chunks-kept.sa2blvl")
    with open(path, "wb") as f:
        f.write(sample[:chunk_list])
        chunks.tofile(f)
        f.write(b"END\0")
    return path


def tool_commands(out):
    """lvltool sample where the write cannot succeed or the target is not a file."""
    return [("lvltool", "sample", "/nonexistent/dir/x.lvl"), ("lvltool", "sample", os.path.join(out, "a-fifo")),
            ("lvltool", "sample", os.path.join(out, "a-folder"))]


def sample_through_links(out, native_dir, win_dir):
    """lvltool sample LINK replaces the file the link names and keeps the link, in both builds."""
    problems = []
    for name, argv in (("native", [os.path.join(native_dir, "lvltool")]),
                       ("Windows", ["wine", os.path.join(win_dir, "lvltool.exe")])):
        target = write(os.path.join(out, "link-target-" + name), b"old")
        link = os.path.join(out, "link-" + name)
        os.symlink(os.path.basename(target), link)
        status = run(argv + ["sample", link])[0]
        if status != 0 or not os.path.islink(link) or os.path.getsize(target) < 1000:
            problems.append("differ: lvltool sample through a link, %s build: exit %s, link kept %s, target %d bytes"
                            % (name, status, os.path.islink(link), os.path.getsize(target)))
    return problems


def not_plain_files():
    """A path whose reading fails: velmorb-config must call it a read error, not a clean file.
    (The device and the pipe are among special_paths, for both tools.)"""
    return ["/proc/self/mem"]


def commands(files, config_only):
    for path in files:
        yield ("lvltool", "check", path)
        yield ("lvltool", "info", path)
        yield ("velmorb-config", "check", path)
    for path in config_only:
        yield ("velmorb-config", "check", path)
    for tool in TOOLS:
        for args in ((), ("--help",), ("--version",), ("check",), ("no-such-command", "x"), ("check", "a", "b")):
            yield (tool,) + args


def run(argv):
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              timeout=300)
        return done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired:
        return "timed out", b"", b""


def compare(command, native_dir, win_dir):
    tool, args = command[0], list(command[1:])
    native = run([os.path.join(native_dir, tool)] + args)
    windows = run(["wine", os.path.join(win_dir, tool + ".exe")] + args)
    windows = (windows[0], windows[1].replace(b"\r\n", b"\n"), windows[2].replace(b"\r\n", b"\n"))
    if native == windows and native[0] != "timed out":
        return None
    lines = ["differ: %s" % " ".join(command)]
    if native[0] != windows[0]:
        lines.append("  exit status: native %s, Windows %s" % (native[0], windows[0]))
    for stream, a, b in (("stdout", native[1], windows[1]), ("stderr", native[2], windows[2])):
        if a != b:
            diff = difflib.unified_diff(a.decode("latin-1").splitlines(), b.decode("latin-1").splitlines(),
                                        "native " + stream, "Windows " + stream, lineterm="", n=1)
            lines += ["  " + d for d in list(diff)[:40]]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", required=True, help="folder of the native build's tools")
    parser.add_argument("--win", required=True, help="folder of the Windows build's tools")
    parser.add_argument("--work", required=True, help="scratch folder for the generated files")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()

    if "SAME_VERDICT_IN_WINE" not in os.environ:
        os.environ["SAME_VERDICT_IN_WINE"] = "1"
        return subprocess.call([os.path.join(ROOT, "tools", "with-wine.sh"), sys.executable] + sys.argv)

    missing = [p for p in [os.path.join(options.native, t) for t in TOOLS] +
               [os.path.join(options.win, t + ".exe") for t in TOOLS] if not os.path.isfile(p)]
    if missing:
        print("same_verdict: missing %s (make test builds both builds first)" % ", ".join(missing))
        return 1

    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    files = committed_files() + land_files(options.work) + config_files(options.work) + special_paths(options.work)
    config_only = not_plain_files()
    todo = list(commands(files, config_only)) + tool_commands(options.work)
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        differences = [d for d in pool.map(lambda c: compare(c, options.native, options.win), todo) if d]
    heavy = memory_filling_land(options.work)
    files.append(heavy)
    todo.append(("lvltool", "check", heavy))
    differences += [d for d in [compare(todo[-1], options.native, options.win)] if d]
    os.remove(heavy)
    differences += sample_through_links(options.work, options.native, options.win)
    for d in differences:
        print(d)
    print("same_verdict: %d commands on %d inputs, %d differ" % (len(todo), len(files) + len(config_only), len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
