#!/usr/bin/env python3
"""Time a large 80-column conversion with standard output on a pseudo-terminal
(drained by a fast reader) against standard output to /dev/null, alternating
runs, and print the ratio of the medians.

Usage: bench/terminal_ratio.py PATH/TO/atloconv [runs]
"""
import os
import pty
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty


def picture(width, height):
    """A compressed picture: each row one run of both bytes for all cells."""
    data = bytearray(b"ATLO\x1a" + struct.pack("<HHBB", width, height, 16, 0x04 | 0x08))
    for r in range(height):
        left = width
        while left:
            n = min(left, 64)
            data += bytes([0xC0 | (n - 1), r & 0xFF, 0x1E])
            left -= n
    return bytes(data)


def on_terminal(program, folder):
    master, slave = pty.openpty()
    tty.setraw(slave, termios.TCSANOW)
    start = time.perf_counter()
    child = subprocess.Popen([program, "in.at", "out.bmp"], cwd=folder, stdout=slave, stdin=subprocess.DEVNULL)
    os.close(slave)
    received = 0
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        received += len(chunk)
    child.wait()
    elapsed = time.perf_counter() - start
    os.close(master)
    return elapsed, received


def to_null(program, folder):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        subprocess.run([program, "in.at", "out.bmp"], cwd=folder, stdout=null, stdin=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "in.at"), "wb") as f:
            f.write(picture(80, 10000))
        tty_times, null_times, received = [], [], 0
        for _ in range(runs):
            elapsed, received = on_terminal(program, folder)
            tty_times.append(elapsed)
            null_times.append(to_null(program, folder))
    tty_median = statistics.median(tty_times)
    null_median = statistics.median(null_times)
    print(f"80 x 10,000 cells (160,000 scan lines), {runs} runs each, alternating")
    print(f"pseudo-terminal: median {tty_median * 1000:.1f} ms, {received} bytes to the terminal")
    print(f"/dev/null:       median {null_median * 1000:.1f} ms")
    print(f"ratio: {tty_median / null_median:.2f}")


if __name__ == "__main__":
    main()
