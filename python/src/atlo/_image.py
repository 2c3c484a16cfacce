"""A loaded Atlo picture: its fields, its BMP, its pixels."""

from __future__ import annotations

import ctypes
import enum
from typing import TYPE_CHECKING, Optional, Tuple, Union

from . import _source, _stream
from ._errors import LoadError, SaveError
from ._handle import Handle, Limits
from ._progress import ProgressCallback

if TYPE_CHECKING:  # Pillow is optional
    import PIL.Image  # type: ignore[import]

# Header flags (ATLO_FLAG_).
_FLAG_PALETTE, _FLAG_FONT, _FLAG_NO_BLINK, _FLAG_512_CHARS = 0x01, 0x02, 0x08, 0x10

RGB = Tuple[int, int, int]


class PixelFormat(enum.IntEnum):
    """The formats of :meth:`Image.pixels` (the C interface's
    ``ATLO_PIXELS_``)."""

    INDEX8 = 1  # one byte a pixel: the colour index 0..15 into the palette
    RGBA8 = 2  # four bytes a pixel: red, green, blue, 255

    @property
    def bytes_per_pixel(self) -> int:
        return 1 if self is PixelFormat.INDEX8 else 4

    @classmethod
    def of(cls, value: Union["PixelFormat", str]) -> "PixelFormat":
        if isinstance(value, str):
            try:
                return cls[value.upper()]
            except KeyError:
                raise ValueError(f"unknown pixel format {value!r}: index8 or rgba8") from None
        return cls(value)


