#!/usr/bin/env python3
"""The Python package against the program on the same files, side by side:
an 80 x 25 picture and a 1,000 x 1,000 one (16-line font, 64 MB of BMP).
For each, alternating run by run, the medians of

- atloconv IN OUT: the whole process, writing and syncing the BMP;
- atlo.load(IN).bmp(): in a running interpreter, the BMP in memory;
- atlo.load(IN).save_bmp(OUT): in a running interpreter, the same file the
  program writes, the same way;
- python3 -c '...save_bmp(OUT)': that as a process of its own, the
  interpreter's start included;

and each one's ratio to the program's.

Usage: bench/python_load.py PATH/TO/atloconv [runs] [folder]
The package is this checkout's python/src unless atlo is installed; the
library is found as the package finds it (ATLO_LIBRARY, the installed one, the
build tree). The folder defaults to a new one in the current folder (not
/tmp, which may be in memory).
"""

from __future__ import annotations

import os
import statistics
import struct
import subprocess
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


def picture(width: int, height: int) -> bytes:
    cells = bytes((i * 7 + (i >> 3)) & 0xFF for i in range(width * height * 2))
    return b"ATLO\x1a" + struct.pack("<HHBB", width, height, 16, 0x08) + cells


def timed(run: Callable[[], object]) -> float:
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main() -> None:
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    parent = sys.argv[3] if len(sys.argv) > 3 else "."
    env = dict(os.environ, PYTHONPATH=str(Path(atlo.__file__).resolve().parents[1]))
    script = "import sys, atlo; atlo.load(sys.argv[1]).save_bmp(sys.argv[2])"
    print(f"library {atlo.library_version()}, Python {sys.version.split()[0]}, {runs} runs each, alternating")
    with tempfile.TemporaryDirectory(dir=parent) as folder:
        for width, height in ((80, 25), (1000, 1000)):
            source = os.path.join(folder, f"{width}x{height}.at")
            out = os.path.join(folder, "out.bmp")
            Path(source).write_bytes(picture(width, height))
            kinds: Dict[str, Callable[[], object]] = {
                "atloconv IN OUT": lambda: subprocess.run(
                    [program, source, out], stdout=subprocess.DEVNULL, check=True
                ),
                "load(IN).bmp()": lambda: atlo.load(source).bmp(),
                "load(IN).save_bmp(OUT)": lambda: atlo.load(source).save_bmp(out),
                "python3 -c save_bmp": lambda: subprocess.run(
                    [sys.executable, "-c", script, source, out], env=env, check=True
                ),
            }
            expected = atlo.load(source).bmp()
            subprocess.run([program, source, out], stdout=subprocess.DEVNULL, check=True)
            assert Path(out).read_bytes() == expected, "the package's BMP is not the program's"
            times: Dict[str, List[float]] = {kind: [] for kind in kinds}
            for _ in range(runs):
                for kind, run in kinds.items():
                    times[kind].append(timed(run))
                    if os.path.exists(out):
                        os.remove(out)
            baseline = statistics.median(times["atloconv IN OUT"])
            print(f"\n{width} x {height} cells, {len(expected):,} bytes of BMP")
            for kind, values in times.items():
                median = statistics.median(values)
                print(f"  {kind:<24} median {median * 1000:9.3f} ms   {median / baseline:5.2f} x atloconv")


if __name__ == "__main__":
    main()
