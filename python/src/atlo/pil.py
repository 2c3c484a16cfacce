"""Atlo files for Pillow: ``import atlo.pil`` registers the format, and then
``PIL.Image.open("picture.at")`` opens one as a Pillow image of mode "P"
(the colour indexes, with the 16-colour palette), whose pixels are those of
the BMP the library writes: ``.save("picture.png")`` and
``.convert("RGB")`` work as for any image. Pillow cannot write Atlo files.

The file is loaded when it is opened (its cells only: a few bytes a cell);
its pixels are rendered, without the GIL, when Pillow loads the image. A
broken file raises :class:`atlo.LoadError` from ``Image.open``.
"""

from __future__ import annotations

from typing import Any, Tuple

from PIL import Image, ImageFile, ImagePalette  # type: ignore[import]

from ._image import Image as AtloImage
from ._image import load

FORMAT = "ATLO"
_ID = b"ATLO\x1a"


def _accept(prefix: bytes) -> bool:
    return prefix[: len(_ID)] == _ID


class AtloImageFile(ImageFile.ImageFile):  # type: ignore[misc]
    format = FORMAT
    format_description = "Atlo text-mode picture"

    def _open(self) -> None:
        picture = load(self.fp.read())
        if not picture.width:
            raise SyntaxError("the Atlo file holds only a palette or a font, no pixels")
        self.atlo_image = picture
        try:
            self.mode = "P"
        except AttributeError:  # a Pillow whose mode is read-only
            self._mode = "P"
        self._size = picture.size
        self.palette = ImagePalette.raw("RGB", bytes(c for colour in picture.palette for c in colour))
        self.info["cells"] = picture.cells
        self.tile = [(_DECODER, (0, 0) + picture.size, 0, picture)]


_DECODER = "atlo"


class _AtloDecoder(ImageFile.PyDecoder):  # type: ignore[misc]
    """Renders the whole picture's colour indexes into Pillow's image."""

    _pulls_fd = True

    def __init__(self, mode: str, picture: AtloImage, *rest: Any) -> None:
        super().__init__(mode, *rest)
        self._picture = picture

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        # Pillow's raw decoder takes read-only bytes only.
        self.set_as_raw(self._picture.pixels("index8").tobytes(), "P")
        return -1, 0


Image.register_open(FORMAT, AtloImageFile, _accept)
Image.register_extension(FORMAT, ".at")
Image.register_decoder(_DECODER, _AtloDecoder)

__all__ = ["AtloImageFile", "FORMAT"]
