"""What the package's tests share: the example pictures, the program to
compare with, Atlo files built byte by byte and a plain BMP reader.

The library under test is the one ATLO_LIBRARY names (the test runs set it
to the build tree's libatlo.so.1), or else build/release/libatlo.so.1 of
this checkout when there is one, never an installed libatlo1 that the
package would otherwise find first; every run checks that it is the one
loaded. The program is the file named by ATLO_PROGRAM, or
build/release/atloconv of this checkout.
"""

from __future__ import annotations

import os
import struct
import subprocess
from pathlib import Path
from typing import List, Optional, Sequence, Tuple

import pytest

CHECKOUT = Path(__file__).resolve().parents[2]
EXAMPLES = sorted((CHECKOUT / "examples").glob("*.at"))

_BUILT_LIBRARY = CHECKOUT / "build" / "release" / "libatlo.so.1"
if not os.environ.get("ATLO_LIBRARY") and _BUILT_LIBRARY.is_file():
    os.environ["ATLO_LIBRARY"] = str(_BUILT_LIBRARY)


@pytest.fixture(scope="session", autouse=True)
def library_under_test() -> None:
    """Fails every test when the library loaded is not the one ATLO_LIBRARY
    names (seen in the process's map of its files, where the system has one)."""
    named = os.environ.get("ATLO_LIBRARY")
    maps = Path("/proc/self/maps")
    if not named or not maps.is_file():
        return
    import atlo

    atlo.library_version()
    wanted = Path(named) / "libatlo.so.1" if Path(named).is_dir() else Path(named)
    lines = maps.read_text().splitlines()
    loaded = {Path(line.split(maxsplit=5)[5]) for line in lines if "libatlo.so" in line}
    assert loaded == {wanted.resolve()}, f"the tests loaded {sorted(map(str, loaded))}, not {wanted}"


@pytest.fixture(scope="session")
def program() -> Path:
    named = os.environ.get("ATLO_PROGRAM")
    path = Path(named) if named else CHECKOUT / "build" / "release" / "atloconv"
    if not path.is_file():
        pytest.skip(f"no program to compare with at {path} (set ATLO_PROGRAM)")
    return path


def program_bmp(program: Path, source: Path, folder: Path) -> bytes:
    """The BMP the program writes for `source`."""
    out = folder / (source.stem + ".program.bmp")
    subprocess.run([str(program), str(source), str(out)], check=True, stdout=subprocess.DEVNULL)
    return out.read_bytes()


def atlo_header(width: int, height: int, font_height: int = 16, flags: int = 0) -> bytes:
    """The 11 bytes of an Atlo file's header."""
    return b"ATLO\x1a" + struct.pack("<HHBB", width, height, font_height, flags)


def atlo_file(
    width: int,
    height: int,
    font_height: int = 16,
    flags: int = 0,
    palette: Optional[bytes] = None,
    font: Optional[bytes] = None,
    cells: Optional[bytes] = None,
) -> bytes:
    """An Atlo file with plain rows: the header, then the blocks given (a
    block left out is made for what the flags announce: a palette of
    component i % 64, a font of each glyph's number in every scan line,
    cells of character and attribute i % 256)."""
    data = atlo_header(width, height, font_height, flags)
    if flags & 0x01:
        data += palette if palette is not None else bytes(i % 64 for i in range(48))
    if flags & 0x02:
        glyphs = 512 if flags & 0x10 else 256
        data += font if font is not None else bytes(g % 256 for g in range(glyphs) for _ in range(font_height))
    if width:
        data += cells if cells is not None else bytes(i % 256 for i in range(width * height * 2))
    return data


def read_bmp(data: bytes) -> Tuple[List[Tuple[int, int, int]], List[bytes]]:
    """The colour table (red, green, blue) and the scan lines, top first, of
    a 4-bit BMP, as one colour index a byte."""
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 4
    table = [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(16)]
    stride = ((width * 4 + 31) // 32) * 4
    lines = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:][: (width + 1) // 2]
        lines.append(bytes(n for byte in row for n in (byte >> 4, byte & 15))[:width])
    return table, lines


def lines_of(pixels: memoryview) -> Sequence[bytes]:
    """The scan lines of a (lines, width[, 4]) view."""
    data = pixels.tobytes()
    size = len(data) // pixels.shape[0] if pixels.shape and pixels.shape[0] else 0
    return [data[i : i + size] for i in range(0, len(data), size)]
