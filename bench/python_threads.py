#!/usr/bin/env python3
"""The Python package on many threads, its import and its memory, beside
the library's own calls and beside another package and library (an earlier
release, say) measured in the same run:

- load(data).bmp() and pixels() of 1,000 x 1,000-cell pictures (16-line
  font: a 64 MB BMP, 128 MB of colour indexes), eight of them on one thread
  and on eight threads, each with no progress callback and with one that
  does nothing; the figure is the eight threads' speed over one thread's;
- the same eight loads and saves through the C calls alone (ctypes, no
  package): what the library itself gives on this machine;
- `import atlo` in a new interpreter, beyond a bare start (medians);
- the resident size after 1,000 and after 10,000 loads and drops of an
  80 x 25 picture.

Usage: bench/python_threads.py [--runs N] [--other PACKAGE_PATH LIBRARY]...
Each configuration runs in interpreters of its own: this checkout's
python/src with the library the package finds (ATLO_LIBRARY, ...), then each
--other, a folder holding the package atlo and the libatlo.so.1 (file or
folder) to load with it. Every run alternates the configurations.
"""

from __future__ import annotations

import argparse
import ctypes
import json
import os
import statistics
import struct
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Any, Callable, Dict, List, Tuple

SOURCE = Path(__file__).resolve().parents[1] / "python" / "src"
WIDTH, HEIGHT = 1000, 1000
PICTURES = 8


def picture(width: int, height: int) -> bytes:
    cells = bytes((i * 7 + (i >> 3)) & 0xFF for i in range(width * height * 2))
    return b"ATLO\x1a" + struct.pack("<HHBB", width, height, 16, 0x08) + cells


def rss_kib() -> int:
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    return pages * os.sysconf("SC_PAGE_SIZE") // 1024


def speed_up(task: Callable[[], object]) -> Tuple[float, float]:
    """The seconds of PICTURES tasks one after another and on as many
    threads at once."""
    start = time.perf_counter()
    for _ in range(PICTURES):
        task()
    one = time.perf_counter() - start
    with ThreadPoolExecutor(PICTURES) as pool:
        start = time.perf_counter()
        for future in [pool.submit(task) for _ in range(PICTURES)]:
            future.result()
        many = time.perf_counter() - start
    return one, many


def c_task(data: bytes) -> Callable[[], object]:
    """A load and a save into a buffer through the C calls alone."""
    import atlo._library as found

    lib = found.library()

    def task() -> None:
        image = lib.atlo_image_new()
        try:
            assert lib.atlo_image_load_memory(image, data, len(data), None, None)
            size = lib.atlo_image_bmp_size(image)
            out = ctypes.create_string_buffer(size)
            written = ctypes.c_size_t()
            assert lib.atlo_image_save_buffer(image, out, size, ctypes.byref(written))
        finally:
            lib.atlo_image_free(image)

    return task


def measure() -> Dict[str, Any]:
    """One run of every figure, in this interpreter."""
    import atlo

    data = picture(WIDTH, HEIGHT)
    results: Dict[str, Any] = {"library": atlo.library_version()}

    def nothing(report: object) -> None:
        return None

    loaded = atlo.load(data)
    for name, task in (
        ("load+bmp()", lambda: atlo.load(data).bmp()),
        ("load+bmp(), callback", lambda: atlo.load(data, progress=nothing).bmp(progress=nothing)),
        ("pixels()", lambda: atlo.load(data).pixels()),
        ("C calls: load+save", c_task(data)),
    ):
        results[name] = speed_up(task)
    del loaded
    small = picture(80, 25)
    for count in range(1, 10_001):
        atlo.load(small).bmp()
        if count == 1_000:
            results["rss after 1,000"] = rss_kib()
    results["rss after 10,000"] = rss_kib()
    return results


def start_time(env: Dict[str, str], script: str, runs: int) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([sys.executable, "-c", script], env=env, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--other", nargs=2, action="append", default=[], metavar=("PACKAGE_PATH", "LIBRARY"))
    parser.add_argument("--measure", action="store_true", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.measure:
        print(json.dumps(measure()))
        return
    configurations: List[Tuple[str, Dict[str, str]]] = [("this checkout", dict(os.environ, PYTHONPATH=str(SOURCE)))]
    for path, library in arguments.other:
        configurations.append((path, dict(os.environ, PYTHONPATH=path, ATLO_LIBRARY=library)))
    runs: Dict[str, List[Dict[str, Any]]] = {name: [] for name, _ in configurations}
    imports: Dict[str, float] = {}
    for _ in range(arguments.runs):
        for name, env in configurations:
            done = subprocess.run([sys.executable, __file__, "--measure"], env=env, check=True,
                                  capture_output=True, text=True)
            runs[name].append(json.loads(done.stdout))
    for name, env in configurations:
        bare = start_time(env, "pass", 21)
        imports[name] = start_time(env, "import atlo", 21) - bare

    print(f"Python {sys.version.split()[0]}, {os.cpu_count()} processors, {arguments.runs} runs (medians), "
          f"{PICTURES} pictures of {WIDTH} x {HEIGHT} cells")
    for name, _ in configurations:
        results = runs[name]
        print(f"\n{name} (library {results[0]['library']})")
        for kind in ("load+bmp()", "load+bmp(), callback", "pixels()", "C calls: load+save"):
            one = statistics.median(r[kind][0] for r in results)
            many = statistics.median(r[kind][1] for r in results)
            print(f"  {kind:<22} 1 thread {one:7.3f} s   {PICTURES} threads {many:7.3f} s   {one / many:5.2f} x")
        print(f"  import atlo            {imports[name] * 1000:7.1f} ms beyond a bare start")
        first = statistics.median(r["rss after 1,000"] for r in results)
        last = statistics.median(r["rss after 10,000"] for r in results)
        print(f"  resident size          {first:,} KiB after 1,000 loads, {last:,} KiB after 10,000")


if __name__ == "__main__":
    main()
