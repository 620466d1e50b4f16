#!/usr/bin/env python3
"""Lists the texts of the program that a translation file leaves untranslated
or translates wrongly, and fails when there is any.

Each file is a Qt .ts file that lupdate has brought up to the program's
current texts. A text counts as untranslated when its translation is missing,
empty or still marked unfinished. A translation is wrong when it drops or
adds a placeholder (%1 .. %99), a line break, or the keyboard mnemonic (a
single '&') of its source.
"""
import re
import sys
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(\d{1,2})")


def mnemonics(text):
    # "&&" is a literal ampersand, not a mnemonic.
    return text.replace("&&", "").count("&")


def problems(path):
    found = []
    root = ET.parse(path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            source = message.findtext("source", "")
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else ""
            if kind in ("obsolete", "vanished"):
                continue
            text = translation.text if translation is not None and translation.text else ""
            where = f"{path}: [{name}] {source!r}"
            if not text or kind == "unfinished":
                found.append(f"{where}: untranslated")
                continue
            if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
                found.append(f"{where}: placeholders differ in {text!r}")
            if source.count("\n") != text.count("\n"):
                found.append(f"{where}: line breaks differ in {text!r}")
            if min(mnemonics(source), 1) != mnemonics(text):
                found.append(f"{where}: mnemonic differs in {text!r}")
    return found


def main(paths):
    if not paths:
        print("usage: check_translations.py FILE.ts...", file=sys.stderr)
        return 2
    found = []
    for path in paths:
        found += problems(path)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} text(s) untranslated or translated wrongly")
        return 1
    print(f"{len(paths)} translation file(s) complete")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
