"""Finds libatlo.so.1 and declares the C functions the package calls.

The library is loaded once, on the first call that needs it, so that
``import atlo`` works (for type checkers, documentation, ``help``) on a
machine without it. It is looked for in this order:

1. the file named by the environment variable ``ATLO_LIBRARY`` (or
   ``libatlo.so.1`` in the folder it names, which may be relative to the
   current folder); when it is set, nothing else is tried, so that a
   wrong setting is reported rather than hidden;
2. the ``libatlo.so.1`` inside the package, which a wheel built with
   ``ATLO_BUNDLE_LIBRARY`` carries (see setup.py);
3. ``libatlo.so.1`` as the system's loader finds it (the installed library,
   or ``LD_LIBRARY_PATH``);
4. the release build (``build/release``) of the source checkout the package
   is imported from, or was installed from with pip.

The first of them that is the Atlo library in a version the package can
use is taken.

Every function goes through :class:`ctypes.CDLL`, which releases the GIL for
the length of each foreign call: other Python threads run while a picture
is loaded or rendered.
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Dict, List, Optional, Tuple

from ._errors import LibraryError

SONAME = "libatlo.so.1"
# The first release with the calls the package needs (probe, limits, pixels,
# cancellable reports, read and buffer calls, system error numbers).
NEEDED = (1, 1)

image_p = ctypes.c_void_p
u8_p = ctypes.POINTER(ctypes.c_uint8)

# Callbacks: the report callback may cancel (returns non-zero).
REPORT_FN = ctypes.CFUNCTYPE(
    ctypes.c_int, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32
)
# Streams: a read callback returns the bytes read, 0 at the end or
# READ_FAILED; a write callback 0, or non-zero for a failure.
READ_FN = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
WRITE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
READ_FAILED = ctypes.c_size_t(-1).value


class Limits(ctypes.Structure):
    _fields_ = [("max_cells", ctypes.c_uint64), ("max_bmp_bytes", ctypes.c_uint64)]


class ProbeInfo(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("font_height", ctypes.c_int32),
        ("glyphs", ctypes.c_int32),
        ("flags", ctypes.c_uint),
        ("has_palette", ctypes.c_int),
        ("has_font", ctypes.c_int),
        ("fits_bmp", ctypes.c_int),
        ("bmp_bytes", ctypes.c_uint64),
        ("cell_bytes", ctypes.c_uint64),
    ]


# name: (result type, argument types)
_PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {
    "atlo_image_new": (image_p, []),
    "atlo_image_free": (None, [image_p]),
    "atlo_image_load_file": (ctypes.c_int, [image_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p]),
    "atlo_image_load_memory": (
        ctypes.c_int,
        [image_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p],
    ),
    "atlo_image_save_file": (ctypes.c_int, [image_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p]),
    "atlo_image_status_text": (ctypes.c_char_p, [image_p]),
    "atlo_image_status_id": (ctypes.c_uint, [image_p]),
    "atlo_image_width": (ctypes.c_int32, [image_p]),
    "atlo_image_height": (ctypes.c_int32, [image_p]),
    "atlo_image_font_height": (ctypes.c_int32, [image_p]),
    "atlo_image_flags": (ctypes.c_uint, [image_p]),
    "atlo_version": (
        ctypes.c_char_p,
        [ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)],
    ),
    "atlo_image_system_error": (ctypes.c_int, [image_p]),
    "atlo_image_set_limits": (ctypes.c_int, [image_p, ctypes.POINTER(Limits)]),
    "atlo_probe_file": (ctypes.c_int, [image_p, ctypes.c_char_p, ctypes.POINTER(ProbeInfo)]),
    "atlo_probe_memory": (ctypes.c_int, [image_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ProbeInfo)]),
    "atlo_image_set_report": (ctypes.c_int, [image_p, REPORT_FN, ctypes.c_void_p]),
    "atlo_image_load_read": (ctypes.c_int, [image_p, READ_FN, ctypes.c_void_p]),
    "atlo_probe_read": (ctypes.c_int, [image_p, READ_FN, ctypes.c_void_p, ctypes.POINTER(ProbeInfo)]),
    "atlo_image_save_write": (ctypes.c_int, [image_p, WRITE_FN, ctypes.c_void_p]),
    "atlo_image_bmp_size": (ctypes.c_uint64, [image_p]),
    "atlo_image_save_buffer": (
        ctypes.c_int,
        [image_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)],
    ),
    "atlo_image_pixel_width": (ctypes.c_int32, [image_p]),
    "atlo_image_pixel_height": (ctypes.c_int32, [image_p]),
    "atlo_image_palette_rgb": (ctypes.c_int, [image_p, u8_p]),
    "atlo_image_pixels": (
        ctypes.c_int,
        [image_p, ctypes.c_uint, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p, ctypes.c_size_t],
    ),
}

# Calls of later libraries, declared when the loaded one has them (the PNG
# calls: 1.2).
_LATER: Dict[str, Tuple[Any, List[Any]]] = {
    "atlo_png_supported": (ctypes.c_int, []),
    "atlo_image_save_png_file": (ctypes.c_int, [image_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p,
                                                ctypes.c_void_p]),
    "atlo_image_save_png_write": (ctypes.c_int, [image_p, ctypes.c_int, WRITE_FN, ctypes.c_void_p]),
}

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def _candidates() -> List[str]:
    """The names to try, in order (see the module's documentation)."""
    named = os.environ.get("ATLO_LIBRARY")
    if named:
        return [os.path.join(os.path.abspath(named), SONAME) if os.path.isdir(named) else named]
    here = os.path.dirname(os.path.realpath(__file__))
    names = []
    carried = os.path.join(here, SONAME)  # a wheel's own
    if os.path.isfile(carried):
        names.append(carried)
    names.append(SONAME)
    # Only the release build: another (a sanitizer's) may not be loadable.
    for checkout in _checkouts(here):
        release = os.path.join(checkout, "build", "release", SONAME)
        if os.path.isfile(release) and release not in names:
            names.append(release)
    return names


def _checkouts(here: str) -> List[str]:
    """The checkout the package is imported from (src/atlo inside python/),
    and the one it was installed from, as its build noted."""
    found = []
    inside = os.path.dirname(os.path.dirname(os.path.dirname(here)))
    if os.path.isfile(os.path.join(inside, "include", "atloconv", "atloconv.h")):
        found.append(inside)
    try:
        with open(os.path.join(here, "_checkout"), encoding="utf-8") as f:
            found.append(f.read().strip())
    except OSError:
        pass
    return found


def _open() -> ctypes.CDLL:
    failures = []
    for name in _candidates():
        try:
            library = ctypes.CDLL(name)
            _declare(library, name)
            return library
        except (OSError, LibraryError) as error:  # the next one may do
            failures.append(f"{name}: {error}")
    raise LibraryError(
        f"no Atlo library {NEEDED[0]}.{NEEDED[1]} or later was found (set ATLO_LIBRARY to the path of {SONAME} "
        "or install libatlo1): " + "; ".join(failures)
    )


def _declare(library: ctypes.CDLL, name: str) -> None:
    """Gives every function its prototype; refuses a library older than the
    package needs."""
    major, minor, patch = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    try:
        version_call = library.atlo_version
    except AttributeError:
        raise LibraryError("not the Atlo library (it has no atlo_version)") from None
    version_call.restype, version_call.argtypes = _PROTOTYPES["atlo_version"]
    version_call(ctypes.byref(major), ctypes.byref(minor), ctypes.byref(patch))
    found = (major.value, minor.value)
    if found[0] != NEEDED[0] or found < NEEDED:
        raise LibraryError(
            f"version {major.value}.{minor.value}.{patch.value}, and this package needs "
            f"{NEEDED[0]}.{NEEDED[1]} or a later {NEEDED[0]}.x"
        )
    for function, (result, arguments) in _PROTOTYPES.items():
        try:
            call = getattr(library, function)
        except AttributeError:
            raise LibraryError(f"{function} is missing") from None
        call.restype = result
        call.argtypes = arguments
    for function, (result, arguments) in _LATER.items():
        call = getattr(library, function, None)
        if call is not None:
            call.restype = result
            call.argtypes = arguments


def library() -> ctypes.CDLL:
    """The loaded library, loading it on the first call; raises
    :class:`atlo.LibraryError` when it cannot be found or is too old."""
    global _library
    with _lock:
        if _library is None:
            _library = _open()
        return _library
