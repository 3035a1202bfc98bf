#!/usr/bin/env python3
"""Checks the .ts files given for what a translator easily gets wrong and a reader notices at once.

    check_translations.py slatewick_de.ts slatewick_fr.ts ...

Every message is translated; a translation keeps the placeholders (%1, %2, ...) of its source and
the spaces and line breaks at its ends (messages on stderr end in a line break, some captions in a
space); in French a non-breaking space stands before ":", ";", "!", "?" and "»" and after "«", so
that a wrapped line never starts with one of them; a language writes its apostrophes one way. One
word for one thing: a text about a button uses the word of the editor's title for it ("Slatewick,
button %1"), in English and in each language.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

PLACEHOLDER = re.compile(r"%\d+")
BUTTON = re.compile(r"\bbuttons?\b", re.IGNORECASE)
SLOT = re.compile(r"\bslots?\b", re.IGNORECASE)
TITLE = ("SlotEditor", "Slatewick, button %1")
SPACES = " \u00a0\u202f"
# A sign that wants a non-breaking space before it, and one that wants it after.
FRENCH_BEFORE = re.compile(r"(?<=[^%s])[:;!?»]" % SPACES)
FRENCH_AFTER = re.compile(r"«(?=[^%s])" % SPACES)
FRENCH_PLAIN_SPACE = re.compile(r" [:;!?»]|« ")


def ends(text):
    return (text[:len(text) - len(text.lstrip())], text[len(text.rstrip()):])


def button_word(root):
    """The language's word for a button, as the editor's title has it; None without the title."""
    for context in root.iter("context"):
        for message in context.iter("message"):
            if (context.findtext("name"), message.findtext("source")) == TITLE:
                title = message.findtext("translation") or ""
                return re.sub(r"^Slatewick,\s*|\s*%1$", "", title).casefold() or None
    return None


def problems(path):
    root = ElementTree.parse(path).getroot()
    french = root.get("language", "").startswith("fr")
    apostrophes = set()
    button = button_word(root)
    if button is None:
        yield "%s: no translation of the editor's title %r" % (path, TITLE[1])
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            element = message.find("translation")
            kind = element.get("type") if element is not None else "unfinished"
            if kind in ("obsolete", "vanished"):
                continue
            text = element.text or ""
            where = "%s: %s %r" % (path, name, source)
            apostrophes.update(sign for sign in "'\u2019" if sign in text)
            if kind == "unfinished" or not text:
                yield where + ": not translated"
                continue
            if SLOT.search(source):
                yield where + ": the source says slot where the windows say button"
            if button and BUTTON.search(source) and button not in text.casefold():
                yield where + ": a button without the editor title's word %r" % button
            if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
                yield where + ": the placeholders differ from the source's"
            if ends(source) != ends(text):
                yield where + ": the spaces or line breaks at the ends differ from the source's"
            if french and (FRENCH_BEFORE.search(text) or FRENCH_AFTER.search(text)
                           or FRENCH_PLAIN_SPACE.search(text)):
                yield where + ": a sign of French punctuation without a non-breaking space: %r" % text
    if len(apostrophes) > 1:
        yield path + ": apostrophes written both as ' and as \u2019"


def main(paths):
    found = [problem for path in paths for problem in problems(path)]
    for problem in found:
        print(problem)
    return 1 if found or not paths else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
