#!/usr/bin/env python3
"""atloconv-batch beside its baselines, each in the same run.

  small    N small files (80 x 25 cells) on a disk file system, in two cases:
           a first run (no outputs yet) and a rerun that replaces every
           output (atloconv-batch --force; the copies and BMPs of the
           baselines are there too). Beside atloconv-batch with each --sync
           method (the default, filesystem, first): a `cp` loop over the same
           files, the README's `xargs -P "$(nproc)" atloconv` recipe, and with
           --floor the floor program (bench/floor.cpp: one process, one
           syncfs, the renames, one folder sync; in the rerun also with the
           replaced files closed after the renames). The median of each and
           its ratio to the cp loop, the recipe and the floor. With
           --baseline, another atloconv-batch (the one before a change, say)
           beside them with its default --sync.
  threads  pictures of 1,000 x 200 cells on a memory file system with -j 1, 2,
           4, 8: files per second and each against N times -j 1's.
  memory   the peak resident memory of a batch of 10,000 small files (and of
           30,000) against a batch of 10, with -j 1 and -j 8.
  formats  N small files (80 x 25 cells) on a disk file system, first runs:
           --format png (at the default level and at --png-level 1) and
           --format both, each against --format bmp.
  gallery  the same files with --gallery (and with --gallery --format png)
           against the batch without it, first runs; then reruns that find
           everything up to date, with and without --gallery.

The fixtures are made by this script (`picture`), in a new folder under
--folder (default: the system's temporary folder for `small` and `memory`,
/dev/shm for `threads`), and removed at the end. Every round removes what the
commands wrote before the next, so that each run writes every BMP anew.

Usage: bench/batch.py small|threads|memory|formats|gallery --batch PATH/TO/atloconv-batch
       [--single PATH/TO/atloconv] [--floor PATH/TO/atlo_floor]
       [--baseline PATH/TO/other/atloconv-batch] [--files N]
       [--rounds R] [--folder DIR]
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import tempfile
import time
from typing import Callable, Dict, List


def picture(width: int, height: int, seed: int) -> bytes:
    """A plain picture with the built-in font and palette whose cells depend
    on `seed`."""
    data = bytearray(b"ATLO\x1a" + struct.pack("<HHBB", width, height, 16, 0x08))
    data += bytes((i * 7 + (i >> 3) + seed) & 0xFF for i in range(width * height * 2))
    return bytes(data)


def make_fixture(folder: str, count: int, width: int, height: int) -> None:
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folder, f"p{i:05}.at"), "wb") as out:
            out.write(picture(width, height, i))


def clean(folder: str) -> None:
    """Removes every file that is not a fixture."""
    for entry in os.listdir(folder):
        if not entry.endswith(".at"):
            path = os.path.join(folder, entry)
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.remove(path)


def timed(command: List[str], cwd: str, shell: bool = False) -> float:
    start = time.perf_counter()
    subprocess.run(command if not shell else command[0], cwd=cwd, shell=shell, check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def median_runs(commands: Dict[str, Callable[[], float]], rounds: int, folder: str,
                rerun: bool = False) -> Dict[str, float]:
    """The median time of each command, each run starting from the fixtures
    alone, or with `rerun` from what one untimed run of it left."""
    times: Dict[str, List[float]] = {name: [] for name in commands}
    for _ in range(rounds):
        for name, run in commands.items():
            clean(folder)
            if rerun:
                run()
            subprocess.run(["sync"], check=True)  # each command starts with nothing dirty
            times[name].append(run())
    clean(folder)
    return {name: statistics.median(values) for name, values in times.items()}


def small_commands(args: argparse.Namespace, folder: str, rerun: bool) -> Dict[str, Callable[[], float]]:
    batch = os.path.abspath(args.batch)
    commands: Dict[str, Callable[[], float]] = {
        "cp loop": lambda: timed(['for f in *.at; do cp "$f" "$f.copy"; done'], folder, shell=True),
    }
    if args.single:
        single = os.path.abspath(args.single)
        commands["xargs -P nproc atloconv"] = lambda: timed(
            [f"find . -name '*.at' -print0 | xargs -0 -n 1 -P \"$(nproc)\" {single}"], folder, shell=True)
    if args.floor:
        floor = os.path.abspath(args.floor)
        commands["floor"] = lambda: timed([floor, "."], folder)
        if rerun:
            commands["floor, late closes"] = lambda: timed([floor, ".", "--late-close"], folder)
    force = ["--force"] if rerun else []
    if args.baseline:
        baseline = os.path.abspath(args.baseline)
        commands["baseline batch"] = lambda: timed([baseline, "-q", *force, "."], folder)
    for method in ("filesystem", "files", "each"):
        commands[f"batch --sync {method}"] = (lambda m=method: timed([batch, "-q", *force, "--sync", m, "."], folder))
    return commands


def small(args: argparse.Namespace) -> None:
    base = tempfile.mkdtemp(prefix="atlo-batch-small-", dir=args.folder)
    folder = os.path.join(base, "art")
    try:
        make_fixture(folder, args.files, 80, 25)
        fs_type = subprocess.run(["stat", "-f", "-c", "%T", folder], capture_output=True, text=True).stdout.strip()
        mount = subprocess.run(["findmnt", "-n", "-o", "OPTIONS", "-T", folder], capture_output=True,
                               text=True).stdout.strip()
        discard = "discard" in mount.split(",")
        print(f"{args.files} files of 80 x 25 cells on {fs_type} ({'with' if discard else 'without'} discard), "
              f"{os.cpu_count()} processors, median of {args.rounds} rounds")
        for rerun in (False, True):
            medians = median_runs(small_commands(args, folder, rerun), args.rounds, folder, rerun)
            cp = medians["cp loop"]
            recipe = medians.get("xargs -P nproc atloconv")
            floor = medians.get("floor, late closes" if rerun else "floor")
            print("rerun, every output replaced (batch --force)" if rerun else "first run, no outputs yet")
            for name, seconds in medians.items():
                line = f"  {name:28} {seconds:8.3f} s  {seconds / cp:6.3f} x cp loop"
                if recipe:
                    line += f"  {seconds / recipe:6.3f} x recipe"
                if floor:
                    line += f"  {seconds / floor:6.3f} x floor"
                print(line)
    finally:
        shutil.rmtree(base, ignore_errors=True)


def threads(args: argparse.Namespace) -> None:
    base = tempfile.mkdtemp(prefix="atlo-batch-threads-", dir=args.folder or "/dev/shm")
    folder = os.path.join(base, "art")
    try:
        make_fixture(folder, args.files, 1000, 200)
        batch = os.path.abspath(args.batch)
        jobs = [1, 2, 4, 8]
        commands: Dict[str, Callable[[], float]] = {
            f"-j {j}": (lambda j=j: timed([batch, "-q", "-j", str(j), "."], folder)) for j in jobs}
        medians = median_runs(commands, args.rounds, folder)
        one = args.files / medians["-j 1"]
        print(f"{args.files} pictures of 1,000 x 200 cells on a memory file system, "
              f"{len(os.sched_getaffinity(0))} usable processors, median of {args.rounds} rounds")
        for j in jobs:
            rate = args.files / medians[f"-j {j}"]
            print(f"  -j {j}: {rate:8.1f} files/s  {rate / one:5.2f} x -j 1  ({rate / one / j:4.2f} of {j} x -j 1)")
    finally:
        shutil.rmtree(base, ignore_errors=True)


def peak_memory(command: List[str], cwd: str) -> int:
    """The peak resident memory of `command` in KiB, as GNU time reports it
    (a Python child would count the interpreter it was forked from)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd, capture_output=True, text=True,
                         check=True)
    return int(out.stderr.strip().splitlines()[-1])


