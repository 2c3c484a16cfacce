"""A loaded Atlo picture: its fields, its BMP, its pixels."""

from __future__ import annotations

import ctypes
import enum
import io
import os
from typing import TYPE_CHECKING, Any, Callable, Dict, NamedTuple, Optional, Tuple, Union

from . import _source, _stream
from ._errors import LoadError, SaveError, Status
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
        # Where the file's bytes are for a copy or pickle (see _origin).
        self._origin: Union[bytes, _FileOrigin, str] = "the image was not loaded"
        # The pixels that __array_interface__ lends, made on first use.
        self._lent: Optional[Tuple[bytearray, Any]] = None

    def _load(self, source: _source.Source, limits: Optional[Limits], progress: Optional[ProgressCallback]) -> None:
        handle = self._handle
        name = _source.file_name(source)
        with handle.lock:
            handle.set_limits(limits)
            image = handle.pointer
            if name is not None:
                before = _FileOrigin.of(name)
                handle.run(
                    lambda: handle.lib.atlo_image_load_file(image, name, None, None), LoadError, progress, name=name
                )
                after = _FileOrigin.of(name)
                self._origin = before if before is not None and before == after else "its file changed as it was read"
                return
            if _stream.is_readable(source):
                reader = _stream.Reader(source)
                handle.run(
                    lambda: handle.lib.atlo_image_load_read(image, reader.function, None), LoadError, progress, reader
                )
                self._origin = "it was read from a file object, whose bytes are not kept"
                return
            # Immutable bytes are kept (a reference, no copy); any other
            # buffer may change or go after the load, and is not copied.
            self._origin = (
                source if type(source) is bytes else f"it was read from a {type(source).__name__}, which may change"
            )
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
        """CELLS a row, not pixels (unlike Pillow's ``width``, which is
        ``size[0]`` here); 0 for a file of only a palette or a font. Kept
        as it was; :attr:`cells` gives both counts."""
        return self._int("atlo_image_width")

    @property
    def height(self) -> int:
        """ROWS of cells, not pixels (unlike Pillow's ``height``, which is
        ``size[1]`` here); 0 for a file of only a palette or a font."""
        return self._int("atlo_image_height")

    @property
    def cells(self) -> Tuple[int, int]:
        """(cells a row, rows): the picture's size in character cells."""
        with self._handle.lock:
            lib, image = self._handle.lib, self._handle.pointer
            return int(lib.atlo_image_width(image)), int(lib.atlo_image_height(image))

    @property
    def size(self) -> Tuple[int, int]:
        """(width, height) in pixels, as Pillow's ``Image.size``: 8 pixels a
        cell across, the font's height down; (0, 0) without cells."""
        with self._handle.lock:
            lib, image = self._handle.lib, self._handle.pointer
            return int(lib.atlo_image_pixel_width(image)), int(lib.atlo_image_pixel_height(image))

    @property
    def mode(self) -> str:
        """"P", as Pillow names it: a colour index a pixel into the 16
        colours of :attr:`palette`; what ``numpy.asarray(image)`` and
        :meth:`to_pil` give."""
        return "P"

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
            self._saving(
                lambda: handle.lib.atlo_image_save_buffer(image, address, size, ctypes.byref(written)), progress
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
                self._saving(lambda: handle.lib.atlo_image_save_file(image, name, None, None), progress, name=name)
                return
            writer = _writer_of(target, "a BMP")
            self._saving(lambda: handle.lib.atlo_image_save_write(image, writer.function, None), progress, writer)

    def _saving(
        self,
        call: Callable[[], Any],
        progress: Optional[ProgressCallback],
        stream: Optional[_stream.Writer] = None,
        name: Optional[bytes] = None,
    ) -> None:
        """Runs the save ``call`` (the caller holds the lock). A save that
        fails while writing empties the picture, which then no longer is
        the file it was loaded from."""
        handle = self._handle
        had_cells = handle.lib.atlo_image_width(handle.pointer) > 0
        try:
            handle.run(call, SaveError, progress, stream, name)
        except BaseException:
            if had_cells and handle.lib.atlo_image_width(handle.pointer) == 0:
                self._origin = "a failed save emptied it"
            raise

    def save_png(self, target: object, level: Optional[int] = None,
                 progress: Optional[ProgressCallback] = None) -> None:
        """Writes the picture as a PNG of its 16 colours (4 bits a pixel,
        the BMP's pixels) to the file named ``target`` or the file object
        ``target``, as :meth:`save_bmp` writes a BMP, at zlib's compression
        ``level`` 0 to 9 (None: the library's default). Needs a library
        that writes PNGs (1.2 or later, built with libspng, as
        :func:`atlo.png_supported` tells): otherwise raises
        :class:`SaveError` with ``Status.ERR_NO_PNG_SUPPORT``."""
        handle = self._handle
        if not hasattr(handle.lib, "atlo_image_save_png_file"):
            raise SaveError(Status.ERR_NO_PNG_SUPPORT, 0, "This libatlo.so.1 is older than 1.2 and writes no PNG.")
        chosen = -1 if level is None else level
        if not isinstance(chosen, int) or not -1 <= chosen <= 9:
            raise ValueError(f"a PNG's level is 0 to 9 or None, not {level!r}")
        name = _source.file_name(target)
        with handle.lock:
            image = handle.pointer
            if name is not None:
                self._saving(lambda: handle.lib.atlo_image_save_png_file(image, name, chosen, None, None), progress,
                             name=name)
                return
            writer = _writer_of(target, "a PNG")
            self._saving(lambda: handle.lib.atlo_image_save_png_write(image, chosen, writer.function, None),
                         progress, writer)

    def png(self, level: Optional[int] = None, progress: Optional[ProgressCallback] = None) -> bytes:
        """The picture as the PNG :meth:`save_png` writes, in memory.
        Raises :class:`SaveError` and ValueError as it does."""
        written = io.BytesIO()
        self.save_png(written, level, progress)
        return written.getvalue()

    def pixels(
        self,
        format: Union[PixelFormat, str] = PixelFormat.INDEX8,
        first_line: int = 0,
        line_count: Optional[int] = None,
    ) -> memoryview:
        """Scan lines ``first_line`` .. ``first_line + line_count - 1`` (all
        from ``first_line`` on by default; 0 lines, as the library takes
        them, give an empty view of one dimension),
        top-down, as a memoryview of a new bytearray shaped (lines,
        pixel_width) for INDEX8 and (lines, pixel_width, 4) for RGBA8:
        ``numpy.asarray`` takes it without a copy. The bytearray is not
        cleared first: the render, without the GIL, writes every byte.
        Raises :class:`SaveError` for a picture without cells and
        ValueError for lines outside the picture."""
        pixel_format = PixelFormat.of(format)
        width, height = self.size
        if line_count is None:
            line_count = height - first_line
        _check_lines(first_line, line_count, height)
        stride = width * pixel_format.bytes_per_pixel
        out = _new_bytearray(stride * line_count)
        self.pixels_into(out, pixel_format, first_line, line_count, stride)
        # A memoryview takes no shape with a 0 in it.
        return memoryview(out).cast("B", _shape(pixel_format, line_count, width)) if out else memoryview(out)

    def pixels_into(
        self,
        out: object,
        format: Union[PixelFormat, str] = PixelFormat.INDEX8,
        first_line: int = 0,
        line_count: Optional[int] = None,
        stride: Optional[int] = None,
    ) -> None:
        """Renders scan lines into the caller's writable, C-contiguous
        buffer of bytes ``out`` (a bytearray, an mmap, a numpy uint8 array),
        line i of them at byte i x ``stride`` (by default the pixel width
        times the bytes of a pixel), without the GIL. A buffer of more than
        one dimension is shaped as :meth:`pixels` shapes them, (lines,
        pixel_width) or (lines, pixel_width, 4), or (lines, stride) with a
        ``stride``. Raises TypeError for a buffer that is not of bytes
        (uint8), BufferError for a read-only or non-contiguous one,
        ValueError for lines outside the picture, a stride shorter than a
        line and a buffer too small or of another shape, and
        :class:`SaveError` for a picture without cells."""
        pixel_format = PixelFormat.of(format)
        handle = self._handle
        with handle.lock:
            image = handle.pointer
            height = handle.lib.atlo_image_pixel_height(image)
            width = handle.lib.atlo_image_pixel_width(image)
            row = width * pixel_format.bytes_per_pixel
            if line_count is None:
                line_count = height - first_line
            if stride is None:
                stride = row
            if height:  # else the library says there are no cells
                _check_lines(first_line, line_count, height)
                if not row <= stride < 2**63:
                    raise ValueError(f"a stride of {stride} bytes is shorter than a line's {row}")
            _check_buffer(out, pixel_format, line_count, width, stride)
            with _source.borrowed(out, writable=True) as (address, size):
                if line_count > 0 and (line_count - 1) * stride + row > size:
                    raise ValueError(f"{size} bytes hold fewer than {line_count} lines of {stride} bytes")
                handle.run(
                    lambda: handle.lib.atlo_image_pixels(image, pixel_format, first_line, line_count, address, stride),
                    SaveError,
                )

    @property
    def __array_interface__(self) -> Dict[str, Any]:
        """The colour indexes as numpy's array interface: ``numpy.asarray``
        gives a read-only (pixel_height, pixel_width) uint8 array of them
        (mode "P", as Pillow gives for such an image) without a copy. The
        pixels are rendered once, on the first use, and kept with the
        image for as long as it lives (arrays hold the image, not them):
        they are never replaced, and an image emptied since (by a failed
        save) lends none."""
        width, height = self.size  # raises for a closed image
        if not width:
            raise SaveError(Status.ERR_NO_IMAGE, 0, "The Atlo image has no cells, so no pixels.")
        lent = self._lent
        if lent is None:
            data = self.pixels(PixelFormat.INDEX8).obj
            assert isinstance(data, bytearray)
            # The ctypes view holds an export of the bytearray, so that it
            # can never be resized under the arrays that use its address.
            made = (data, (ctypes.c_char * len(data)).from_buffer(data))
            with self._handle.lock:  # of two threads rendering at once, the first to get here lends
                if self._lent is None:
                    self._lent = made
                lent = self._lent
        return {
            "version": 3,
            "shape": (height, width),
            "typestr": "|u1",
            "data": (ctypes.addressof(lent[1]), True),
        }

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        """Pickles (and copies, through :mod:`copy`) the image as the bytes
        of the Atlo file it was loaded from: those given as ``bytes``, or the
        file named, read again, which must not have changed since. An image
        loaded from another buffer or a file object, whose bytes are not
        kept, is refused with TypeError."""
        with self._handle.lock:
            self._handle.pointer
            origin = self._origin
        if isinstance(origin, str):
            raise TypeError(f"this Atlo image cannot be copied or pickled: {origin} (load it from bytes or a file)")
        data = origin if isinstance(origin, bytes) else origin.read()
        return (load, (data,))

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


_new_bytearray_call = ctypes.pythonapi.PyByteArray_FromStringAndSize
_new_bytearray_call.restype = ctypes.py_object
_new_bytearray_call.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t]


