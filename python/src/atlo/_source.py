"""What a load or probe reads: a file name, or bytes in any buffer.

A buffer is lent to the library as it is, without a copy: its buffer export
is held for the length of the call, so that a ``bytearray`` cannot be
resized (nor an ``mmap`` closed) while the library, without the GIL, reads
it.
"""

from __future__ import annotations

import ctypes
import os
from contextlib import contextmanager
from typing import Iterator, Tuple, Union

# A file name (str or os.PathLike), the file's bytes in any object with the
# buffer protocol (bytes, bytearray, memoryview, mmap, array, numpy), or a
# file object opened for binary reading.
Source = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, object]


def file_name(source: object) -> "bytes | None":
    """The system's bytes of the file name ``source``, or None when it is
    not a name (a ``bytes`` object is the file's content, not its name)."""
    if isinstance(source, str) or isinstance(source, os.PathLike):
        name = os.fsencode(os.fspath(source))
        if b"\0" in name:
            raise ValueError("embedded null byte in the file name")
        return name
    return None


class _PyBuffer(ctypes.Structure):
    """Py_buffer of the C API."""

    _fields_ = [
        ("buf", ctypes.c_void_p),
        ("obj", ctypes.c_void_p),
        ("len", ctypes.c_ssize_t),
        ("itemsize", ctypes.c_ssize_t),
        ("readonly", ctypes.c_int),
        ("ndim", ctypes.c_int),
        ("format", ctypes.c_char_p),
        ("shape", ctypes.c_void_p),
        ("strides", ctypes.c_void_p),
        ("suboffsets", ctypes.c_void_p),
        ("internal", ctypes.c_void_p),
    ]


_get_buffer = ctypes.pythonapi.PyObject_GetBuffer
_get_buffer.restype = ctypes.c_int
_get_buffer.argtypes = [ctypes.py_object, ctypes.POINTER(_PyBuffer), ctypes.c_int]
_release_buffer = ctypes.pythonapi.PyBuffer_Release
_release_buffer.restype = None
_release_buffer.argtypes = [ctypes.POINTER(_PyBuffer)]
_PYBUF_SIMPLE = 0  # contiguous bytes
_PYBUF_WRITABLE = 1


@contextmanager
def borrowed(data: object, writable: bool = False) -> Iterator[Tuple[int, int]]:
    """The address and byte count of the contiguous buffer ``data`` (which
    must be writable when ``writable``), valid inside the ``with`` block.
    Raises TypeError for an object without the buffer protocol and
    BufferError for a non-contiguous or (when ``writable``) read-only one."""
    view = _PyBuffer()
    try:
        _get_buffer(data, ctypes.byref(view), _PYBUF_WRITABLE if writable else _PYBUF_SIMPLE)
    except TypeError:
        if writable:
            raise
        raise TypeError(
            "an Atlo source is a file name (str or os.PathLike), the file's bytes (bytes, bytearray, "
            f"memoryview or another buffer) or a binary file object, not {type(data).__name__}"
        ) from None
    try:
        yield (view.buf or 0), view.len
    finally:
        _release_buffer(ctypes.byref(view))
