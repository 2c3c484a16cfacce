"""Loading from every kind of source, the fields of a picture, and the BMP,
which must be the program's byte for byte."""

from __future__ import annotations

import array
import errno
import io
import mmap
import os
from pathlib import Path
from typing import Any, List

import pytest

import atlo
from conftest import EXAMPLES, atlo_file, program_bmp


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.stem)
def test_every_kind_of_source_gives_the_programs_bmp(example: Path, program: Path, tmp_path: Path) -> None:
    expected = program_bmp(program, example, tmp_path)
    data = example.read_bytes()
    with open(example, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        sources = {
            "str": str(example),
            "PathLike": example,
            "bytes": data,
            "bytearray": bytearray(data),
            "memoryview": memoryview(data),
            "memoryview slice": memoryview(b"junk" + data)[4:],
            "array": array.array("B", data),
            "read-only mmap": mapped,
        }
        for kind, source in sources.items():
            with atlo.load(source) as image:
                assert image.bmp() == expected, kind
                assert image.bmp_size == len(expected), kind
    with open(example, "rb") as f:
        assert atlo.load(f).bmp() == expected
    assert atlo.load(io.BytesIO(data)).bmp() == expected
    assert atlo.load(OnlyRead(data)).bmp() == expected
    saved = tmp_path / "saved.bmp"
    atlo.load(example).save_bmp(saved)
    assert saved.read_bytes() == expected
    written = io.BytesIO()
    atlo.load(example).save_bmp(written)
    assert written.getvalue() == expected


class OnlyRead:
    """A file object with read and nothing else, a few bytes a call."""

    def __init__(self, data: bytes) -> None:
        self._data = data

    def read(self, size: int) -> bytes:
        piece, self._data = self._data[: min(size, 7)], self._data[min(size, 7) :]
        return piece


def test_a_file_object_may_keep_the_pieces_it_is_given() -> None:
    """A file object that keeps what write hands it, rather than copying it
    at once, still holds the BMP once the library has let go of its memory."""

    class Keeper:
        def __init__(self) -> None:
            self.pieces: List[Any] = []

        def write(self, piece: Any) -> int:
            self.pieces.append(piece)
            return len(piece)

    for example in EXAMPLES:
        image = atlo.load(example)
        keeper = Keeper()
        image.save_bmp(keeper)
        assert b"".join(bytes(piece) for piece in keeper.pieces) == image.bmp(), example.stem


def test_a_file_objects_failure_comes_out_of_the_call_as_it_was() -> None:
    class Broken(io.RawIOBase):
        def readinto(self, _: object) -> int:
            raise OSError(errno.EIO, "the disk is gone")

        def write(self, _: object) -> int:
            raise OSError(errno.ENOSPC, "no space")

    for call in (atlo.load, atlo.probe):
        with pytest.raises(OSError) as caught:
            call(Broken())  # type: ignore[operator]
        assert caught.value.errno == errno.EIO
    with pytest.raises(OSError) as caught:
        atlo.load(atlo_file(2, 2)).save_bmp(Broken())
    assert caught.value.errno == errno.ENOSPC
    with pytest.raises(TypeError, match="file object"):
        atlo.load(atlo_file(2, 2)).save_bmp(42)


def test_the_fields_of_the_examples() -> None:
    fields = {
        "testcard": (80, 20, 16, 256, False, False, False),
        "sunset": (80, 25, 16, 256, False, True, False),
        "twobank": (80, 30, 12, 512, True, False, True),
    }
    for example in EXAMPLES:
        image = atlo.load(example)
        got = (image.width, image.height, image.font_height, image.glyphs, image.blink, image.has_palette,
               image.has_font)
        assert got == fields[example.stem], example.stem
        assert (image.pixel_width, image.pixel_height) == (8 * image.width, image.font_height * image.height)
        assert "x".join(map(str, got[:2])) in repr(image)


def test_the_palette_is_the_files_or_the_built_in_one() -> None:
    own = bytes((i * 4) % 64 for i in range(48))
    image = atlo.load(atlo_file(1, 1, flags=0x01, palette=own))
    assert image.palette == tuple(tuple(v * 255 // 63 for v in own[i : i + 3]) for i in range(0, 48, 3))
    built_in = atlo.load(atlo_file(1, 1)).palette
    assert built_in[0] == (0, 0, 0) and built_in[15] == (255, 255, 255) and len(built_in) == 16


# source, id of the failure
BROKEN = [
    (b"ATLX\x1a" + bytes(6), atlo.Status.ERR_ID_MISMATCH),
    (atlo_file(1, 0), atlo.Status.ERR_DIMENSIONS),
    (atlo_file(1, 1, font_height=33, flags=0x02), atlo.Status.ERR_FONT_SIZE),
    (atlo_file(1, 1, flags=0x20), atlo.Status.ERR_FLAGS),
    (atlo_file(1, 1, font_height=8), atlo.Status.ERR_FONT_HEIGHT_NEEDS_FONT),
    (atlo_file(1, 1, flags=0x01, palette=b"\x40" + bytes(47)), atlo.Status.ERR_PALETTE_VALUE),
    (atlo_file(2, 1, flags=0x04, cells=b"\xc2\x41\x07"), atlo.Status.ERR_LINE_OVERRUN),
    (atlo_file(4, 4)[:-1], atlo.Status.ERR_TRUNCATED),
    (b"", atlo.Status.ERR_ID_MISMATCH),
]


@pytest.mark.parametrize("data, status", BROKEN, ids=lambda v: v.name if isinstance(v, atlo.Status) else "")
def test_a_broken_file_raises_load_error_with_the_librarys_id_and_text(
    data: bytes, status: atlo.Status, tmp_path: Path
) -> None:
    path = tmp_path / "broken.at"
    path.write_bytes(data)
    for source in (data, path):
        with pytest.raises(atlo.LoadError) as caught:
            atlo.load(source)
        assert caught.value.id == status
        assert caught.value.errno == 0
        assert str(caught.value) == caught.value.text and caught.value.text


def test_a_missing_file_is_a_file_not_found_error(tmp_path: Path) -> None:
    missing = tmp_path / "missing.at"
    for call, name in (
        (atlo.load, missing),
        (atlo.probe, missing),
        (atlo.load(atlo_file(1, 1)).save_bmp, tmp_path / "no folder" / "out.bmp"),
    ):
        with pytest.raises(FileNotFoundError) as caught:
            call(name)  # type: ignore[operator]
        error = caught.value
        assert isinstance(error, atlo.Error) and isinstance(error, OSError)
        assert (error.id, error.errno, error.filename) == (atlo.Status.ERR_FILE, errno.ENOENT, str(name))
        assert str(error) == error.text and error.text
    # Nor is it a failure of the system when the file is there but broken.
    with pytest.raises(atlo.LoadError) as broken:
        atlo.load(b"ATLX")
    assert not isinstance(broken.value, OSError)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_an_unreadable_file_is_told_from_a_missing_one(tmp_path: Path) -> None:
    closed = tmp_path / "closed.at"
    closed.write_bytes(atlo_file(1, 1))
    closed.chmod(0)
    with pytest.raises(PermissionError) as caught:
        atlo.load(closed)
    assert isinstance(caught.value, atlo.LoadError)
    assert (caught.value.id, caught.value.errno) == (atlo.Status.ERR_FILE, errno.EACCES)


def test_what_is_not_a_source_is_refused_before_the_library_sees_it() -> None:
    with pytest.raises(TypeError, match="file name .* the file's bytes"):
        atlo.load(42)  # type: ignore[arg-type]
    with pytest.raises(BufferError):
        atlo.load(memoryview(bytearray(atlo_file(2, 2)))[::2])
    with pytest.raises(ValueError, match="null byte"):
        atlo.load("a\0b")


def test_a_bytearray_cannot_change_size_while_it_is_read() -> None:
    data = bytearray(atlo_file(4, 4))

    def grow(_: atlo.Progress) -> None:
        with pytest.raises(BufferError):
            data.extend(b"more")

    atlo.load(data, progress=grow)
    assert len(data) == len(atlo_file(4, 4))


def test_a_file_without_cells_loads_but_has_no_bmp() -> None:
    image = atlo.load(atlo_file(0, 0, flags=0x01))
    assert (image.width, image.height, image.has_palette, image.bmp_size) == (0, 0, True, 0)
    with pytest.raises(atlo.SaveError) as caught:
        image.bmp()
    assert caught.value.id == atlo.Status.ERR_NO_IMAGE


def test_a_closed_image_refuses_every_use() -> None:
    image = atlo.load(atlo_file(1, 1))
    image.close()
    image.close()
    assert "closed" in repr(image)
    for use in (lambda: image.width, image.bmp, lambda: image.pixels()):
        with pytest.raises(ValueError, match="closed"):
            use()


def test_errors_pickle_with_their_fields() -> None:
    import pickle

    missing, too_large = atlo.LoadError(1200, 2, "Cannot open", "x.at"), atlo.SaveError(1101, 0, "Too large")
    for made in (missing, too_large):
        error = pickle.loads(pickle.dumps(made))
        assert type(error) is type(made) and str(error) == str(made)
        assert (error.id, error.errno, error.text) == (made.id, made.errno, made.text)
    assert isinstance(missing, FileNotFoundError) and not isinstance(too_large, OSError)
    assert pickle.loads(pickle.dumps(missing)).filename == "x.at"  # type: ignore[attr-defined]


def test_copies_and_pickles_are_images_of_their_own(tmp_path: Path) -> None:
    import copy
    import pickle

    path = tmp_path / "picture.at"
    path.write_bytes(atlo_file(3, 2))
    for source in (atlo_file(3, 2), path):
        image = atlo.load(source)
        expected = image.bmp()
        for other in (copy.copy(image), copy.deepcopy(image), pickle.loads(pickle.dumps(image))):
            assert other is not image and other.bmp() == expected
            other.close()
            assert image.bmp() == expected  # closing the copy left the original alone
    # Bytes that are not kept, or a file that changed, are not the picture.
    path.write_bytes(atlo_file(4, 2))
    for image, reason in ((atlo.load(bytearray(atlo_file(3, 2))), "bytearray"), (image, "has changed")):
        with pytest.raises(TypeError, match=f"cannot be copied or pickled: .*{reason}"):
            copy.copy(image)
