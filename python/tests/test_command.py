"""python -m atlo IN.at [OUT.bmp|OUT.png]."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path
from typing import List

import pytest

import atlo
from conftest import EXAMPLES, program_bmp, read_bmp

PACKAGE_PATH = str(Path(atlo.__file__).resolve().parents[1])


def command(*arguments: str) -> "subprocess.CompletedProcess[str]":
    env = dict(os.environ, PYTHONPATH=PACKAGE_PATH)
    return subprocess.run([sys.executable, "-m", "atlo", *arguments], env=env, capture_output=True, text=True)


def test_it_writes_the_programs_bmp_and_a_png_of_its_pixels(program: Path, tmp_path: Path) -> None:
    example = EXAMPLES[0]
    source = tmp_path / example.name
    source.write_bytes(example.read_bytes())
    assert command(str(source)).returncode == 0  # beside IN, with .bmp
    expected = program_bmp(program, example, tmp_path)
    assert source.with_suffix(".bmp").read_bytes() == expected
    pil = pytest.importorskip("PIL.Image", reason="Pillow (python3-pil) is not installed")
    png = tmp_path / "out.png"
    assert command(str(source), str(png)).returncode == 0
    table, lines = read_bmp(expected)
    with pil.open(png) as written:
        assert written.format == "PNG"
        rgb = written.convert("RGB").tobytes()
    assert rgb == b"".join(bytes(c for i in line for c in table[i]) for line in lines)


def test_help_and_failures(tmp_path: Path) -> None:
    done = command("--help")
    assert done.returncode == 0 and "IN" in done.stdout and ".png" in done.stdout
    assert command().returncode == 2
    broken = tmp_path / "broken.at"
    broken.write_bytes(b"ATLO\x1a\x01\x00\x01\x00\x10\x00")  # one cell, missing
    outputs: List[Path] = [tmp_path / "broken.bmp", tmp_path / "broken.png"]
    for out in outputs:
        done = command(str(broken), str(out))
        assert done.returncode == 1
        assert str(broken) in done.stderr and "Unexpected end of file" in done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["broken.at"]
    done = command(str(tmp_path / "missing.at"))
    assert done.returncode == 1 and "No such file" in done.stderr
