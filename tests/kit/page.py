"""The examples of the modder's page, in order, and how each is checked.

Every fenced block of the page follows a marker line, an HTML comment:
  <!-- run -->          ```sh   each line a command run in the working folder; each must exit 0
  <!-- run, fails -->   ```sh   likewise, each must fail
  <!-- output -->       ```text its lines appear, in order, in the output of the last run block;
                                a line ending in "..." stands for every line it begins
  <!-- excerpt PATH --> ```any  its lines appear, one after the other, in the file PATH
  <!-- edit PATH -->    ```diff its "-" lines, one after the other in PATH, become its "+" lines
A block without a marker, or with another one, is a fault of the page."""
import os
import re
import subprocess
import time

MARKER = re.compile(r"^<!-- (run|run, fails|output|excerpt \S+|edit \S+) -->$")
OTHER_COMMENT = re.compile(r"^<!-- /?(repo|kit) -->$")


class PageFault(AssertionError):
    pass


def blocks(page):
    """(line number, marker, lines) of every fenced block, in order."""
    found, marker, lines = [], None, page.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("<!--") and not OTHER_COMMENT.match(line):
            m = MARKER.match(line)
            if not m:
                raise PageFault(f"line {i + 1}: unknown marker {line}")
            marker = m.group(1)
        elif line.startswith("```"):
            start = i
            i += 1
            body = []
            while i < len(lines) and lines[i] != "```":
                body.append(lines[i])
                i += 1
            if i == len(lines):
                raise PageFault(f"line {start + 1}: the block does not end")
            if marker is None:
                raise PageFault(f"line {start + 1}: a block without a marker says nothing the tests check")
            found.append((start + 1, marker, body))
            marker = None
        elif line.strip() and marker is not None and not OTHER_COMMENT.match(line):
            raise PageFault(f"line {i + 1}: text between a marker and its block")
        i += 1
    return found


def lines_match(expected, actual):
    expected = expected.rstrip()
    return actual.startswith(expected[:-3]) if expected.endswith("...") else actual.rstrip() == expected


def find_in_order(expected, output, where):
    actual = output.split("\n")
    at = 0
    for line in expected:
        while at < len(actual) and not lines_match(line, actual[at]):
            at += 1
        if at == len(actual):
            raise PageFault(f"{where}: the output lacks, after the lines before it: {line!r}")
        at += 1


def read_lines(path):
    with open(path) as f:
        return f.read().split("\n")


def find_run(expected, lines):
    """Index of the first of len(expected) lines of `lines` equal to `expected`, or -1."""
    want = [e.rstrip() for e in expected]
    for i in range(len(lines) - len(want) + 1):
        if [x.rstrip() for x in lines[i:i + len(want)]] == want:
            return i
    return -1


class PageRun:
    """Follows the page in FOLDER; times[command] are the seconds each command took."""

    def __init__(self, folder, env):
        self.folder, self.env = folder, env
        self.output = ""
        self.times = []

    def run(self, line_no, marker, body):
        where = f"page line {line_no}"
        if marker.startswith("run"):
            self.output = ""
            for command in filter(str.strip, body):
                start = time.monotonic()
                done = subprocess.run(command, shell=True, cwd=self.folder, env=self.env,
                                      capture_output=True, text=True)
                self.times.append((command, time.monotonic() - start))
                out = (done.stdout + done.stderr).replace("\r", "")
                self.output += out
                failed = done.returncode != 0
                if failed != (marker == "run, fails"):
                    raise PageFault(f"{where}: {command}: exit status {done.returncode}\n{out[-3000:]}")
        elif marker == "output":
            find_in_order(body, self.output, where)
        elif marker.startswith("excerpt "):
            path = os.path.join(self.folder, marker.split(" ", 1)[1])
            if find_run(body, read_lines(path)) < 0:
                raise PageFault(f"{where}: {path} does not hold the excerpt")
        elif marker.startswith("edit "):
            path = os.path.join(self.folder, marker.split(" ", 1)[1])
            bad = [b for b in body if not b.startswith(("-", "+"))]
            if bad:
                raise PageFault(f"{where}: an edit's lines begin with - or +, not: {bad[0]!r}")
            old = [b[1:] for b in body if b.startswith("-")]
            new = [b[1:] for b in body if b.startswith("+")]
            lines = read_lines(path)
            at = find_run(old, lines)
            if at < 0 or find_run(old, lines[at + 1:]) >= 0:
                raise PageFault(f"{where}: the lines to replace are not in {path} exactly once")
            with open(path, "w") as f:
                f.write("\n".join(lines[:at] + new + lines[at + len(old):]))
