"""Pixels in the caller's format: the BMP's pixels, in bands, into numpy
and Pillow without a copy."""

from __future__ import annotations

import io
from pathlib import Path

import pytest

import atlo
from conftest import EXAMPLES, atlo_file, lines_of, read_bmp


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.stem)
def test_the_pixels_are_the_bmps(example: Path) -> None:
    image = atlo.load(example)
    table, lines = read_bmp(image.bmp())
    assert list(image.palette) == table
    indices = image.pixels()
    assert indices.shape == (image.pixel_height, image.pixel_width)
    assert lines_of(indices) == lines
    rgba = image.pixels("rgba8")
    assert rgba.shape == (image.pixel_height, image.pixel_width, 4)
    assert lines_of(rgba) == [bytes(c for i in line for c in (*table[i], 255)) for line in lines]


def test_bands_and_strides_make_the_whole_picture() -> None:
    image = atlo.load(EXAMPLES[0])
    whole = image.pixels(atlo.PixelFormat.INDEX8).tobytes()
    width, height = image.pixel_width, image.pixel_height
    bands = b"".join(image.pixels("index8", first, min(7, height - first)).tobytes() for first in range(0, height, 7))
    assert bands == whole
    # Into the caller's buffer, with a stride wider than a line: the gaps
    # stay as they were.
    stride = width + 3
    out = bytearray(b"\xee" * (stride * 5))
    image.pixels_into(out, first_line=10, line_count=5, stride=stride)
    for line in range(5):
        row = out[line * stride : (line + 1) * stride]
        assert row[:width] == whole[(10 + line) * width : (11 + line) * width] and row[width:] == b"\xee" * 3
    # The last line needs only its own width, not a whole stride: a buffer
    # that ends with it is enough, one byte less is not.
    tight = bytearray(b"\xee" * (4 * stride + width))
    image.pixels_into(tight, first_line=10, line_count=5, stride=stride)
    assert tight == out[: len(tight)]
    with pytest.raises(ValueError, match="fewer than"):
        image.pixels_into(bytearray(len(tight) - 1), first_line=10, line_count=5, stride=stride)


def test_lines_outside_the_picture_and_small_buffers_are_refused() -> None:
    image = atlo.load(atlo_file(2, 2))  # 16 x 32 pixels
    for first, count in ((-1, 1), (0, 33), (32, 1), (31, 2), (33, 0), (2**32, 1), (0, 2**32 + 1)):
        with pytest.raises(ValueError, match="not of the picture's 32"):
            image.pixels(first_line=first, line_count=count)
        with pytest.raises(ValueError, match="not of the picture's 32"):
            image.pixels_into(bytearray(16 * 32), first_line=first, line_count=count)
    # No lines, as the library takes them, anywhere from the top to the end.
    for first in (0, 32):
        assert image.pixels(first_line=first, line_count=0).tobytes() == b""
        image.pixels_into(bytearray(), first_line=first, line_count=0)
    with pytest.raises(ValueError, match="fewer than"):
        image.pixels_into(bytearray(16 * 32 - 1))
    with pytest.raises(ValueError, match="stride of 15 bytes is shorter than a line's 16"):
        image.pixels_into(bytearray(16 * 32), stride=15)
    with pytest.raises(BufferError):
        image.pixels_into(bytes(16 * 32))
    with pytest.raises(ValueError, match="pixel format"):
        image.pixels("rgb")


def test_a_picture_without_cells_has_no_pixels_but_a_palette() -> None:
    image = atlo.load(atlo_file(0, 0, flags=0x01, palette=bytes([63] * 48)))
    assert image.palette == ((255, 255, 255),) * 16
    with pytest.raises(atlo.SaveError) as caught:
        image.pixels()
    assert caught.value.id == atlo.Status.ERR_NO_IMAGE


def test_numpy_shares_the_pixels_memory() -> None:
    numpy = pytest.importorskip("numpy", reason="numpy (python3-numpy) is not installed")
    image = atlo.load(EXAMPLES[0])
    view = image.pixels("rgba8")
    array = numpy.asarray(view)
    assert array.shape == (image.pixel_height, image.pixel_width, 4) and array.dtype == numpy.uint8
    assert (array[..., 3] == 255).all()
    view.obj[0] = 7  # the bytearray behind the view
    assert array[0, 0, 0] == 7
    # And a numpy array is a buffer to render into, if it is one of bytes
    # and of the lines' shape.
    target = numpy.zeros((image.pixel_height, image.pixel_width), numpy.uint8)
    image.pixels_into(target)
    assert (target == numpy.asarray(image.pixels())).all()
    rgba = numpy.zeros((image.pixel_height, image.pixel_width, 4), numpy.uint8)
    image.pixels_into(rgba, "rgba8")
    assert (rgba == numpy.asarray(image.pixels("rgba8"))).all()
    wanted = f"\\({image.pixel_height}, {image.pixel_width}\\)"
    with pytest.raises(TypeError, match=f"bytes \\(uint8\\), such as {wanted}.*'f'"):
        image.pixels_into(numpy.zeros((image.pixel_height, image.pixel_width), numpy.float32))
    with pytest.raises(ValueError, match=f"shape {wanted} .*not \\({image.pixel_width}, {image.pixel_height}\\)"):
        image.pixels_into(numpy.zeros((image.pixel_width, image.pixel_height), numpy.uint8))


