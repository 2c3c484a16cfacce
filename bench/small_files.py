#!/usr/bin/env python3
"""Convert a folder of small pictures one after another (`xargs -P 1`), the
way a user converts an archive, against `cp` of the same files the same way,
and print the median time of each and the ratio to cp.

Each picture is 80 x 25 cells, the built-in font, plain rows: the typical
file of an archive, where starting the program is most of the work. Every
round runs each command once over all the files, in turn, and removes what
they wrote before the next.

Usage: bench/small_files.py PATH/TO/atloconv [PATH/TO/baseline] [--files N]
       [--rounds R] [--folder DIR]
The folder (where the files are made and converted) defaults to a new one in
the system's temporary folder. The program syncs each BMP before it puts it
in place and cp does not: on a disk file system that sync, not the start-up,
is most of the difference; a memory file system shows the start-up.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import tempfile
import time


def picture():
    data = bytearray(b"ATLO\x1a" + struct.pack("<HHBB", 80, 25, 16, 0x08))
    data += bytes((i * 7 + (i >> 3)) & 0xFF for i in range(80 * 25 * 2))
    return bytes(data)


def run(command, folder, names):
    start = time.perf_counter()
    subprocess.run(["xargs", "-P", "1"] + command, cwd=folder, input="\n".join(names).encode(),
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def clean(folder, names):
    keep = set(names)
    for entry in os.listdir(folder):
        if entry not in keep:
            os.remove(os.path.join(folder, entry))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("baseline", nargs="?")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--folder")
    args = parser.parse_args()
    commands = [("atloconv", ["-n", "1", os.path.abspath(args.program)])]
    if args.baseline:
        commands.append(("baseline", ["-n", "1", os.path.abspath(args.baseline)]))
    commands.append(("cp", ["-I", "{}", "cp", "{}", "{}.copy"]))
    folder = tempfile.mkdtemp(dir=args.folder)
    try:
        names = [f"pic{i:05}.at" for i in range(args.files)]
        data = picture()
        for name in names:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        times = {label: [] for label, _ in commands}
        for _ in range(args.rounds):
            for label, command in commands:
                times[label].append(run(command, folder, names))
                clean(folder, names)
        cp = statistics.median(times["cp"])
        print(f"{args.files} pictures of 80 x 25 cells, one after another, {args.rounds} rounds, in turn")
        for label, _ in commands:
            median = statistics.median(times[label])
            print(f"{label:9} median {median * 1000:8.0f} ms  {median / cp:5.2f}x cp")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