class Image:
    """An Atlo picture loaded by :func:`atlo.load`.

    One call at a time runs on an image; different images convert on
    different threads at once, without the GIL. As the library does, a save
    to a file that fails while writing leaves the image empty. :meth:`close`
    (or leaving a ``with`` block) frees the picture at once; otherwise it is
    freed with the object."""

    def __init__(self) -> None:
        """Use :func:`atlo.load`."""
        self._handle = Handle()

    def _load(self, source: _source.Source, limits: Optional[Limits], progress: Optional[ProgressCallback]) -> None:
        handle = self._handle
        name = _source.file_name(source)
        with handle.lock:
            handle.set_limits(limits)
            image = handle.pointer
            if name is not None:
                handle.run(lambda: handle.lib.atlo_image_load_file(image, name, None, None), LoadError, progress)
                return
            if _stream.is_readable(source):
                reader = _stream.Reader(source)
                handle.run(
                    lambda: handle.lib.atlo_image_load_read(image, reader.function, None), LoadError, progress, reader
                )
                return
            with _source.borrowed(source) as (address, size):
                handle.run(
                    lambda: handle.lib.atlo_image_load_memory(image, address, size, None, None), LoadError, progress
                )

    def close(self) -> None:
        """Frees the picture; any later use raises ValueError."""
        self._handle.close()

    def __enter__(self) -> "Image":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def _int(self, function: str) -> int:
        with self._handle.lock:
            return int(getattr(self._handle.lib, function)(self._handle.pointer))

    @property
    def width(self) -> int:
        """Cells a row; 0 for a file of only a palette or a font."""
        return self._int("atlo_image_width")

    @property
    def height(self) -> int:
        """Rows of cells; 0 for a file of only a palette or a font."""
        return self._int("atlo_image_height")

    @property
    def font_height(self) -> int:
        """Scan lines of a glyph: a cell is 8 pixels wide and this high."""
        return self._int("atlo_image_font_height")

    @property
    def flags(self) -> int:
        """The header's flags that the picture keeps (ATLO_FLAG_ bits)."""
        return self._int("atlo_image_flags")

    @property
    def glyphs(self) -> int:
        """256, or 512 when attribute bit 3 picks the second bank."""
        return 512 if self.flags & _FLAG_512_CHARS else 256

    @property
    def blink(self) -> bool:
        """True when attribute bit 7 blinks (drawn as a dark background);
        False when it makes the background bright."""
        return not self.flags & _FLAG_NO_BLINK

    @property
    def has_palette(self) -> bool:
        """The file brought its own palette."""
        return bool(self.flags & _FLAG_PALETTE)

    @property
    def has_font(self) -> bool:
        """The file brought its own font."""
        return bool(self.flags & _FLAG_FONT)

    @property
    def pixel_width(self) -> int:
        return self._int("atlo_image_pixel_width")

    @property
    def pixel_height(self) -> int:
        return self._int("atlo_image_pixel_height")

    @property
    def bmp_size(self) -> int:
        """The bytes of :meth:`bmp`; 0 when a save would be refused."""
        return self._int("atlo_image_bmp_size")

    @property
    def palette(self) -> Tuple[RGB, ...]:
        """The 16 colours as (red, green, blue), 0..255 each."""
        rgb = (ctypes.c_uint8 * 48)()
        with self._handle.lock:
            self._handle.lib.atlo_image_palette_rgb(self._handle.pointer, rgb)
        return tuple((rgb[i], rgb[i + 1], rgb[i + 2]) for i in range(0, 48, 3))

    def bmp(self, progress: Optional[ProgressCallback] = None) -> bytes:
        """The picture as a 4-bit BMP, byte for byte what ``atloconv``
        writes. Raises :class:`SaveError`."""
        handle = self._handle
        with handle.lock:
            image = handle.pointer
            size = handle.lib.atlo_image_bmp_size(image)
            # Written in place into a new bytes object, which no one else
            # sees before it is returned.
            bmp = _new_bytes(size)
            address = _bytes_address(bmp) if size else None  # a refused save writes nothing
            written = ctypes.c_size_t()
            handle.run(
                lambda: handle.lib.atlo_image_save_buffer(image, address, size, ctypes.byref(written)),
                SaveError,
                progress,
            )
        if written.value != size:
            raise SaveError(0, 0, f"the library wrote {written.value} of the BMP's {size} bytes")
        return bmp

    def save_bmp(self, target: object, progress: Optional[ProgressCallback] = None) -> None:
        """Writes the BMP to the file named ``target`` (str or os.PathLike),
        replacing an earlier file only once the new one is complete, or to
        the file object ``target`` (anything with ``write``). Raises
        :class:`SaveError`, or what the file object raised. A failed write
        to a named file leaves no partial file (and the image empty); what
        reached a file object by then is the caller's to discard."""
        name = _source.file_name(target)
        handle = self._handle
        with handle.lock:
            image = handle.pointer
            if name is not None:
                handle.run(lambda: handle.lib.atlo_image_save_file(image, name, None, None), SaveError, progress)
                return
            if not callable(getattr(target, "write", None)):
                raise TypeError(
                    f"a BMP goes to a file name (str or os.PathLike) or a file object, not {type(target).__name__}"
                )
            writer = _stream.Writer(target)
            handle.run(
                lambda: handle.lib.atlo_image_save_write(image, writer.function, None), SaveError, progress, writer
            )

    def pixels(
        self,
        format: Union[PixelFormat, str] = PixelFormat.INDEX8,
        first_line: int = 0,
        line_count: Optional[int] = None,
    ) -> memoryview:
        """Scan lines ``first_line`` .. ``first_line + line_count - 1`` (all
        from ``first_line`` on by default), top-down, as a memoryview of a
        new bytearray shaped (lines, pixel_width) for INDEX8 and (lines,
        pixel_width, 4) for RGBA8: ``numpy.asarray`` takes it without a
        copy. Raises :class:`SaveError` for a picture without cells and
        ValueError for lines outside the picture."""
        pixel_format = PixelFormat.of(format)
        width, height = self.pixel_width, self.pixel_height
        if line_count is None:
            line_count = height - first_line
        stride = width * pixel_format.bytes_per_pixel
        shape: Tuple[int, ...] = (line_count, width) if pixel_format is PixelFormat.INDEX8 else (line_count, width, 4)
        if height and (first_line < 0 or line_count < 1 or first_line + line_count > height):
            raise ValueError(f"lines {first_line} .. {first_line + line_count - 1} are not of the picture's {height}")
        out = bytearray(stride * line_count)
        self.pixels_into(out, pixel_format, first_line, line_count, stride)
        return memoryview(out).cast("B", shape)

    def pixels_into(
        self,
        out: object,
        format: Union[PixelFormat, str] = PixelFormat.INDEX8,
        first_line: int = 0,
        line_count: Optional[int] = None,
        stride: Optional[int] = None,
    ) -> None:
        """Renders scan lines into the caller's writable, contiguous buffer
        ``out`` (a bytearray, a numpy array, an mmap), line i of them at byte
        i x ``stride`` (by default the pixel width times the bytes of a
        pixel), without the GIL. Raises :class:`SaveError` for a picture
        without cells, lines outside it, a short stride or a buffer too
        small."""
        pixel_format = PixelFormat.of(format)
        handle = self._handle
        with handle.lock:
            image = handle.pointer
            height = handle.lib.atlo_image_pixel_height(image)
            row = handle.lib.atlo_image_pixel_width(image) * pixel_format.bytes_per_pixel
            if line_count is None:
                line_count = height - first_line
            if stride is None:
                stride = row
            # ctypes would cut larger numbers to the C types' bits.
            if not (0 <= first_line < 2**31 and 0 <= line_count < 2**31 and 0 <= stride < 2**63):
                raise ValueError(f"no such lines: {line_count} from {first_line}, {stride} bytes apart")
            with _source.borrowed(out, writable=True) as (address, size):
                if line_count > 0 and stride >= row and (line_count - 1) * stride + row > size:
                    raise ValueError(f"{size} bytes hold fewer than {line_count} lines of {stride} bytes")
                handle.run(
                    lambda: handle.lib.atlo_image_pixels(image, pixel_format, first_line, line_count, address, stride),
                    SaveError,
                )

    def to_pil(self) -> "PIL.Image.Image":
        """The picture as a Pillow image of mode "P" (the colour indices, with
        the 16-colour palette); needs Pillow."""
        from PIL import Image as PILImage

        indices = self.pixels(PixelFormat.INDEX8)
        height, width = indices.shape  # type: ignore[misc]
        picture = PILImage.frombuffer("P", (width, height), indices, "raw", "P", 0, 1)
        picture.putpalette(bytes(channel for colour in self.palette for channel in colour))
        return picture

    def __repr__(self) -> str:
        if self._handle._pointer is None:
            return "<atlo.Image closed>"
        return (
            f"<atlo.Image {self.width}x{self.height} cells, {self.font_height}-line font, "
            f"{self.glyphs} glyphs, {'blink' if self.blink else 'bright backgrounds'}>"
        )


