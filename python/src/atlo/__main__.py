"""python -m atlo IN.at [OUT.bmp|OUT.png]: converts one Atlo picture."""

from __future__ import annotations

import argparse
import os
import sys
from typing import List, Optional

from . import Error, Image, load, png_supported

DESCRIPTION = (
    "Converts the Atlo picture IN into OUT: a 4-bit BMP, byte for byte what atloconv writes, or, when OUT ends "
    "in .png, a PNG of the same pixels (16 colours, 4 bits a pixel; through the library, or Pillow with a "
    "library older than 1.2). OUT defaults to IN with .bmp in place "
    "of its extension. OUT is replaced only once the new file is complete; a failure leaves no partial file."
)


def _arguments(argv: Optional[List[str]]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="python -m atlo", description=DESCRIPTION)
    parser.add_argument("input", metavar="IN", help="the Atlo file (.at)")
    parser.add_argument("output", metavar="OUT", nargs="?", help="the BMP (.bmp) or PNG (.png) to write")
    return parser.parse_args(argv)


def _save_png(image: Image, output: str) -> None:
    """Through the library when it writes PNGs; otherwise through Pillow,
    into a file of its own beside ``output`` put in place when complete, so
    that a failure leaves ``output`` as it was."""
    if png_supported():
        image.save_png(output)
        return
    folder, base = os.path.split(os.path.abspath(output))
    temporary = os.path.join(folder, f".{base}.{os.getpid()}.part")
    try:
        image.to_pil().save(temporary, "PNG")
        os.replace(temporary, output)
    except BaseException:
        try:
            os.remove(temporary)
        except FileNotFoundError:
            pass
        raise


def main(argv: Optional[List[str]] = None) -> int:
    arguments = _arguments(argv)
    source: str = arguments.input
    output: str = arguments.output or os.path.splitext(source)[0] + ".bmp"
    png = output.lower().endswith(".png")
    if png and not png_supported():
        try:
            import PIL.Image  # type: ignore[import]  # noqa: F401
        except ImportError:
            print(f"atlo: cannot write {output}: this libatlo.so.1 writes no PNG and Pillow (python3-pil), "
                  "which would, is not installed; write a .bmp instead", file=sys.stderr)
            return 1
    try:
        with load(source) as image:
            if png:
                _save_png(image, output)
            else:
                image.save_bmp(output)
    except (Error, OSError) as error:
        print(f"atlo: cannot convert {source} to {output}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
