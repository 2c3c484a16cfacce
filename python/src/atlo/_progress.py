"""Progress reports of a load or save, handed to a Python callable.

The callable gets one :class:`Progress` a report and may cancel the call by
returning a true value. An exception it raises cancels the call too, and is
raised again, as it was, once the library has returned.
"""

from __future__ import annotations

from typing import Any, Callable, NamedTuple, Optional

from . import _library

# Bits of a report's kinds (ATLO_PROGRESS_).
_PERCENT, _TEXT, _COUNT, _DONE = 1, 2, 4, 8


class Progress(NamedTuple):
    """One report: each field the report does not carry is None."""

    percent: Optional[int]  # 0..100
    stage: Optional[str]  # the name of a stage that begins now
    current: Optional[int]  # current of total items of the stage
    total: Optional[int]
    done: bool  # the last report of the call


ProgressCallback = Callable[[Progress], Any]


class Reporter:
    """Turns reports of the library into calls of ``callback``, keeping the
    first exception it raises in :attr:`error`. Holds the C callback alive
    for as long as it is installed."""

    def __init__(self, callback: ProgressCallback) -> None:
        self._callback = callback
        self.error: Optional[BaseException] = None
        self.function = _library.REPORT_FN(self._report)

    def _report(
        self, _user: Any, kinds: int, percent: int, text: Optional[bytes], current: int, total: int
    ) -> int:
        if self.error is not None:
            return 1
        counted = bool(kinds & _COUNT)
        report = Progress(
            percent if kinds & _PERCENT else None,
            text.decode("utf-8", "replace") if kinds & _TEXT and text is not None else None,
            current if counted else None,
            total if counted else None,
            bool(kinds & _DONE),
        )
        try:
            return 1 if self._callback(report) else 0
        except BaseException as error:  # KeyboardInterrupt too: raised again after the call
            self.error = error
            return 1


def no_report() -> Any:
    """The NULL report callback of the C interface."""
    return _library.REPORT_FN()  # type: ignore[call-overload]
