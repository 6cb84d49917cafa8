#!/usr/bin/env python3
"""Checks the report page as headless Chromium left it (its DOM after the script ran) against
the text report of the same run: what a modder needs must be on the page.

Usage: check_page.py DOM_HTML REPORT_TXT
Prints one line per fault and exits 1 when there is any.
"""
import re
import sys
from html.parser import HTMLParser


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children, self.text = tag, dict(attrs), parent, [], []

    def classes(self):
        return self.attrs.get('class', '').split()

    def all_text(self):
        return ''.join(t if isinstance(t, str) else t.all_text() for t in self.text)

    def find(self, tag=None, cls=None):
        out = []
        for c in self.children:
            if (tag is None or c.tag == tag) and (cls is None or cls in c.classes()):
                out.append(c)
            out.extend(c.find(tag, cls))
        return out


class Tree(HTMLParser):
    VOID = {'meta', 'br', 'img', 'input', 'link', 'hr'}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node('root', [], None)
        self.at = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        self.at.children.append(node)
        self.at.text.append(node)
        if tag not in self.VOID:
            self.at = node

    def handle_startendtag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        self.at.children.append(node)
        self.at.text.append(node)

    def handle_endtag(self, tag):
        node = self.at
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.at = node.parent

    def handle_data(self, data):
        self.at.text.append(data)


faults = []


def all_nodes(node):
    for c in node.children:
        yield c
        yield from all_nodes(c)


def ancestors(node):
    while node.parent is not None:
        node = node.parent
        yield node


def finding_words(red, section):
    """The words of the verdict that name what a red element of a mod's section shows."""
    around = {c for n in [red, *ancestors(red)] for c in n.classes()}
    if 'fault' in around:
        return [' fault']
    if 'files-read' in around or 'input-unused' in around:
        return ['not used as written']
    if 'left-words' in around:
        return ['did not put back']
    text = red.all_text()
    if text.startswith('could not load'):
        return ['not loaded']
    if text.startswith('could not run'):
        return ['not run']
    return []


def check(ok, what):
    if not ok:
        faults.append(what)


def sections(report):
    """The text report's mod sections: name -> lines."""
    out, name = {}, None
    for line in report.splitlines():
        m = re.match(r'^== (\S+) ==$', line)
        if m:
            name = m.group(1)
            out[name] = []
        elif name:
            out[name].append(line)
    return out


def block(lines, head):
    """The lines of a section's block that starts with the line `head` (two spaces in), without
    their indentation: those indented further, up to the next line that is not."""
    out, inside = [], False
    for line in lines:
        if line.startswith('  ' + head):
            inside = True
        elif inside and line.startswith('    '):
            out.append(line)
        elif inside:
            break
    return out


def frame_effects(lines):
    """The effects of a section's frames: its frames block without the heads (four spaces in),
    which hold the frames and the script's label."""
    return [l.strip() for l in block(lines, 'frames') if l.startswith('      ')]


