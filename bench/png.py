#!/usr/bin/env python3
"""The library's PNG of a 1,000 x 1,000-cell picture (16-line font: 8,000 x
16,000 pixels, 64 MB of BMP) beside Pillow's, in the same run: for each of
two pictures (`cells`, the cells of bench/python_load.py, every glyph and
colour pair in turn; `art`, runs of blanks, shades and text in colours as
drawn art has them), alternating run by run, the medians of

- Pillow: Image.open of the picture's BMP (a file in the page cache), its
  load, and its save as a PNG at Pillow's default settings (into memory);
- atlo: Image.png() at the default level, and at level 1 (the fast one),
  from the loaded picture (into memory);

with each one's bytes, and the time and bytes of each atlo figure against
Pillow's.

Usage: bench/png.py [runs] [folder]
The package is this checkout's python/src unless atlo is installed; the
library is found as the package finds it (ATLO_LIBRARY, the installed one, the
build tree). The folder (for the BMPs) defaults to the current one.
"""

from __future__ import annotations

import io
import random
import statistics
import struct
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable, Dict, List

SOURCE = Path(__file__).resolve().parents[1] / "python" / "src"
try:
    import atlo
except ImportError:
    sys.path.insert(0, str(SOURCE))
    import atlo
from PIL import Image

Image.MAX_IMAGE_PIXELS = None  # 128 million pixels are what is measured

WIDTH = HEIGHT = 1000


def header() -> bytes:
    return b"ATLO\x1a" + struct.pack("<HHBB", WIDTH, HEIGHT, 16, 0x08)


def cells_picture() -> bytes:
    return header() + bytes((i * 7 + (i >> 3)) & 0xFF for i in range(WIDTH * HEIGHT * 2))


def art_picture() -> bytes:
    rnd = random.Random(1)
    cells = bytearray()
    shades = (32, 176, 177, 178, 219, 220, 223, 221, 222)
    for _ in range(HEIGHT):
        x = 0
        while x < WIDTH:
            n = min(WIDTH - x, rnd.choice((1, 2, 3, 5, 8, 13, 21, 40)))
            kind = rnd.random()
            attr = rnd.randrange(128)
            if kind < 0.45:
                cells += bytes((32, attr & 0x70)) * n
            elif kind < 0.8:
                cells += bytes((rnd.choice(shades), attr)) * n
            else:
                for _ in range(n):
                    cells += bytes((rnd.randrange(33, 127), attr))
            x += n
    return header() + bytes(cells)


def timed(run: Callable[[], object]) -> float:
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def pillow_png(bmp: Path) -> bytes:
    out = io.BytesIO()
    with Image.open(bmp) as picture:
        picture.load()
        picture.save(out, "PNG")
    return out.getvalue()


def main() -> None:
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    parent = sys.argv[2] if len(sys.argv) > 2 else "."
    import PIL

    print(f"library {atlo.library_version()}, Pillow {PIL.__version__}, {runs} runs each, alternating")
    with tempfile.TemporaryDirectory(dir=parent) as folder:
        for name, data in (("cells", cells_picture()), ("art", art_picture())):
            image = atlo.load(data)
            bmp = Path(folder) / f"{name}.bmp"
            image.save_bmp(bmp)
            produce: Dict[str, Callable[[], bytes]] = {
                "Pillow: open BMP + save PNG": lambda: pillow_png(bmp),
                "atlo: png(), default level": lambda: image.png(),
                "atlo: png(level=1)": lambda: image.png(level=1),
            }
            sizes = {label: len(run()) for label, run in produce.items()}
            times: Dict[str, List[float]] = {label: [] for label in produce}
            for _ in range(runs):
                for label, run in produce.items():
                    times[label].append(timed(run))
            base = statistics.median(times["Pillow: open BMP + save PNG"])
            base_bytes = sizes["Pillow: open BMP + save PNG"]
            print(f"{name}: {WIDTH} x {HEIGHT} cells, BMP {bmp.stat().st_size:,} bytes")
            for label in produce:
                seconds = statistics.median(times[label])
                print(f"  {label:30} {seconds:7.3f} s  {base / seconds:5.2f} x faster than Pillow  "
                      f"{sizes[label]:>11,} bytes  {sizes[label] / base_bytes:5.3f} x Pillow's")


if __name__ == "__main__":
    main()
