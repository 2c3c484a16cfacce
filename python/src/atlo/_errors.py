"""The exceptions of the package and the library's message ids."""

from __future__ import annotations

import enum
from typing import Any, Tuple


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
    the library's text, which is also the exception's ``str``."""

    def __init__(self, id: int, errno: int, text: str) -> None:
        super().__init__(text)
        self.id = _status(id)
        self.errno = errno
        self.text = text

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        return (type(self), (int(self.id), self.errno, self.text))


class LoadError(Error):
    """A load or probe failed: the file is missing, unreadable, broken, over
    a limit, or the load was cancelled."""


class SaveError(Error):
    """A save or a rendering of pixels failed: nothing to save, a picture too
    large for a BMP, a file that could not be written, or a cancelled save."""


class LibraryError(Error):
    """libatlo.so.1 could not be loaded, or is older than the package needs."""

    def __init__(self, text: str) -> None:
        super().__init__(0, 0, text)

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        return (type(self), (self.text,))