_new_bytes_call = ctypes.pythonapi.PyBytes_FromStringAndSize
_new_bytes_call.restype = ctypes.py_object
_new_bytes_call.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t]
_bytes_address_call = ctypes.pythonapi.PyBytes_AsString
_bytes_address_call.restype = ctypes.c_void_p
_bytes_address_call.argtypes = [ctypes.py_object]


def _new_bytes(size: int) -> bytes:
    """A new bytes object of ``size`` bytes, not yet written."""
    return _new_bytes_call(None, size)  # type: ignore[no-any-return]


def _bytes_address(data: bytes) -> int:
    return _bytes_address_call(data)  # type: ignore[no-any-return]


def load(
    source: _source.Source,
    limits: Optional[Limits] = None,
    progress: Optional[ProgressCallback] = None,
) -> Image:
    """Loads an Atlo picture from the file name ``source`` (str or
    os.PathLike), from the file's bytes (bytes, bytearray, memoryview or any
    other buffer, read in place) or from a file object opened for binary
    reading (read until its end). ``limits`` caps what is accepted;
    ``progress`` receives each report and may cancel by returning true.
    Raises :class:`LoadError`, with the library's id, the system's error
    number and its text."""
    image = Image()
    try:
        image._load(source, limits, progress)
    except BaseException:
        image.close()
        raise
    return image
