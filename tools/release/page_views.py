"""The modder's page, docs/writing-a-mod.md, as this tree shows it and as the kit shows it.

Where the two differ, the page holds both: a part only for this tree between the lines
"<!-- repo -->" and "<!-- /repo -->", a part only for the kit inside a comment that begins
with the line "<!-- kit" and ends with the line "-->" (so this tree's readers do not see it)."""
import re

REPO_PART = re.compile(r"^<!-- repo -->\n(.*?)^<!-- /repo -->\n", re.S | re.M)
KIT_PART = re.compile(r"^<!-- kit\n(.*?)^-->\n", re.S | re.M)


def repo_view(page):
    return KIT_PART.sub("", REPO_PART.sub(r"\1", page))


def kit_view(page):
    return KIT_PART.sub(r"\1", REPO_PART.sub("", page))
