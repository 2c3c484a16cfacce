"""The header probe and the limits, which a load checks the same way."""

from __future__ import annotations

from pathlib import Path

import pytest

import atlo
from conftest import EXAMPLES, atlo_file, atlo_header


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.stem)
def test_the_probe_tells_what_a_load_gives(example: Path) -> None:
    for source in (example, example.read_bytes()):
        info = atlo.probe(source)
        image = atlo.load(source)
        assert (info.width, info.height, info.font_height, info.glyphs, info.blink, info.has_palette,
                info.has_font) == (image.width, image.height, image.font_height, image.glyphs, image.blink,
                                   image.has_palette, image.has_font)
        assert info.fits_bmp and info.bmp_bytes == len(image.bmp())
        assert info.cell_bytes == 2 * info.width * info.height
    assert atlo.probe(EXAMPLES[0]) == atlo.probe(EXAMPLES[0].read_bytes())


def test_the_probe_reads_only_the_header() -> None:
    header = atlo_header(65535, 65535, font_height=32, flags=0x06)
    info = atlo.probe(header)
    assert (info.width, info.height, info.compressed, info.fits_bmp) == (65535, 65535, True, False)
    # Too large for a BMP: a load checks it row by row and keeps no cells.
    assert info.bmp_bytes > 2**32 and info.cell_bytes == 2 * 65535
    with pytest.raises(atlo.LoadError) as caught:
        atlo.load(header)
    assert caught.value.id == atlo.Status.ERR_TRUNCATED


def test_a_broken_header_fails_the_probe_as_it_fails_a_load() -> None:
    for data in (b"ATLX\x1a" + bytes(6), atlo_file(1, 1, flags=0x80), atlo_file(1, 1, font_height=8)):
        with pytest.raises(atlo.LoadError) as probed:
            atlo.probe(data)
        with pytest.raises(atlo.LoadError) as loaded:
            atlo.load(data)
        assert (probed.value.id, probed.value.text) == (loaded.value.id, loaded.value.text)


def test_a_missing_file_fails_the_probe_with_its_error_number(tmp_path: Path) -> None:
    with pytest.raises(atlo.LoadError) as caught:
        atlo.probe(tmp_path / "missing.at")
    assert caught.value.id == atlo.Status.ERR_FILE and caught.value.errno != 0


# width, height, limits, the id of the failure (None: accepted)
LIMITS = [
    (100, 100, atlo.Limits(max_cells=10_000), None),
    (100, 101, atlo.Limits(max_cells=10_000), atlo.Status.ERR_CELL_LIMIT),
    # 80 x 160 pixels: the headers and colour table, and 40 bytes a line.
    (10, 10, atlo.Limits(max_bmp_bytes=118 + 40 * 160), None),
    (10, 10, atlo.Limits(max_bmp_bytes=118 + 40 * 160 - 1), atlo.Status.ERR_BMP_LIMIT),
    (10, 10, atlo.Limits(max_cells=0, max_bmp_bytes=None), None),
]


@pytest.mark.parametrize("width, height, limits, status", LIMITS)
def test_limits_refuse_a_picture_at_its_header(width: int, height: int, limits: atlo.Limits,
                                               status: "atlo.Status | None") -> None:
    data = atlo_file(width, height)
    if status is None:
        assert atlo.probe(data, limits=limits).width == width
        assert atlo.load(data, limits=limits).width == width
        return
    for call in (atlo.probe, atlo.load):
        with pytest.raises(atlo.LoadError) as caught:
            call(data, limits=limits)
        assert caught.value.id == status and caught.value.text
    # Only the header is needed to refuse it.
    with pytest.raises(atlo.LoadError) as caught:
        atlo.load(atlo_header(width, height), limits=limits)
    assert caught.value.id == status


def test_a_limit_is_a_whole_number() -> None:
    for wrong in (-1, 2**64, 1.5):
        with pytest.raises(ValueError):
            atlo.load(atlo_file(1, 1), limits=atlo.Limits(max_cells=wrong))  # type: ignore[arg-type]
