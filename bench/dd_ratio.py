#!/usr/bin/env python3
"""Convert a 1,000 x 1,600-cell picture (102 MB of BMP) to a file, alternating
with `dd` (128 KiB blocks, synced as the converter syncs) writing the same
number of bytes into the same folder, and print the ratio of the medians.

Usage: bench/dd_ratio.py PATH/TO/atloconv [runs] [folder]
The folder defaults to a new one in the current folder (not /tmp, which may
be in memory).
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    parent = sys.argv[3] if len(sys.argv) > 3 else "."
    width, height = 1000, 1600
    size = 118 + 4 * width * height * 16
    with tempfile.TemporaryDirectory(dir=parent) as folder:
        with open(os.path.join(folder, "in.at"), "wb") as f:
            f.write(b"ATLO\x1a" + struct.pack("<HHBB", width, height, 16, 0x08))
            f.write(bytes((i * 7 + (i >> 3)) & 0xFF for i in range(width * height * 2)))
        convert, dd = [], []
        for _ in range(runs):
            start = time.perf_counter()
            subprocess.run([program, "in.at", "out.bmp"], cwd=folder, stdout=subprocess.DEVNULL, check=True)
            convert.append(time.perf_counter() - start)
            os.remove(os.path.join(folder, "out.bmp"))
            start = time.perf_counter()
            subprocess.run(["dd", "if=/dev/zero", "of=dd.bin", "bs=128K", f"count={-(-size // 131072)}", "conv=fsync"],
                           cwd=folder, stderr=subprocess.DEVNULL, check=True)
            dd.append(time.perf_counter() - start)
            os.remove(os.path.join(folder, "dd.bin"))
    c, d = statistics.median(convert), statistics.median(dd)
    print(f"1,000 x 1,600 cells ({size} bytes), {runs} runs each, alternating")
    print(f"atloconv: median {c * 1000:.0f} ms")
    print(f"dd:       median {d * 1000:.0f} ms")
    print(f"ratio: {c / d:.2f}")


if __name__ == "__main__":
    main()
