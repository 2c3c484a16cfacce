"""Atlo text-mode pictures from Python, through libatlo.so.1.

    import atlo
    image = atlo.load("picture.at")            # or the file's bytes
    image.save_bmp("picture.bmp")              # or image.bmp() -> bytes
    image.size, image.mode, image.cells        # pixels as Pillow counts them, "P", cells
    indexes = numpy.asarray(image)             # (h, w) colour indexes, no copy
    pixels = image.pixels("rgba8")             # numpy.asarray(pixels): (h, w, 4)
    image.to_pil().save("picture.png")         # with Pillow; import atlo.pil for Image.open

``image.width`` and ``image.height`` are CELLS (as in 1.1.0), not pixels.
Loads and saves run without the GIL. Failures raise :class:`LoadError` or
:class:`SaveError` (both :class:`Error`), with the library's message id, the
system's error number and the library's text; a failure of the system is
also its :class:`OSError` (a missing file a :class:`FileNotFoundError`).
``python -m atlo IN.at [OUT.bmp|OUT.png]`` converts one file.
"""

from __future__ import annotations

import importlib

from ._version import __version__

# typing.TYPE_CHECKING without importing typing, which is slow to import;
# type checkers take the name itself as true.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, List

    from ._errors import Error, LibraryError, LoadError, SaveError, Status
    from ._handle import Limits
    from ._image import Image, PixelFormat, load
    from ._probe import Info, probe
    from ._progress import Progress

# Where each name is: its module is imported on the first use of the name,
# so that `import atlo` costs a program that may not use it (or uses only a
# part) next to nothing.
_WHERE = {
    "Error": "_errors",
    "LibraryError": "_errors",
    "LoadError": "_errors",
    "SaveError": "_errors",
    "Status": "_errors",
    "Limits": "_handle",
    "Image": "_image",
    "PixelFormat": "_image",
    "load": "_image",
    "Info": "_probe",
    "probe": "_probe",
    "Progress": "_progress",
}


def __getattr__(name: str) -> Any:
    module = _WHERE.get(name)
    if module is None:
        raise AttributeError(f"module 'atlo' has no attribute {name!r}")
    value = getattr(importlib.import_module(f"{__name__}.{module}"), name)
    globals()[name] = value
    return value


def __dir__() -> List[str]:
    return sorted(set(globals()) | set(__all__))


def png_supported() -> bool:
    """The loaded libatlo.so.1 writes PNGs (:meth:`Image.save_png`): 1.2 or
    later, built with libspng."""
    from ._library import library

    supported = getattr(library(), "atlo_png_supported", None)
    return supported is not None and bool(supported())


def library_version() -> str:
    """The version of the loaded libatlo.so.1, as "major.minor.patch"."""
    from ._library import library

    return (library().atlo_version(None, None, None) or b"").decode()


__all__ = [
    "Error",
    "Image",
    "Info",
    "LibraryError",
    "Limits",
    "LoadError",
    "PixelFormat",
    "Progress",
    "SaveError",
    "Status",
    "__version__",
    "library_version",
    "png_supported",
    "load",
    "probe",
]
