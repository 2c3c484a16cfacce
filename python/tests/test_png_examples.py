"""The PNG examples (examples/png: C with libspng, Python with Pillow) write
PNGs whose pixels are the program's BMP's."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path
from typing import List

import pytest

import atlo
from conftest import CHECKOUT, EXAMPLES, program_bmp, read_bmp

Image = pytest.importorskip("PIL.Image", reason="Pillow (python3-pil) is not installed")


# The Python example imports the package under test.
PACKAGE_PATH = str(Path(atlo.__file__).resolve().parents[1])


def examples() -> List[List[str]]:
    commands = [[sys.executable, str(CHECKOUT / "examples" / "png" / "atlo2png.py")]]
    built = os.environ.get("ATLO_PNG_EXAMPLE")
    if built:
        commands.append([built])
    return commands


def rgb_lines_of_png(path: Path) -> List[bytes]:
    with Image.open(path) as png:
        assert png.format == "PNG"
        rgb = png.convert("RGB")
        width, height = rgb.size
        data = rgb.tobytes()
    return [data[y * width * 3 : (y + 1) * width * 3] for y in range(height)]


def rgb_lines_of_bmp(data: bytes) -> List[bytes]:
    table, lines = read_bmp(data)
    return [bytes(channel for index in line for channel in table[index]) for line in lines]


@pytest.mark.parametrize("command", examples(), ids=lambda c: Path(c[-1]).name)
def test_the_png_has_the_pixels_of_the_programs_bmp(command: List[str], program: Path, tmp_path: Path) -> None:
    env = dict(os.environ, PYTHONPATH=PACKAGE_PATH)
    for example in EXAMPLES:
        png = tmp_path / (example.stem + ".png")
        subprocess.run(command + [str(example), str(png)], check=True, env=env)
        assert rgb_lines_of_png(png) == rgb_lines_of_bmp(program_bmp(program, example, tmp_path)), example.stem


@pytest.mark.parametrize("command", examples(), ids=lambda c: Path(c[-1]).name)
def test_a_failure_leaves_no_png(command: List[str], tmp_path: Path) -> None:
    env = dict(os.environ, PYTHONPATH=PACKAGE_PATH)
    broken = tmp_path / "broken.at"
    broken.write_bytes(b"ATLO\x1a\x01\x00\x01\x00\x10\x00")  # one cell, missing
    png = tmp_path / "broken.png"
    done = subprocess.run(command + [str(broken), str(png)], env=env, capture_output=True, text=True)
    assert done.returncode == 1
    assert "Unexpected end of file" in done.stderr
    assert not png.exists()
    assert subprocess.run(command, env=env, capture_output=True).returncode == 2
