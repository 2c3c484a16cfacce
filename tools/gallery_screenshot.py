#!/usr/bin/env python3
"""Makes docs/gallery.png: the gallery that `atloconv-batch --gallery` writes
for the examples (with a broken file, a name that looks like markup and a
subfolder), as headless chromium shows it. The browser test
(tests/gallery_browser.py) starts chromium and makes its tree the same way.

Usage: tools/gallery_screenshot.py [--batch build/release/atloconv-batch]
                                   [--out docs/gallery.png]
"""
from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import List, Optional

CHECKOUT = Path(__file__).resolve().parents[1]
WINDOW = (1160, 720)  # the screenshot's size in pixels
# A file name that would be markup if the page took it for any.
HOSTILE = "<img src=x onerror=alert(1)>.at"
# An Atlo file cut short in its header.
BROKEN = b"ATLO\x1a\x04\x00"


def chromium() -> Optional[str]:
    """Debian's chromium, or None."""
    return shutil.which("chromium") or shutil.which("chromium-browser")


def chromium_command(browser: str, scratch: Path) -> List[str]:
    """The command line of a headless chromium that keeps to itself: a fresh
    profile under `scratch`, no network of its own, and the sandbox off only
    for root, where chromium refuses to start with it."""
    command = [
        browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        f"--user-data-dir={scratch / 'profile'}",
    ]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command


def chromium_environment(scratch: Path) -> dict[str, str]:
    """The environment for chromium: a home of its own in `scratch` (the
    user running it may have none it can write, as nobody has not)."""
    home = scratch / "home"
    home.mkdir(exist_ok=True)
    environment = dict(os.environ)
    environment.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"))
    return environment


def run_chromium(browser: str, scratch: Path, arguments: List[str], timeout: float = 120) -> str:
    """Runs chromium with `arguments` after the command line above; returns
    its standard output."""
    done = subprocess.run(chromium_command(browser, scratch) + arguments, env=chromium_environment(scratch),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout, check=True)
    return done.stdout.decode("utf-8", "replace")


def make_tree(art: Path) -> None:
    """The examples, a broken file and a hostile name in `art`, and a copy
    of the test card in art/more."""
    examples = sorted((CHECKOUT / "examples").glob("*.at"))
    art.mkdir(parents=True)
    for example in examples:
        shutil.copyfile(example, art / example.name)
    (art / "broken.at").write_bytes(BROKEN)
    shutil.copyfile(CHECKOUT / "examples" / "testcard.at", art / HOSTILE)
    (art / "more").mkdir()
    shutil.copyfile(CHECKOUT / "examples" / "testcard.at", art / "more" / "testcard.at")


def screenshot(browser: str, scratch: Path, page: Path, out: Path) -> None:
    """A screenshot of `page` at the window's size, as a PNG in `out`."""
    run_chromium(browser, scratch, [f"--window-size={WINDOW[0]},{WINDOW[1]}", "--hide-scrollbars",
                                    f"--screenshot={out}", page.as_uri()])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--batch", type=Path, default=CHECKOUT / "build" / "release" / "atloconv-batch")
    parser.add_argument("--out", type=Path, default=CHECKOUT / "docs" / "gallery.png")
    args = parser.parse_args()
    browser = chromium()
    if browser is None:
        print("no chromium: install Debian's chromium", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as folder:
        scratch = Path(folder)
        make_tree(scratch / "art")
        subprocess.run([str(args.batch.resolve()), "-q", "--gallery", "art"], cwd=scratch, check=False)
        screenshot(browser, scratch, scratch / "art" / "index.html", args.out.resolve())
    print(f"wrote {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
