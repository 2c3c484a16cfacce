"""One image of the C interface, owned by a Python object, and the way every
call on it is made and its failure raised."""

from __future__ import annotations

import ctypes
import os
import threading
import weakref
from typing import Any, Callable, NamedTuple, Optional, Type, Union

from . import _library
from ._errors import Error
from ._progress import ProgressCallback, Reporter, no_report
from ._stream import Reader, Writer


class Limits(NamedTuple):
    """What a load or probe accepts, checked at the file's header before
    anything is allocated for the picture: the most cells (width x height)
    and the most bytes of the BMP a save would write. 0 or None: no limit
    beyond the format's."""

    max_cells: Optional[int] = None
    max_bmp_bytes: Optional[int] = None

    def _c(self) -> _library.Limits:
        values = []
        for name, value in zip(self._fields, self):
            value = value or 0
            if not isinstance(value, int) or not 0 <= value < 2**64:
                raise ValueError(f"{name} must be a whole number from 0 to 2**64 - 1, not {value!r}")
            values.append(value)
        return _library.Limits(*values)


class CallLock:
    """The lock of one image: a call on it from another thread waits for the
    call in progress, while a call from the thread that holds it (a progress
    callback or a file object that touches its own image) raises
    RuntimeError at once: the library must not be called on an image
    during a call on it, and waiting would never end."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        # Only the holder sets it, so a thread finds its own ident here only
        # while it holds the lock.
        self._owner: Optional[int] = None

    def __enter__(self) -> None:
        me = threading.get_ident()
        if self._owner == me:
            raise RuntimeError(
                "an Atlo image cannot be used from inside a call on it (its progress callback or file object)"
            )
        self._lock.acquire()
        self._owner = me

    def __exit__(self, *_: object) -> None:
        self._owner = None
        self._lock.release()


class Handle:
    """An atlo_image, freed by :meth:`close` or when the handle is collected.
    One call at a time runs on it (the library's rule for one image), while
    calls on other images run at the same time."""

    def __init__(self) -> None:
        self.lib = _library.library()
        pointer = self.lib.atlo_image_new()
        if not pointer:
            raise MemoryError("no memory for an Atlo image")
        self._pointer: Optional[int] = pointer
        self.lock = CallLock()
        self._free = weakref.finalize(self, self.lib.atlo_image_free, pointer)

    def close(self) -> None:
        with self.lock:
            self._pointer = None
            self._free()

    @property
    def pointer(self) -> int:
        """The image; the caller holds :attr:`lock`."""
        if self._pointer is None:
            raise ValueError("the Atlo image is closed")
        return self._pointer

    def set_limits(self, limits: Optional[Limits]) -> None:
        self.lib.atlo_image_set_limits(self.pointer, ctypes.byref(limits._c()) if limits is not None else None)

    def run(
        self,
        call: Callable[[], Any],
        error: Type[Error],
        progress: Optional[ProgressCallback] = None,
        stream: Optional[Union[Reader, Writer]] = None,
        name: Optional[bytes] = None,
    ) -> None:
        """Makes ``call`` (which returns the C call's result) with
        ``progress`` receiving the reports, and raises what ``progress`` or
        the file object behind ``stream`` raised, or else ``error`` with the
        status when the call failed (naming the file ``name`` the call was
        given, if any). The caller holds :attr:`lock`."""
        reporter = Reporter(progress) if progress is not None else None
        if reporter is not None:
            self.lib.atlo_image_set_report(self.pointer, reporter.function, None)
        try:
            succeeded = call()
        finally:
            if reporter is not None:
                self.lib.atlo_image_set_report(self.pointer, no_report(), None)
        for helper in (reporter, stream):
            if helper is not None and helper.error is not None:
                raise helper.error
        if not succeeded:
            raise self.failure(error, name)

    def failure(self, error: Type[Error], name: Optional[bytes] = None) -> Error:
        """The exception of the image's last failed call on the file
        ``name``, if any."""
        pointer = self.pointer
        text = (self.lib.atlo_image_status_text(pointer) or b"").decode("utf-8", "replace")
        filename = os.fsdecode(name) if name is not None else None
        return error(self.lib.atlo_image_status_id(pointer), self.lib.atlo_image_system_error(pointer), text, filename)