def test_numpy_and_pillow_see_the_image_as_its_pixels() -> None:
    numpy = pytest.importorskip("numpy", reason="numpy (python3-numpy) is not installed")
    for example in EXAMPLES:
        image = atlo.load(example)
        table, lines = read_bmp(image.bmp())
        array = numpy.asarray(image)
        assert array.shape == (image.size[1], image.size[0]) and array.dtype == numpy.uint8
        assert [row.tobytes() for row in array] == lines, example.stem
        assert numpy.asarray(image).ctypes.data == array.ctypes.data  # lent, not copied
        assert not array.flags.writeable
        assert image.mode == "P" and image.cells == (image.width, image.height)
        assert image.size == (8 * image.width, image.font_height * image.height)


def test_to_pil_is_the_bmp_as_pillow_reads_it() -> None:
    pil = pytest.importorskip("PIL.Image", reason="Pillow (python3-pil) is not installed")
    for example in EXAMPLES:
        image = atlo.load(example)
        picture = image.to_pil()
        with pil.open(io.BytesIO(image.bmp())) as bmp:
            assert picture.mode == "P" and picture.size == bmp.size
            assert picture.convert("RGB").tobytes() == bmp.convert("RGB").tobytes(), example.stem


def test_pillow_opens_atlo_files_once_the_plugin_is_imported(tmp_path: Path) -> None:
    pil = pytest.importorskip("PIL.Image", reason="Pillow (python3-pil) is not installed")
    import atlo.pil  # noqa: F401

    for example in EXAMPLES:
        png = tmp_path / (example.stem + ".png")
        with pil.open(example) as opened:
            assert (opened.format, opened.mode, opened.size) == ("ATLO", "P", atlo.load(example).size)
            opened.save(png)
        with pil.open(png) as saved, pil.open(io.BytesIO(atlo.load(example).bmp())) as bmp:
            assert saved.convert("RGB").tobytes() == bmp.convert("RGB").tobytes(), example.stem
    broken = tmp_path / "broken.at"
    broken.write_bytes(atlo_file(2, 2)[:-1])
    with pytest.raises(atlo.LoadError):
        pil.open(broken)
    broken.write_bytes(atlo_file(0, 0, flags=0x01))
    with pytest.raises(pil.UnidentifiedImageError):
        pil.open(broken)


def test_save_png_writes_the_bmps_pixels(tmp_path: Path) -> None:
    pil = pytest.importorskip("PIL.Image", reason="Pillow (python3-pil) is not installed")
    if not atlo.png_supported():
        pytest.skip("the library under test writes no PNG")
    for example in EXAMPLES:
        image = atlo.load(example)
        written = io.BytesIO()
        image.save_png(written, level=1)
        image.save_png(tmp_path / "out.png", level=1)
        assert (tmp_path / "out.png").read_bytes() == written.getvalue()
        with pil.open(written) as png, pil.open(io.BytesIO(image.bmp())) as bmp:
            assert png.format == "PNG" and png.convert("RGB").tobytes() == bmp.convert("RGB").tobytes()
    with pytest.raises(ValueError, match="level"):
        image.save_png(tmp_path / "out.png", level=10)


def test_png_holds_the_bmps_colour_indexes() -> None:
    pil = pytest.importorskip("PIL.Image", reason="Pillow (python3-pil) is not installed")
    if not atlo.png_supported():
        pytest.skip("the library under test writes no PNG")
    for example in EXAMPLES:  # the two-bank font among them
        image = atlo.load(example)
        png = image.png()
        written = io.BytesIO()
        image.save_png(written)
        assert png == written.getvalue()
        assert len(image.png(level=9)) <= len(png) < len(image.png(level=0))
        with pil.open(io.BytesIO(png)) as decoded, pil.open(io.BytesIO(image.bmp())) as bmp:
            assert decoded.mode == bmp.mode == "P" and decoded.size == image.size
            assert decoded.tobytes() == bmp.tobytes()
            assert decoded.getpalette()[:48] == bmp.getpalette()[:48]
