"""Python file objects as the library's read and write callbacks.

A callback runs with the GIL, once a piece; an exception of the file object
fails the call, and is raised again, as it was, once the library has
returned.
"""

from __future__ import annotations

import ctypes
from typing import Any, Optional

from . import _library


def is_readable(source: object) -> bool:
    """``source`` is a file object to read rather than a buffer."""
    try:
        memoryview(source).release()  # type: ignore[arg-type]
        return False
    except TypeError:
        return callable(getattr(source, "read", None))


class Reader:
    """Feeds the library from ``stream.readinto`` (or ``stream.read``)."""

    def __init__(self, stream: Any) -> None:
        self._stream = stream
        self.error: Optional[BaseException] = None
        self.function = _library.READ_FN(self._read)

    def _read(self, _user: Any, data: int, size: int) -> int:
        if self.error is not None:
            return _library.READ_FAILED
        view = memoryview((ctypes.c_char * size).from_address(data)).cast("B")
        try:
            readinto = getattr(self._stream, "readinto", None)
            if readinto is not None:
                got = readinto(view)
            else:
                chunk = self._stream.read(size)
                got = len(chunk)
                view[:got] = chunk
            if got is None:
                raise BlockingIOError("the file object has no bytes to read now (non-blocking)")
            if not 0 <= got <= size:
                raise ValueError(f"the file object read {got} bytes into {size}")
            return int(got)
        except BaseException as error:  # KeyboardInterrupt too: raised again after the call
            self.error = error
            return _library.READ_FAILED
        finally:
            view.release()  # no one keeps the library's memory


class Writer:
    """Hands the library's BMP to ``stream.write``, a copy of each piece, so
    that a file object may keep what it is given. A write that returns None
    (as many file objects' do) has taken the whole piece."""

    def __init__(self, stream: Any) -> None:
        self._stream = stream
        self.error: Optional[BaseException] = None
        self.function = _library.WRITE_FN(self._write)

    def _write(self, _user: Any, data: int, size: int) -> int:
        if self.error is not None:
            return 1
        try:
            piece = memoryview(ctypes.string_at(data, size))
            while piece:
                written = self._stream.write(piece)
                piece = piece[len(piece) if written is None else written :]
            return 0
        except BaseException as error:  # KeyboardInterrupt too: raised again after the call
            self.error = error
            return 1
