#!/usr/bin/env python3
"""atloconv-batch on a pack beside the same files in a folder, in the same run.

N small pictures (80 x 25 cells) in a folder on a disk file system, and the
same files in a zip (deflated, made by Python's zipfile). Timed, each from no
outputs and with nothing dirty in the page cache:
  folder        atloconv-batch -q -o out FOLDER
  zip           atloconv-batch -q -o out PACK.zip (straight from the zip)
  unzip, batch  unzip -q PACK.zip -d unpacked && atloconv-batch -q -o out unpacked
The median of each and the zip's ratio to the other two.

Usage: bench/packs.py --batch PATH/TO/atloconv-batch [--files N] [--rounds R] [--folder DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import zipfile
from typing import Callable, Dict, List

from batch import make_fixture, timed


def run_rounds(commands: Dict[str, Callable[[], float]], rounds: int, base: str) -> Dict[str, float]:
    times: Dict[str, List[float]] = {name: [] for name in commands}
    for _ in range(rounds):
        for name, run in commands.items():
            for made in ("out", "unpacked"):
                shutil.rmtree(os.path.join(base, made), ignore_errors=True)
            subprocess.run(["sync"], check=True)
            times[name].append(run())
    return {name: statistics.median(values) for name, values in times.items()}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--folder")
    args = parser.parse_args()
    batch = os.path.abspath(args.batch)
    base = tempfile.mkdtemp(prefix="atlo-batch-packs-", dir=args.folder)
    try:
        make_fixture(os.path.join(base, "art"), args.files, 80, 25)
        with zipfile.ZipFile(os.path.join(base, "art.zip"), "w", zipfile.ZIP_DEFLATED) as pack:
            for name in sorted(os.listdir(os.path.join(base, "art"))):
                pack.write(os.path.join(base, "art", name), name)
        commands: Dict[str, Callable[[], float]] = {
            "folder": lambda: timed([batch, "-q", "-o", "out", "art"], base),
            "zip": lambda: timed([batch, "-q", "-o", "out", "art.zip"], base),
        }
        if shutil.which("unzip"):
            commands["unzip, batch"] = lambda: timed(
                [f"unzip -q art.zip -d unpacked && {batch} -q -o out unpacked"], base, shell=True)
        fs_type = subprocess.run(["stat", "-f", "-c", "%T", base], capture_output=True, text=True).stdout.strip()
        zip_bytes = os.path.getsize(os.path.join(base, "art.zip"))
        print(f"{args.files} files of 80 x 25 cells on {fs_type}, the zip {zip_bytes} bytes, "
              f"{os.cpu_count()} processors, median of {args.rounds} rounds")
        medians = run_rounds(commands, args.rounds, base)
        for name, seconds in medians.items():
            print(f"  {name:14} {seconds:8.3f} s  zip at {medians['zip'] / seconds:6.3f} x this")
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
