#!/usr/bin/env python3
"""Turns an Atlo file into a PNG with the Python package atlo and Pillow: an
8-bit indexed PNG whose palette is the picture's 16 colours.

Usage: atlo2png.py IN.at OUT.png

Exit status 0 on success, 1 on a failure (with a message on standard error
and no PNG left behind), 2 for a wrong command line.
"""

from __future__ import annotations

import os
import sys

import atlo


def main(argv: list) -> int:
    if len(argv) != 3:
        print("Usage: atlo2png.py IN.at OUT.png", file=sys.stderr)
        return 2
    source, target = argv[1], argv[2]
    try:
        image = atlo.load(source)
    except atlo.Error as error:
        print(f"Error loading Atlo: {source}\n- {error}", file=sys.stderr)
        return 1
    try:
        picture = image.to_pil()
    except atlo.Error as error:
        print(f"Error rendering Atlo: {source}\n- {error}", file=sys.stderr)
        return 1
    try:
        out = open(target, "wb")
    except OSError as error:
        print(f'Cannot create "{target}": {error.strerror}.', file=sys.stderr)
        return 1
    try:
        with out:
            picture.save(out, format="PNG")
    except OSError as error:
        os.remove(target)  # no partial PNG
        print(f'Cannot write "{target}": {error.strerror or error}.', file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