def memory(args: argparse.Namespace) -> None:
    base = tempfile.mkdtemp(prefix="atlo-batch-memory-", dir=args.folder)
    try:
        batch = os.path.abspath(args.batch)
        counts = (10, args.files, 3 * args.files)
        for count in counts:
            make_fixture(os.path.join(base, f"art{count}"), count, 80, 25)
        print(f"peak resident memory of 80 x 25 files, median of {args.rounds} runs")
        for jobs in (1, 8):
            results: Dict[int, float] = {}
            for count in counts:
                folder = os.path.join(base, f"art{count}")
                peaks = []
                for _ in range(args.rounds):
                    clean(folder)
                    peaks.append(peak_memory([batch, "-q", "-j", str(jobs), "."], folder))
                results[count] = statistics.median(peaks)
            for count, peak in results.items():
                print(f"  -j {jobs}, {count:6} files: {peak:8.0f} KiB  {peak / results[10]:5.2f} x 10 files")
    finally:
        shutil.rmtree(base, ignore_errors=True)


def compare(args: argparse.Namespace, what: str, runs: Dict[str, List[str]], rerun: bool = False) -> None:
    """The batch over N small files with each of `runs`' extra arguments,
    each against the first of them."""
    base = tempfile.mkdtemp(prefix=f"atlo-batch-{what}-", dir=args.folder)
    folder = os.path.join(base, "art")
    try:
        make_fixture(folder, args.files, 80, 25)
        batch = os.path.abspath(args.batch)
        fs_type = subprocess.run(["stat", "-f", "-c", "%T", folder], capture_output=True, text=True).stdout.strip()
        commands: Dict[str, Callable[[], float]] = {
            name: (lambda extra=extra: timed([batch, "-q", *extra, "."], folder)) for name, extra in runs.items()}
        medians = median_runs(commands, args.rounds, folder, rerun)
        first = next(iter(runs))
        print(f"{args.files} files of 80 x 25 cells on {fs_type}, {'reruns' if rerun else 'first runs'}, "
              f"{os.cpu_count()} processors, median of {args.rounds} rounds")
        for name, seconds in medians.items():
            print(f"  {name:28} {seconds:8.3f} s  {seconds / medians[first]:6.3f} x {first}")
    finally:
        shutil.rmtree(base, ignore_errors=True)


def formats(args: argparse.Namespace) -> None:
    compare(args, "formats", {
        "--format bmp": [],
        "--format png": ["--format", "png"],
        "--format png --png-level 1": ["--format", "png", "--png-level", "1"],
        "--format both": ["--format", "both"],
    })


def gallery(args: argparse.Namespace) -> None:
    runs = {"(no gallery)": [], "--gallery": ["--gallery"], "--gallery --format png": ["--gallery", "--format", "png"]}
    compare(args, "gallery", runs)
    # A rerun finds every output and thumbnail up to date: the pages alone
    # are written again.
    compare(args, "gallery", {"(no gallery)": [], "--gallery": ["--gallery"]}, rerun=True)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["small", "threads", "memory", "formats", "gallery"])
    parser.add_argument("--batch", required=True)
    parser.add_argument("--single")
    parser.add_argument("--floor")
    parser.add_argument("--baseline")
    parser.add_argument("--files", type=int)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--folder")
    args = parser.parse_args()
    if args.files is None:
        args.files = {"small": 2000, "threads": 200, "memory": 10000, "formats": 2000, "gallery": 2000}[args.what]
    modes = {"small": small, "threads": threads, "memory": memory, "formats": formats, "gallery": gallery}
    modes[args.what](args)


if __name__ == "__main__":
    main()