def _new_bytearray(size: int) -> bytearray:
    """A new bytearray of ``size`` bytes, not cleared: allocating it costs
    no pass over the memory while the GIL is held."""
    return _new_bytearray_call(None, size)  # type: ignore[no-any-return]


def _writer_of(target: object, what: str) -> _stream.Writer:
    if not callable(getattr(target, "write", None)):
        raise TypeError(f"{what} goes to a file name (str or os.PathLike) or a file object, not {type(target).__name__}")
    return _stream.Writer(target)


def _shape(pixel_format: PixelFormat, lines: int, width: int) -> Tuple[int, ...]:
    return (lines, width) if pixel_format is PixelFormat.INDEX8 else (lines, width, 4)


def _check_lines(first_line: int, line_count: int, height: int) -> None:
    """Lines the picture has, as the library takes them: 0 lines anywhere
    from the top to the bottom edge."""
    if not (0 <= first_line <= height and 0 <= line_count <= height - first_line):
        raise ValueError(f"{line_count} lines from line {first_line} are not of the picture's {height}")


def _check_buffer(out: object, pixel_format: PixelFormat, lines: int, width: int, stride: int) -> None:
    """Refuses a buffer of other elements than bytes, or of a shape other
    than the lines' (any shape for a one-dimensional one), saying what was
    wanted."""
    try:
        view = memoryview(out)  # type: ignore[arg-type]
    except TypeError:
        return  # the borrow says what a buffer is
    with view:
        element, size, shape = view.format.lstrip("@=<>!"), view.itemsize, tuple(view.shape or ())
    wanted = _shape(pixel_format, lines, width)
    if element not in ("B", "c") or size != 1:
        raise TypeError(f"pixels go into bytes (uint8), such as {wanted} of them, not elements of format {element!r}")
    if len(shape) > 1 and shape not in (wanted, (lines, stride)):
        raise ValueError(f"pixels of {lines} lines go into a buffer of shape {wanted} (or bytes), not {shape}")


def _bytes_address(data: bytes) -> int:
    return _bytes_address_call(data)  # type: ignore[no-any-return]


class _FileOrigin(NamedTuple):
    """A file as it was when it was loaded: read again for a copy only
    while it is the same file, unchanged."""

    name: bytes
    stamp: Tuple[int, int, int, int]

    @classmethod
    def of(cls, name: bytes) -> "Optional[_FileOrigin]":
        try:
            return cls(name, _stamp(os.stat(name)))
        except OSError:
            return None

    def read(self) -> bytes:
        with open(self.name, "rb") as f:
            if _stamp(os.fstat(f.fileno())) != self.stamp:
                raise TypeError(f"this Atlo image cannot be copied or pickled: {os.fsdecode(self.name)} has changed")
            return f.read()


def _stamp(status: os.stat_result) -> Tuple[int, int, int, int]:
    return (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns)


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
