#!/usr/bin/python3
"""Reads a vCard file with Python's vobject and prints what it found in every card, one
line a card: given name, family name, full name and the numbers, separated by tabs.
Exits 3 when vobject is not installed, 1 when a card cannot be parsed."""
import sys

try:
    import vobject
except ImportError:
    sys.exit(3)


def main(path):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    for card in vobject.readComponents(text, validate=True):
        n = card.n.value if hasattr(card, "n") else None
        given = n.given if n else ""
        family = n.family if n else ""
        full = card.fn.value if hasattr(card, "fn") else ""
        numbers = [tel.value for tel in card.contents.get("tel", [])]
        uid = card.uid.value if hasattr(card, "uid") else ""
        print("\t".join([given, family, full] + numbers + ["uid=" + uid]))


if __name__ == "__main__":
    main(sys.argv[1])