def main():
    dom_path, report_path = sys.argv[1], sys.argv[2]
    tree = Tree()
    tree.feed(open(dom_path, encoding='utf-8').read())
    root = tree.root
    report = open(report_path, encoding='utf-8').read()
    body = root.find('body')[0]
    check(body.attrs.get('data-ready') == 'yes', "the page's script did not run to its end")

    # The page opens with the verdict of the text report's summary, then the summary itself.
    verdicts = [l.strip() for l in report.splitlines() if l.startswith('  verdict: ')]
    check(len(verdicts) == 1, f'the text report has {len(verdicts)} verdict lines, not 1')
    first = next((c for c in body.children if c.tag != 'h1'), None)
    check(first is not None and 'verdict' in first.classes(), 'the page does not open with the verdict')
    if first is not None and verdicts:
        check(first.all_text().strip() == verdicts[0], f'the page verdict {first.all_text()!r} is not the text report\'s {verdicts[0]!r}')
    verdict_text = verdicts[0] if verdicts else ''
    # The verdict leads to each finding it names; the findings come before the long tables.
    ids = {n.attrs['id'] for n in all_nodes(body) if 'id' in n.attrs}
    links = first.find('a') if first is not None else []
    for a in links:
        target = a.attrs.get('href', '')
        check(target.startswith('#') and target[1:] in ids, f'the verdict links to {target!r}, which is not on the page')
    if re.search(r'[1-9]\d* host fields? written by more than one mod', verdict_text):
        check(any(a.attrs.get('href') == '#conflicts' for a in links), 'the verdict does not lead to the conflicts')
    if ' fault' in verdict_text.split(';')[0]:
        check(any(a.attrs.get('href') == '#faults' for a in links), 'the verdict does not lead to the faults')
    order = [n for n in all_nodes(body) if n.attrs.get('id') in ('conflicts', 'faults') or
             (n.tag == 'table' and 'script' in n.classes()) or (n.tag == 'section' and 'mod' in n.classes())]
    firsts = [n.attrs.get('id') or n.tag for n in order]
    check(firsts[:1] in (['faults'], ['conflicts']), f'the page shows {firsts[:3]} before the conflicts and faults')
    summary = report.split('\nsummary:\n', 1)[1].splitlines()[:-1] if '\nsummary:\n' in report else []
    shown = [li.all_text() for ul in root.find('ul', 'run-summary') for li in ul.find('li')]
    check(shown == [l.strip() for l in summary], f'the summary on the page {shown} is not the text report\'s')

    # The combined play script, each stretch with its frame numbers, as in the text report.
    script = [l.strip() for l in block(report.splitlines(), 'the combined script')]
    rows = [' '.join(td.all_text() for td in tr.find('td')) for t in root.find('table', 'script') for tr in t.find('tr')[1:]]
    check(len(rows) == len(script) and len(rows) > 0, f'{len(rows)} script rows on the page, {len(script)} in the text')
    for line, row in zip(script, rows):
        m = re.match(r'^(frames? [^,]*(?:, each\))?), (\S+) script: (.*)$', line)
        check(m is not None and row == f'{m.group(1)} {m.group(2)} {m.group(3)}', f'script row {row!r} is not {line!r}')

    for name, lines in sections(report).items():
        if name == 'all':
            continue
        found = [s for s in root.find('section') if s.attrs.get('id') == 'mod-' + name]
        check(len(found) == 1, f'{name}: no section on the page')
        if not found:
            continue
        section = found[0]
        # "  Name Version by Author: Description"
        head = lines[0].strip()
        m = re.match(r'^(.*) (\S*) by (.*?):(?: (.*))?$', head)
        check(m is not None, f'{name}: the text report has no name line')
        if m:
            about = ' '.join(n.all_text() for n in section.find(cls='about'))
            check(m.group(1) in about and (not m.group(2) or 'version ' + m.group(2) in about),
                  f'{name}: name and version not shown ({about!r})')
            description = ' '.join(n.all_text() for n in section.find(cls='description'))
            check(description.strip() == (m.group(4) or ''), f'{name}: description not shown')
        # The unload check, with every word and routine the text report finds still leading into the image.
        unload = ' '.join(n.all_text() for n in section.find('div', 'unload-check'))
        code_same = any(l == '  after unload host code is as before loading' for l in lines)
        check(('host code is as before loading' in unload) == code_same and ('NOT as before loading' in unload) != code_same,
              f'{name}: the unload check of host code is not shown as in the text')
        # Two kinds: host words the mod left, a finding and red; values handed over by call, plain
        # and said to be kept by the loader, with where the mod's MODDING.md says so.
        kinds = {'words': (r'^  after unload \d+ host words? the mod stored', 'left-words'),
                 'handed': (r'^  after unload \d+ values? handed over by call', 'handed')}
        for kind, (head, cls) in kinds.items():
            heads = [l for l in lines if re.match(head, l)]
            shown = section.find('div', cls)
            check(len(heads) == len(shown), f'{name}: {len(heads)} {kind} heads in the text, {len(shown)} on the page')
            if not heads or not shown:
                continue
            text = shown[0].all_text()
            for line in block(lines, heads[0].strip()):
                check(line.strip() in text, f'{name}: {kind} line not on the page: {line.strip()}')
            red = bool(shown[0].find(cls='bad'))
            check(red == (kind == 'words'), f'{name}: the {kind} of the unload check are {"red" if red else "not red"}')
            if kind == 'handed':
                note = ' '.join(p.all_text() for p in shown[0].find('p', 'note'))
                check('keep these until the game exits' in note and "MODDING.md" in note,
                      f'{name}: the values handed over lack what keeps them and where the mod says so: {note!r}')
        left = [l for l in lines if re.match(kinds['words'][0], l) or re.match(kinds['handed'][0], l)]
        check(bool(left) != ('Nothing the host holds leads into the released image' in unload),
              f'{name}: what leads into the released image is not shown as in the text')
        # Red only for what the verdict names.
        for red in section.find(cls='bad'):
            text = red.all_text()
            named = any(word in verdict_text for word in finding_words(red, section))
            check(named, f'{name}: red that the verdict does not name: {text[:120]!r}')
        # Every effect of every frame the text shows is on the page.
        frames = ' '.join(n.all_text() for n in section.find('table', 'frames'))
        for line in frame_effects(lines):
            check(line in frames, f'{name}: per-frame effect missing from the page: {line}')
        # Files read, with the verdict in the text report's words.
        files = ' '.join(n.all_text() for n in section.find('table', 'files-read'))
        for line in block(lines, 'files read by Init'):
            fm = re.match(r'^    (\S.*?)(, \d+ bytes: |: not found; )(.*)$', line)
            if fm:
                check(fm.group(1) in files and fm.group(3) in files, f'{name}: file read not shown: {line.strip()}')
            elif line.strip():
                check(line.strip() in files, f'{name}: a line about a file read not shown: {line.strip()}')
        # Every mark on the map names its host item, and says it in its tooltip; its number is
        # written on the map and the list under it names it, outside any closed part of the page.
        numbers = {t.all_text() for svg in section.find('svg', 'map') for t in svg.find('text', 'mark-label')}
        listed = {}
        for table in section.find('table', 'marks'):
            check(not any(n.tag == 'details' and 'open' not in n.attrs for n in ancestors(table)),
                  f'{name}: the list of marks is in a closed part of the page')
            for tr in table.find('tr')[1:]:
                cells = [td.all_text() for td in tr.find('td')]
                if len(cells) == 3:
                    listed[cells[0]] = cells[2]
        for mark in section.find('rect', 'mark'):
            item = mark.attrs.get('data-item', '')
            title = ' '.join(t.all_text() for t in mark.find('title'))
            check(item != '' and title.startswith(item), f'{name}: a map mark without a name: {title!r}')
            if item == 'HostObjectEntry':
                check('(16 bytes of data written)' in title, f'{name}: a 16-byte record is not one mark: {title!r}')
            label = mark.attrs.get('data-label', '')
            check(label in numbers, f'{name}: mark {title!r} has no number written on the map')
            check(listed.get(label) == title, f'{name}: mark {label} is listed as {listed.get(label)!r}, not {title!r}')

    kestrun = [s for s in root.find('section') if s.attrs.get('id') == 'mod-kestrun']
    if kestrun:
        strips = kestrun[0].find('svg', 'strips')
        check(len(strips) == 1, 'kestrun: no colour strips')
        if strips:
            axis = strips[0].find('g', 'frame-axis')
            check(len(axis) == 1 and 'frame' in axis[0].all_text(), 'kestrun: the strips have no frame axis')
            ticks = [t.all_text() for t in strips[0].find('text', 'tick')]
            check('1' in ticks and len(ticks) >= 3, f'kestrun: the frame axis has no frame numbers ({ticks})')
            for cls in ('light-load', 'cue-call', 'mode-write'):
                check(len(strips[0].find(cls=cls)) >= 1, f'kestrun: no {cls} mark on the strips')
        check(len(kestrun[0].find('p', 'strips-legend')) == 1, 'kestrun: the strips have no legend')

    velmorb = [s for s in root.find('section') if s.attrs.get('id') == 'mod-velmorb']
    if velmorb:
        plot = velmorb[0].find('svg', 'camera-plot')
        check(len(plot) == 1, 'velmorb: no camera chart')
        if plot:
            low, high = float(plot[0].attrs['data-y-min']), float(plot[0].attrs['data-y-max'])
            # The scripted lift goes from 400 to about 416.6: the scale must show it.
            check(390 <= low < 400 and 416.6 < high <= 430, f'velmorb: camera chart scaled {low}..{high}, not to the data')
            labels = ' '.join(t.all_text() for t in plot[0].find('text', 'axis-label'))
            check('camera height' in labels and 'frame' in labels, f'velmorb: chart axes not labelled ({labels!r})')
            ticks = [float(t.all_text()) for t in plot[0].find('text', 'y-tick')]
            check(len(ticks) >= 3 and min(ticks) >= low, f'velmorb: height axis ticks {ticks}')
        # The built-in example run is labelled a demonstration, and its warnings are not red.
        shows = velmorb[0].find('div', 'demonstration')
        check(len(shows) == ('  demonstration, not the player\'s files: run again with' in report) * 1 and len(shows) > 0,
              f'velmorb: {len(shows)} demonstrations on the page')
        for d in shows:
            check('Demonstration' in ' '.join(h.all_text() for h in d.find('h3')), 'velmorb: the example run is not called a demonstration')
            check(not d.find(cls='bad'), 'velmorb: the example run\'s warnings are red as if they were the player\'s')
            check('warnings' in d.all_text(), 'velmorb: the example run\'s warnings are not shown')
        physics = ' '.join(t.all_text() for t in velmorb[0].find('table', 'physics'))
        check('copy record 28 "heroessonic"' in physics, "velmorb: the example config's records are not named as the checker names them")

    # Conflicts: the same on the page as in the text, each with its frames and what the host keeps.
    m = re.search(r'conflicts: (\d+) host field', report)
    reported = int(m.group(1)) if m else 0
    shown = root.find('div', 'clash')
    check(len(shown) == reported, f'{len(shown)} conflicts on the page, {reported} in the text report')
    check(body.attrs.get('data-conflicts') == str(reported), "the page's own conflict count differs")
    for clash in shown:
        rows = clash.find('tr', 'conflict-row')
        check(len(rows) >= 1 and all("'s write" in r.all_text() for r in rows), 'a conflict without what the host keeps')
    marks = len(root.find('rect', 'conflict-mark'))
    check(marks >= 2 * reported, f'expected a conflict mark in both writers\' maps, found {marks}')

    for f in faults:
        print('FAIL: ' + f)
    print(f'page checked: {len(faults)} fault(s), {reported} conflict(s), {marks} conflict marks')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
