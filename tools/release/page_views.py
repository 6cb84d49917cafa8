"""The modder's page, docs/writing-a-mod.md, as this tree shows it and as the kit shows it.

A part that only this tree's readers need lies between the lines "<!-- repo -->" and
"<!-- /repo -->" and is left out of the kit's page; a part for the kit, between "<!-- kit -->"
and "<!-- /kit -->", is on both (this tree builds the kit)."""
import re

REPO_PART = re.compile(r"^<!-- repo -->\n(.*?)^<!-- /repo -->\n", re.S | re.M)
KIT_MARKS = re.compile(r"^<!-- /?kit -->\n", re.M)


def repo_parts(page):
    return REPO_PART.findall(page)


def repo_view(page):
    return KIT_MARKS.sub("", REPO_PART.sub(r"\1", page))


def kit_view(page):
    return KIT_MARKS.sub("", REPO_PART.sub("", page))
