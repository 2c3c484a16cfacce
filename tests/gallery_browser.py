#!/usr/bin/env python3
"""atloconv-batch --gallery in a real browser: headless chromium opens the
gallery of a small tree (the examples, a broken file, a name that looks like
markup, one that is not UTF-8, and a subfolder) through a checker page in
the folder above it, which loads each page in a frame and writes what it
finds; then it takes a screenshot as tools/gallery_screenshot.py does.

Checks: every thumbnail loaded (each image's naturalWidth is not 0), each
name is shown as its text, no page holds a script or an event handler, the
hostile name ran nothing, and every link leads to an existing file as the
browser resolves it.

Usage: tests/gallery_browser.py BATCH_PROGRAM
Exits 0 when it passes, 1 when it fails, 77 (skipped) without chromium.
"""
from __future__ import annotations

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
from pathlib import Path
from typing import Any, Dict, List

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
import gallery_screenshot as shots  # noqa: E402

NOT_UTF8 = b"b\xff\xfe.at"
SCHEME_LIKE = "x:y#z%.at"
# Sets `ran` in its page should it ever run (the other hostile name, the
# screenshot's, would only raise an alert).
RUNS = "<svg onload=ran=true>.at"

# Loads each page in a frame; once all have loaded (and their images with
# them), writes what each holds into #result as JSON. The pages are files
# beside it, which chromium lets it read with --allow-file-access-from-files.
CHECKER = """<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<iframe src="art/index.html"></iframe>
<iframe src="art/more/index.html"></iframe>
<pre id="result">not loaded</pre>
<script>
function look(frame) {
  const doc = frame.contentDocument;
  const images = Array.from(doc.images);
  const handlers = Array.from(doc.querySelectorAll("*")).filter(
      e => Array.from(e.attributes).some(a => a.name.toLowerCase().startsWith("on")));
  return {
    page: frame.getAttribute("src"),
    images: images.length,
    loaded: images.filter(i => i.complete && i.naturalWidth > 0).length,
    scripts: doc.querySelectorAll("script").length,
    handlers: handlers.length,
    ran: frame.contentWindow.ran === true,
    names: Array.from(doc.querySelectorAll("figcaption .name")).map(e => e.textContent),
    links: Array.from(doc.querySelectorAll("a[href], img[src]")).map(e => e.href || e.src),
  };
}
window.addEventListener("load", () => {
  let text;
  try {
    text = JSON.stringify(Array.from(document.querySelectorAll("iframe")).map(look));
  } catch (error) {
    text = "error: " + error;
  }
  document.getElementById("result").textContent = text;
});
</script>
</body></html>
"""


def make_tree(art: Path) -> None:
    shots.make_tree(art)
    testcard = shots.CHECKOUT / "examples" / "testcard.at"
    shutil.copyfile(testcard, os.path.join(os.fsencode(art), NOT_UTF8))
    shutil.copyfile(testcard, art / SCHEME_LIKE)
    shutil.copyfile(testcard, art / RUNS)


def expected_names(folder: Path) -> List[str]:
    """The names a page shows for the inputs in `folder`, as the browser has
    them: bytes that are not UTF-8 each a U+FFFD."""
    names = [os.fsencode(entry.name).decode("utf-8", "replace")
             for entry in os.scandir(folder) if entry.is_file() and entry.name.endswith(".at")]
    return sorted(names, key=lambda name: name.encode("utf-8"))


def check_page(found: Dict[str, Any], folder: Path, pictures: int, failures: List[str]) -> None:
    page = found["page"]

    def expect(condition: bool, what: str) -> None:
        if not condition:
            failures.append(f"{page}: {what}")

    expect(found["images"] == pictures, f"{found['images']} images, not {pictures}")
    expect(found["loaded"] == found["images"], f"only {found['loaded']} of {found['images']} thumbnails loaded")
    expect(found["scripts"] == 0, f"{found['scripts']} script elements")
    expect(found["handlers"] == 0, f"{found['handlers']} elements with event handlers")
    expect(not found["ran"], "a name ran script")
    shown: List[str] = found["names"]
    names = sorted(shown, key=lambda name: name.encode("utf-8"))
    expect(names == expected_names(folder), f"names {names}, not {expected_names(folder)}")
    for link in found["links"]:
        url = urllib.parse.urlsplit(link)
        target = urllib.parse.unquote_to_bytes(url.path)
        expect(url.scheme == "file" and not url.query and not url.fragment and os.path.isfile(target),
               f"{link} leads to no file")


def png_size(file: Path) -> tuple[int, int]:
    data = file.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return (0, 0)
    return (int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big"))


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    batch = Path(sys.argv[1]).resolve()
    browser = shots.chromium()
    if browser is None:
        print("skipped: no chromium (Debian's chromium package) to open the gallery in")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        scratch = Path(folder)
        art = scratch / "art"
        make_tree(art)
        run = subprocess.run([str(batch), "-q", "--gallery", "art"], cwd=scratch, capture_output=True, text=True)
        if run.returncode != 2:  # broken.at failed to load, and only it
            print(f"atloconv-batch --gallery exited {run.returncode}:\n{run.stdout}{run.stderr}")
            return 1
        (scratch / "check.html").write_text(CHECKER, encoding="utf-8")
        dom = shots.run_chromium(browser, scratch, ["--allow-file-access-from-files", "--dump-dom",
                                                    (scratch / "check.html").as_uri()])
        match = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
        text = html.unescape(match.group(1)) if match else "no result"
        if not text.startswith("["):
            print(f"the checker page found nothing: {text}")
            return 1
        found = json.loads(text)
        failures: List[str] = []
        good = len([name for name in expected_names(art) if name != "broken.at"])
        check_page(found[0], art, good, failures)
        check_page(found[1], art / "more", 1, failures)

        shot = scratch / "shot.png"
        shots.screenshot(browser, scratch, art / "index.html", shot)
        if png_size(shot) != shots.WINDOW:
            failures.append(f"the screenshot is {png_size(shot)}, not a PNG of {shots.WINDOW}")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"chromium showed the gallery: {good} + 1 thumbnails loaded, no script, every link leads to its file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
