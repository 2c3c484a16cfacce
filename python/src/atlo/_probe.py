"""What an Atlo file's header says, read without loading the picture."""

from __future__ import annotations

import ctypes
from typing import NamedTuple, Optional

from . import _library, _source, _stream
from ._errors import LoadError
from ._handle import Handle, Limits

_FLAG_COMPRESSED, _FLAG_NO_BLINK = 0x04, 0x08


class Info(NamedTuple):
    """The header of an Atlo file, checked as a load checks it."""

    width: int  # cells a row
    height: int  # rows
    font_height: int  # scan lines of a glyph
    glyphs: int  # 256 or 512
    flags: int  # the header's flags (ATLO_FLAG_ bits, run-length coding included)
    has_palette: bool
    has_font: bool
    fits_bmp: bool  # a save can write the picture as a BMP
    bmp_bytes: int  # bytes of that BMP (0 without cells), counted even when it does not fit
    cell_bytes: int  # memory a load takes for the cells

    @property
    def compressed(self) -> bool:
        """The rows are run-length coded."""
        return bool(self.flags & _FLAG_COMPRESSED)

    @property
    def blink(self) -> bool:
        return not self.flags & _FLAG_NO_BLINK


def probe(source: _source.Source, limits: Optional[Limits] = None) -> Info:
    """Reads and checks only the header of the Atlo file ``source`` (a file
    name, the file's bytes in any buffer, or a file object, read no further
    than the header) under ``limits``. Raises
    :class:`LoadError` with the failure a load would give for that header; a
    file whose header passes may still fail its load further on."""
    handle = Handle()
    try:
        name = _source.file_name(source)
        info = _library.ProbeInfo()
        with handle.lock:
            handle.set_limits(limits)
            image, lib = handle.pointer, handle.lib
            if name is not None:
                handle.run(lambda: lib.atlo_probe_file(image, name, ctypes.byref(info)), LoadError, name=name)
            elif _stream.is_readable(source):
                reader = _stream.Reader(source)
                handle.run(lambda: lib.atlo_probe_read(image, reader.function, None, ctypes.byref(info)), LoadError,
                           None, reader)
            else:
                with _source.borrowed(source) as (address, size):
                    handle.run(lambda: lib.atlo_probe_memory(image, address, size, ctypes.byref(info)), LoadError)
    finally:
        handle.close()
    return Info(
        info.width,
        info.height,
        info.font_height,
        info.glyphs,
        info.flags,
        bool(info.has_palette),
        bool(info.has_font),
        bool(info.fits_bmp),
        info.bmp_bytes,
        info.cell_bytes,
    )
