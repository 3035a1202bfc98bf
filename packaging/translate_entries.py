#!/usr/bin/env python3
"""Writes the translations of translations/ into the desktop entry or the metainfo.

    translate_entries.py desktop ENGLISH OUTPUT LANG=FILE...
    translate_entries.py metainfo ENGLISH OUTPUT LANG=FILE...

A desktop entry's FILE is a [Desktop Entry] group holding the translated keys; each becomes a
Key[LANG] line after the English one. A metainfo's FILE holds the summary, the description and the
keywords element for element as the English has them; each translated element goes beside its
English one with xml:lang. A translation that leaves out an element, or has one the English lacks,
stops the build: the software centre would show a half-translated page.
"""

import sys
import xml.etree.ElementTree as ElementTree

DESKTOP_KEYS = ("Name", "GenericName", "Comment", "Keywords")
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def fail(message):
    sys.exit("translate_entries.py: " + message)


def desktop_keys(path):
    keys = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                key, _, value = line.partition("=")
                if key not in DESKTOP_KEYS:
                    fail("%s:%d: %s is not a key that is translated" % (path, number, key))
                keys[key] = value
            else:
                fail("%s:%d: not a key of [Desktop Entry]" % (path, number))
    for key in DESKTOP_KEYS[1:]:
        if key not in keys:
            fail("%s has no %s" % (path, key))
    return keys


def translate_desktop(english, output, translations):
    lines = []
    with open(english, encoding="utf-8") as f:
        for line in f.read().splitlines():
            lines.append(line)
            key = line.partition("=")[0]
            if key in DESKTOP_KEYS:
                lines += ["%s[%s]=%s" % (key, language, keys[key])
                          for language, keys in translations if key in keys]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def translated(element, language):
    copy = ElementTree.Element(element.tag, dict(element.attrib))
    copy.text = element.text
    copy.extend(list(element))
    copy.set(XML_LANG, language)
    return copy


def insert_beside(parent, english, translation):
    """Puts translation after english and the translations already beside it."""
    children = list(parent)
    at = children.index(english) + 1
    while at < len(children) and children[at].tag == english.tag and XML_LANG in children[at].attrib:
        at += 1
    parent.insert(at, translation)


def translate_metainfo(english, output, translations):
    tree = ElementTree.parse(english)
    component = tree.getroot()
    parents = {child: parent for parent in component.iter() for child in parent}
    # The English elements that carry text, with their parents, before any translation goes in.
    sections = ("summary", "description", "keywords")
    texts = {name: [element for element in component.find(name).iter()
                    if element.tag in ("summary", "p", "li", "keyword")] for name in sections}
    for language, path in translations:
        own = ElementTree.parse(path).getroot()
        for name in sections:
            target = own.find(name)
            mine = [] if target is None else [
                element for element in target.iter() if element.tag in ("summary", "p", "li", "keyword")]
            if [element.tag for element in mine] != [element.tag for element in texts[name]]:
                fail("%s: <%s> does not have the English elements, in their order" % (path, name))
            for source, translation in zip(texts[name], mine):
                insert_beside(parents[source], source, translated(translation, language))
    ElementTree.indent(tree, space="  ")
    tree.write(output, encoding="UTF-8", xml_declaration=True)
    with open(output, "a", encoding="utf-8") as f:
        f.write("\n")


def main(argv):
    if len(argv) < 4 or argv[0] not in ("desktop", "metainfo"):
        fail(__doc__)
    kind, english, output = argv[:3]
    pairs = [argument.partition("=")[::2] for argument in argv[3:]]
    if kind == "desktop":
        translate_desktop(english, output, [(lang, desktop_keys(path)) for lang, path in pairs])
    else:
        translate_metainfo(english, output, pairs)


if __name__ == "__main__":
    main(sys.argv[1:])
