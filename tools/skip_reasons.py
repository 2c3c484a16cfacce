#!/usr/bin/env python3
"""Prints every skipped test of a run with the reason it gave, one a line,
after the run's own summary (which names skipped tests, not why).

Usage: tools/skip_reasons.py RESULTS.xml...

Reads JUnit files: CTest's (the test presets write
build/<preset>/Testing/results.xml) and GoogleTest's (--gtest_output=xml).
A skipped test's reason is its GTEST_SKIP message, or a line "skipped: ..."
that a script test prints before it exits with its skip code. The skips
inside a test that passed, which pytest lists as "SKIPPED [n] place: reason",
are printed under that test's name. A missing file is an error (status 2):
a run that wrote none did not run.
"""

from __future__ import annotations

import re
import sys
import xml.etree.ElementTree as ET
from typing import Iterator, List, Tuple

PYTEST_SKIP = re.compile(r"^SKIPPED \[\d+\] (.+)$", re.MULTILINE)
SCRIPT_SKIP = re.compile(r"^skipped: (.+)$", re.MULTILINE)
# GoogleTest's output: "file:line: Skipped", then the message, then the
# test's "[  SKIPPED ]" line.
GTEST_SKIP = re.compile(r": Skipped\n(.*?)\n\[  SKIPPED \]", re.DOTALL)


def reason(case: ET.Element, skipped: ET.Element) -> str:
    """The reason a skipped test case gave, or what skipped it."""
    out = case.findtext("system-out") or ""
    for pattern in (GTEST_SKIP, SCRIPT_SKIP):
        found = pattern.search(out)
        if found:
            return " ".join(found.group(1).split())
    # GoogleTest's own file: the message is "file:line\nreason".
    message = skipped.get("message", "")
    lines = [line for line in message.splitlines()[1:] if line.strip()] if "\n" in message else [message]
    return " ".join(" ".join(lines).split()) or "no reason given"


def skips(path: str) -> Iterator[Tuple[str, str]]:
    for case in ET.parse(path).getroot().iter("testcase"):
        # A parameterised case's name ends in "  # GetParam() = ...".
        name = case.get("name", "?").split("  # ")[0]
        suite = case.get("classname", "")
        if suite and suite != name and not name.startswith(suite + "."):
            name = f"{suite}.{name}"
        skipped = case.find("skipped")
        if skipped is not None:
            yield name, reason(case, skipped)
        else:
            for inner in PYTEST_SKIP.findall(case.findtext("system-out") or ""):
                yield name, inner


def main(paths: List[str]) -> int:
    if not paths:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    found: List[Tuple[str, str]] = []
    for path in paths:
        try:
            found.extend(skips(path))
        except (OSError, ET.ParseError) as error:
            print(f"cannot read the test results {path}: {error}", file=sys.stderr)
            return 2
    if found:
        print("Skipped, with their reasons:")
        for name, why in found:
            print(f"  {name}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
