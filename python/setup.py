"""The build steps pyproject.toml cannot state: a wheel that carries the
library, and the place of the checkout the package was built from.

ATLO_BUNDLE_LIBRARY=PATH (libatlo.so.1, or the folder holding it) puts that
library into the package, which then loads it before any other, and makes
the wheel one for this platform:

    ATLO_BUNDLE_LIBRARY=build/release pip wheel --no-build-isolation ./python

Without it, a package built inside a checkout notes that checkout, so that
it finds the checkout's release build as a last resort.
"""

from __future__ import annotations

import os
import shutil
from typing import Optional

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

SONAME = "libatlo.so.1"
HERE = os.path.dirname(os.path.abspath(__file__))


def bundled() -> Optional[str]:
    named = os.environ.get("ATLO_BUNDLE_LIBRARY")
    if not named:
        return None
    path = os.path.join(named, SONAME) if os.path.isdir(named) else named
    if not os.path.isfile(path):
        raise SystemExit(f"ATLO_BUNDLE_LIBRARY names {named}, which is not {SONAME} nor a folder holding it")
    return os.path.realpath(path)


class BuildPy(build_py):  # type: ignore[misc]
    def run(self) -> None:
        super().run()
        package = os.path.join(self.build_lib, "atlo")
        library = bundled()
        if library is not None:
            shutil.copyfile(library, os.path.join(package, SONAME))
            return
        checkout = os.path.dirname(HERE)
        if os.path.isfile(os.path.join(checkout, "include", "atloconv", "atloconv.h")):
            with open(os.path.join(package, "_checkout"), "w", encoding="utf-8") as f:
                f.write(checkout)


class Platform(Distribution):  # type: ignore[misc]
    """A wheel with the library is for this platform only."""

    def has_ext_modules(self) -> bool:
        return bundled() is not None


commands = {"build_py": BuildPy}
try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheels to make
    pass
else:

    class Wheel(bdist_wheel):  # type: ignore[misc]
        """The package binds the library through ctypes: a wheel that
        carries it is for this platform, but for any Python 3."""

        def get_tag(self) -> "tuple[str, str, str]":
            python, abi, platform = super().get_tag()
            return ("py3", "none", platform) if bundled() is not None else (python, abi, platform)

    commands["bdist_wheel"] = Wheel

setup(cmdclass=commands, distclass=Platform)
