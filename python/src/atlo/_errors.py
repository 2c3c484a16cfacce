"""The exceptions of the package and the library's message ids."""

from __future__ import annotations

import enum
import os
from typing import Any, Dict, Tuple


class Status(enum.IntEnum):
    """The library's message ids (the ``ATLO_MSG_`` constants of the C
    interface): what a failed call's :attr:`Error.id` holds."""

    NONE = 0
    OK = 1
    ERR_ID_MISMATCH = 1000
    ERR_DIMENSIONS = 1001
    ERR_FONT_SIZE = 1002
    ERR_FLAGS = 1003
    ERR_FONT_HEIGHT_NEEDS_FONT = 1004
    ERR_512_NEEDS_FONT = 1005
    ERR_PALETTE_VALUE = 1006
    ERR_LINE_OVERRUN = 1007
    ERR_TRUNCATED = 1008
    ERR_OUT_OF_MEMORY = 1009
    ERR_CELL_LIMIT = 1010
    ERR_BMP_LIMIT = 1011
    ERR_NO_IMAGE = 1100
    ERR_BMP_TOO_LARGE = 1101
    ERR_SAVE_OUT_OF_MEMORY = 1102
    ERR_IMAGE_INCONSISTENT = 1103
    ERR_NO_PNG_SUPPORT = 1104
    ERR_PNG_NO_IMAGE = 1105
    ERR_PNG_TOO_LARGE = 1106
    ERR_PNG_OUT_OF_MEMORY = 1107
    ERR_PNG_INCONSISTENT = 1108
    ERR_PNG_ENCODER = 1109
    ERR_FILE = 1200
    ERR_ARGUMENT = 1201
    ERR_CANCELLED = 1202
    ERR_READ_CALLBACK = 1203
    ERR_WRITE_CALLBACK = 1204


def _status(number: int) -> "int | Status":
    try:
        return Status(number)
    except ValueError:  # an id of a later library
        return number


class Error(Exception):
    """A failure of the library, with its message id (:class:`Status`), the
    system's error number of a file failure (``errno``, 0 for any other) and
    the library's text, which is also the exception's ``str``.

    A failure of the system (``errno`` not 0) is also the :class:`OSError`
    that Python raises for that number: a missing file is an
    ``atlo.LoadError`` and a :class:`FileNotFoundError`, a file that may
    not be read a :class:`PermissionError`, so that ``except OSError``
    catches it as it catches a failed ``open``. Its ``strerror`` is the
    system's text for the number and its ``filename`` the file named to
    the call, when one was."""

    def __new__(cls, id: int, errno: int, text: str, filename: "str | None" = None) -> "Error":
        if errno and not issubclass(cls, OSError):
            cls = _system_class(cls, errno)
        return super().__new__(cls, text)  # type: ignore[call-arg]

    def __init__(self, id: int, errno: int, text: str, filename: "str | None" = None) -> None:
        super().__init__(text)
        self.id = _status(id)
        self.errno = errno
        self.text = text
        if isinstance(self, OSError):
            self.strerror = os.strerror(errno)
            self.filename = filename

    def __str__(self) -> str:
        return self.text

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        plain = next(c for c in type(self).__mro__ if not issubclass(c, OSError))
        return (plain, (int(self.id), self.errno, self.text, getattr(self, "filename", None)))


_SYSTEM_CLASSES: Dict[Tuple[type, type], type] = {}


def _system_class(cls: type, errno: int) -> type:
    """``cls`` joined with the OSError subclass Python raises for
    ``errno`` (FileNotFoundError for ENOENT, ...), made once for each pair."""
    system = type(OSError(errno, ""))
    key = (cls, system)
    joined = _SYSTEM_CLASSES.get(key)
    if joined is None:
        joined = type(cls.__name__, (cls, system), {"__module__": cls.__module__, "__qualname__": cls.__qualname__})
        _SYSTEM_CLASSES[key] = joined
    return joined


class LoadError(Error):
    """A load or probe failed: the file is missing, unreadable, broken, over
    a limit, or the load was cancelled."""


class SaveError(Error):
    """A save or a rendering of pixels failed: nothing to save, a picture too
    large for a BMP, a file that could not be written, or a cancelled save."""


class LibraryError(Error):
    """libatlo.so.1 could not be loaded, or is older than the package needs."""

    def __new__(cls, text: str) -> "LibraryError":
        return super().__new__(cls, 0, 0, text)  # type: ignore[return-value]

    def __init__(self, text: str) -> None:
        super().__init__(0, 0, text)

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        return (type(self), (self.text,))
